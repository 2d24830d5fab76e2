// Language-model configuration as the back end stores it: the active provider and one entry per
// configured provider. Keys live in the platform's credential store; to the page it is one value.

export type { ApiKeyStatus, LlmConfig, LlmProviderConfig } from "./records.generated";
