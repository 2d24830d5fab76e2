// The model's side of the project views: representations, follow-up questions, code comprehension.
export * from "./generate";
export * from "./streaming";
export { readRepresentationCache, writeRepresentationCache, type RepresentationCache } from "../storage/representationCache";
