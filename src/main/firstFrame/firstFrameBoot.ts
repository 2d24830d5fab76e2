// The first-frame script's entry: the build bundles it as a classic script with its frames of all
// interface languages (and the words of the window titles) put in for FIRST_FRAMES.

import { showFirstFrame, showWindowTitle, type BuiltFrames } from "./showFirstFrame";

declare const FIRST_FRAMES: BuiltFrames;

showWindowTitle(FIRST_FRAMES);
showFirstFrame(document.getElementById("root"), FIRST_FRAMES);
