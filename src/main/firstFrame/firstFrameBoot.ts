// The first-frame script's entry: the build bundles it as a classic script with the frames of all
// interface languages put in for FIRST_FRAMES.

import { showFirstFrame } from "./showFirstFrame";

declare const FIRST_FRAMES: Record<string, string>;

showFirstFrame(document.getElementById("root"), FIRST_FRAMES);
