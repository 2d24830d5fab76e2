// The pipeline's one road to the language model: the configured provider through the shared
// model client, so a real service, a local server and the test stand-in behave the same.

import type { ModelFactory } from "../ai/resolveModel";
import { resolveModel } from "../ai/resolveModel";
import type { LlmSettingsSource } from "../ai/settingsSource";

export interface PipelineModelOptions {
  /** Where the model configuration is read; the back end's settings unless given. */
  settingsSource?: LlmSettingsSource;
}

export function pipelineModel(options: PipelineModelOptions = {}): Promise<ModelFactory> {
  return resolveModel(options.settingsSource);
}

export { isAbortError } from "./abort";
