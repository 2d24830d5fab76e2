// The settings page's two probes: fetching a provider's model list and a one-message connection
// test. Both turn every failure into a result with a readable message; neither ever throws. The
// message is the fixed Chinese wording; `text` says the same through the catalogue, so the page
// shows it in the interface language (a provider's own error message stays as the provider wrote it).

import { normalizeBaseUrl } from "./config";
import { ANTHROPIC_API_HOST, ANTHROPIC_KEY_PREFIX, DEEPSEEK_API_HOST, QWEN_PAYG_HOST } from "./providers";
import { selectHttpFetch } from "./transport";
import { liveText, type CatalogueText } from "../text/liveText";

interface ModelListResult {
  success: boolean;
  models: string[];
  message?: string;
  /** The message through the catalogue. */
  text?: CatalogueText;
}

export interface ConnectionTestResult {
  success: boolean;
  message: string;
  /** The message through the catalogue. */
  text: CatalogueText;
  latencyMs?: number;
}

/** The provider's detail after its separator ("：" in the reference wording); "" when there is none. */
function detailText(detail: string | undefined): CatalogueText | string {
  return detail === undefined ? "" : liveText("settingsPage.probe.detail", { detail });
}

const ANTHROPIC_VERSION = "2023-06-01";

const NON_CHAT_MARKERS = [
  "embedding", "embed", "bge-", "text-embedding", "whisper", "tts", "dall-e", "moderation", "rerank",
  "flux", "stable-diffusion", "midjourney", "image", "wanx", "video", "cosyvoice", "sensevoice",
  "voice", "audio", "speech", "realtime", "asr",
];

const QWEN_PREFERRED = [
  "qwen-plus", "qwen2.5-coder-32b-instruct", "qwen-max", "qwen-turbo", "qwq-32b",
  "qwen2.5-coder-14b-instruct", "qwen2.5-coder-7b-instruct", "qwen2.5-72b-instruct",
  "qwen2.5-32b-instruct", "qwen-long",
];

function isChatModelName(name: string): boolean {
  const lower = name.toLowerCase();
  return !NON_CHAT_MARKERS.some((marker) => lower.includes(marker));
}

function isQwenService(baseUrl: string): boolean {
  return ["qianwen", "dashscope", "aliyun"].some((marker) => baseUrl.includes(marker));
}

function codeUnitOrder(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Chat models only (unless that leaves nothing), ordered for the picker. */
function orderModelList(names: string[], baseUrl: string): string[] {
  const chat = names.filter(isChatModelName);
  let models = chat.length > 0 ? chat : [...names];
  if (!isQwenService(baseUrl)) return [...new Set(models)].sort(codeUnitOrder);
  const current = models.filter((name) => !/-\d{4,8}$/.test(name));
  if (current.length > 0) models = current;
  const present = new Set(models);
  const preferred = QWEN_PREFERRED.filter((name) => present.has(name));
  const rest = models.filter((name) => !QWEN_PREFERRED.includes(name)).sort(codeUnitOrder);
  return [...new Set([...preferred, ...rest])];
}

function buildHeaders(apiKey: string): Record<string, string> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  const key = apiKey.trim();
  if (key) headers.Authorization = `Bearer ${key}`;
  return headers;
}

