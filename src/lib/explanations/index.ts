export * from "./types";
export * from "./lines";
export * from "./cache";
export * from "./explain";
export * from "./flow";
