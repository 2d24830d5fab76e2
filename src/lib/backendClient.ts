export * from "./backend";
export { checkAppUpdate } from "./reporting";