function useAnthropicHeaders(headers: Record<string, string>, apiKey: string): void {
  delete headers.Authorization;
  headers["x-api-key"] = apiKey.trim();
  headers["anthropic-version"] = ANTHROPIC_VERSION;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function namesOf(entries: unknown, field: "id" | "name"): string[] {
  if (!Array.isArray(entries)) return [];
  return entries
    .map((entry) => {
      const record = (entry ?? {}) as { id?: unknown; name?: unknown };
      if (field === "id") return typeof record.id === "string" ? record.id : "";
      const name = typeof record.name === "string" ? record.name : "";
      return name || (typeof record.id === "string" ? record.id : "");
    })
    .filter((name) => name !== "");
}

async function ollamaTags(baseUrl: string): Promise<string[] | undefined> {
  try {
    const root = baseUrl.replace(/\/v1$/, "");
    const response = await selectHttpFetch()(`${root}/api/tags`, { method: "GET" });
    if (!response.ok) return undefined;
    const body = (await response.json()) as { models?: unknown };
    if (!Array.isArray(body.models) || body.models.length === 0) return undefined;
    return body.models
      .map((entry) => {
        const name = (entry as { name?: unknown } | null)?.name;
        return typeof name === "string" ? name : "";
      })
      .filter((name) => name !== "");
  } catch {
    return undefined;
  }
}

export async function listProviderModels(baseUrlText: string, apiKey: string): Promise<ModelListResult> {
  const baseUrl = normalizeBaseUrl(baseUrlText);
  if (!baseUrl) {
    return { success: false, models: [], message: "请先填写 API 接口地址 (Base URL)", text: liveText("settingsPage.baseUrlRequired") };
  }
  const key = apiKey ?? "";
  try {
    const headers = buildHeaders(key);
    if (baseUrl.includes(ANTHROPIC_API_HOST) || key.trim().startsWith(ANTHROPIC_KEY_PREFIX)) {
      useAnthropicHeaders(headers, key);
    }
    const response = await selectHttpFetch()(`${baseUrl}/models`, { method: "GET", headers });
    if (!response.ok) {
      if (baseUrl.includes("11434") || baseUrl.includes("ollama")) {
        const tags = await ollamaTags(baseUrl);
        if (tags) return { success: true, models: tags };
      }
      const reason = response.statusText ? response.statusText : liveText("settingsPage.probe.listNotOffered");
      return {
        success: false,
        models: [],
        message: `拉取失败 [HTTP ${response.status}]：${response.statusText || "接口未开放模型查询列表，请在输入框直接填写模型名"}`,
        text: liveText("settingsPage.probe.listFailed", { status: response.status, reason }),
      };
    }
    const body = (await response.json()) as { data?: unknown; models?: unknown };
    const names = Array.isArray(body.data)
      ? namesOf(body.data, "id")
      : Array.isArray(body.models)
        ? namesOf(body.models, "name")
        : [];
    if (names.length === 0) {
      return {
        success: false,
        models: [],
        message: "接口返回成功但模型列表为空，请在输入框手动填入模型名",
        text: liveText("settingsPage.probe.listEmpty"),
      };
    }
    const models = orderModelList(names, baseUrl);
    return {
      success: true,
      models,
      message: `成功拉取到 ${models.length} 个可用对话模型（已自动过滤文生图、音频及历史快照）`,
      text: liveText("settingsPage.probe.listSucceeded", { count: models.length }),
    };
  } catch (error) {
    return {
      success: false,
      models: [],
      message: `网络连接异常：${errorText(error)}。如无法直连，请检查 Base URL 或代理设置`,
      text: liveText("settingsPage.probe.listNetworkFailed", { error: errorText(error) }),
    };
  }
}

type TestClass = "anthropic" | "deepseekV4" | "reasoning" | "plain";

function classifyTest(baseUrl: string, apiKey: string, model: string): TestClass {
  const lower = model.toLowerCase();
  if (baseUrl.includes(ANTHROPIC_API_HOST) || apiKey.trim().startsWith(ANTHROPIC_KEY_PREFIX) || lower.includes("claude")) {
    return "anthropic";
  }
  if ((baseUrl.includes(DEEPSEEK_API_HOST) || lower.startsWith("deepseek-v4")) && /v4/i.test(model)) return "deepseekV4";
  if (/reasoner|r1|o1|o3|qwq/i.test(model)) return "reasoning";
  return "plain";
}

const IMAGE_MODEL_MARKERS = ["image", "wanx", "flux", "midjourney", "dall-e", "stable-diffusion"];
const MEDIA_MODEL_MARKERS = ["image", "wanx", "video", "audio", "voice"];

interface Failure {
  message: string;
  text: CatalogueText;
}

/** `detail` is the provider's error message, undefined when its answer held none. */
function failureMessage(status: number, statusText: string, detail: string | undefined, baseUrl: string, model: string): Failure {
  const lower = model.toLowerCase();
  const said = detail === undefined ? "" : `：${detail}`;
  switch (status) {
    case 400: {
      const media = MEDIA_MODEL_MARKERS.some((marker) => lower.includes(marker));
      let message = `请求参数无效或模型不兼容 [400]${said || "：Bad Request"}`;
      if (media) {
        message += `（提示：「${model}」为多媒体/图像生成模型，不支持标准文本对话与代码分析接口。请更换为「qwen-plus」或「qwen2.5-coder-32b-instruct」等文本大模型）。`;
      }
      const hint = media ? liveText("settingsPage.probe.mediaModelHint", { model }) : "";
      return { message, text: liveText("settingsPage.probe.badRequest", { detail: detailText(detail ?? "Bad Request"), hint }) };
    }
    case 401: {
      const tokenPlan = baseUrl.includes("token-plan");
      let message = `认证失败 [401]：API Key 无效或未授权，请检查密钥是否正确复制。${said}`;
      if (tokenPlan) {
        message += `（提示：当前选中的是「Token Plan 订阅」专用节点。若您的 API Key 是在控制台「按量付费」标签下创建的，请切换为上方第一个【按量付费 (${QWEN_PAYG_HOST})】节点即可正常验证）。`;
      }
      const hint = tokenPlan ? liveText("settingsPage.probe.tokenPlanHint", { host: QWEN_PAYG_HOST }) : "";
      return { message, text: liveText("settingsPage.probe.unauthorized", { detail: detailText(detail), hint }) };
    }
    case 402:
      return {
        message: `账户余额不足 [402]：API 额度已用尽或账户欠费，请前往服务商控制台充值。${said}`,
        text: liveText("settingsPage.probe.noBalance", { detail: detailText(detail) }),
      };
    case 404: {
      const foreign = isQwenService(baseUrl) && !lower.includes("qwen");
      let message = `模型不存在 [404]：该服务商未提供名为「${model}」的模型，请核对模型名称是否准确。${said}`;
      if (foreign) {
        message += `（提示：阿里通义千问接口仅支持通义千问系列模型，未提供「${model}」这类第三方模型。请在模型列表中选择「qwen-plus」或输入「qwen2.5-coder-32b-instruct」、「qwen-max」等千问官方模型）。`;
      }
      const hint = foreign ? liveText("settingsPage.probe.qwenOnlyHint", { model }) : "";
      return { message, text: liveText("settingsPage.probe.modelNotFound", { model, detail: detailText(detail), hint }) };
    }
    case 429:
      return {
        message: `调用受限 [429]：并发超过限额或调用配额耗尽。${said}`,
        text: liveText("settingsPage.probe.rateLimited", { detail: detailText(detail) }),
      };
    default:
      return {
        message: `连接失败 [HTTP ${status}]${said || `：${statusText}`}`,
        text: liveText("settingsPage.probe.httpFailed", { status, detail: detailText(detail ?? statusText) }),
      };
  }
}

export async function testProviderConnection(
  baseUrlText: string,
  apiKey: string,
  modelText: string,
): Promise<ConnectionTestResult> {
  const baseUrl = normalizeBaseUrl(baseUrlText);
  if (!baseUrl) return { success: false, message: "请填写 API 接口地址 (Base URL)", text: liveText("settingsPage.probe.baseUrlMissing") };
  const model = (modelText ?? "").trim();
  if (!model) return { success: false, message: "请填写或选择需要测试的模型名称", text: liveText("settingsPage.probe.modelMissing") };
  const lower = model.toLowerCase();
  if (IMAGE_MODEL_MARKERS.some((marker) => lower.includes(marker))) {
    return {
      success: false,
      message: `模型类型不匹配：「${model}」为图像生成（文生图）模型，不支持文本与代码对话接口（/chat/completions）。Lanternfly 需要用于代码阅读与分析的语言大模型，请在模型列表中选择「qwen-plus」或输入「qwen2.5-coder-32b-instruct」。`,
      text: liveText("settingsPage.probe.imageModel", { model }),
    };
  }

  const started = performance.now();
  const elapsed = () => Math.round(performance.now() - started);
  const key = apiKey ?? "";
  try {
    const headers = buildHeaders(key);
    const body: Record<string, unknown> = { model, messages: [{ role: "user", content: "Hi" }], max_tokens: 16 };
    let endpoint = `${baseUrl}/chat/completions`;
    switch (classifyTest(baseUrl, key, model)) {
      case "anthropic":
        useAnthropicHeaders(headers, key);
        endpoint = `${baseUrl}/messages`;
        break;
      case "deepseekV4":
        body.max_tokens = 32;
        body.thinking = { type: "disabled" };
        break;
      case "reasoning":
        body.max_tokens = 32;
        break;
      case "plain":
        break;
    }
    const response = await selectHttpFetch()(endpoint, { method: "POST", headers, body: JSON.stringify(body) });
    const latencyMs = elapsed();
    if (response.ok) {
      return {
        success: true,
        latencyMs,
        message: `验证成功！模型「${model}」响应正常 (延迟 ${latencyMs}ms)，API 密钥与额度有效。`,
        text: liveText("settingsPage.testSucceeded", { model, latency: latencyMs }),
      };
    }
    let detail: string | undefined;
    try {
      const answer = (await response.json()) as { error?: { message?: unknown } };
      const providerMessage = answer?.error?.message;
      if (typeof providerMessage === "string" && providerMessage) detail = providerMessage;
    } catch {
      detail = undefined;
    }
    return { success: false, latencyMs, ...failureMessage(response.status, response.statusText, detail, baseUrl, model) };
  } catch (error) {
    return {
      success: false,
      latencyMs: elapsed(),
      message: `网络连接超时或无法触达：${errorText(error)}`,
      text: liveText("settingsPage.probe.networkFailed", { error: errorText(error) }),
    };
  }
}
