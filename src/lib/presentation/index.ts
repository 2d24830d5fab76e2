export * from "./cues";
