export * from "./exportInput";
export * from "./svgToPng";
