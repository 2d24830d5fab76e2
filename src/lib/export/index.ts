export * from "./exportInput";
export * from "./svgToPng";
export * from "./download";
