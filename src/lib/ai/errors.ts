// One readable text for any failure of a model call, shown in the views' error banners.

function messageOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (value && typeof value === "object" && typeof (value as { message?: unknown }).message === "string") {
    return (value as { message: string }).message;
  }
  return String(value);
}

function detailOf(value: unknown): string {
  if (!value || typeof value !== "object") return "";
  const cause = (value as { cause?: unknown }).cause;
  if (cause === undefined || cause === null) return "";
  return cause instanceof Error ? cause.message : String(cause);
}

export function formatLlmError(error: unknown): string {
  if (error === undefined || error === null) return "未知错误";
  const message = messageOf(error);
  const detail = detailOf(error);
  if (message.includes("Failed to process successful response")) {
    return (
      "DeepSeek API 传输中断" +
      (detail ? `（底层信息：${detail}）` : "") +
      "：已与接口建立连接（HTTP 200），但在读取正文流数据时网络中断或超时。通常由 DeepSeek 官方高并发峰值抖动、大文本响应超时或网络代理长连接中断导致，建议稍后重新点击生成。"
    );
  }
  if (message.includes("fetch failed") || message.includes("Failed to fetch")) {
    return (
      "网络连接失败" +
      (detail ? `（${detail}）` : "") +
      "：无法连接到 DeepSeek API，请检查网络连接、系统代理或科学上网工具设置。"
    );
  }
  if (message.includes("Invalid JSON response")) {
    return "模型返回的内容未能解析为标准 JSON 格式（可能因内容被截断或含有未转义字符），建议重新尝试生成。";
  }
  if (
    ["No object generated", "the model did not return a response", "模型返回为空", "结构化 JSON 解析失败"].some(
      (marker) => message.includes(marker),
    )
  ) {
    return (
      "大模型返回正文为空" +
      (detail ? `（底层信息：${detail}）` : "") +
      "：模型在响应中未包含有效正文。通常由于：1. 当前使用的是推理思考模型且内部思考消耗过多 Token；2. 网络代理或连接中断；3. 服务商并发限流。系统已针对 V4-Pro 启用自动关闭思考优化，若仍报错建议切换为 deepseek-chat 重试。"
    );
  }
  if (detail && !message.includes(detail)) return `${message} (${detail})`;
  return message;
}
