export * from "./labels";
export * from "./pageParams";
export * from "./events";
export * from "./openers";
export { readerWindowTitle } from "./titles";
