// The first-frame script's entry: the build bundles it as a classic script with its frames of all
// interface languages put in for FIRST_FRAMES.

import { showFirstFrame, type BuiltFrames } from "./showFirstFrame";

declare const FIRST_FRAMES: BuiltFrames;

showFirstFrame(document.getElementById("root"), FIRST_FRAMES);
