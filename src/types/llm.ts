// Language-model configuration as the back end stores it: the active provider and one entry per
// configured provider. Keys live in the platform's credential store; to the page it is one value.

export interface LlmProviderConfig {
  providerId: string;
  apiKey: string;
  baseUrl: string;
  model: string;
  customModels: string[];
}

export interface LlmConfig {
  activeProviderId: string;
  providers: Record<string, LlmProviderConfig>;
}

export interface ApiKeyStatus {
  configured: boolean;
}
