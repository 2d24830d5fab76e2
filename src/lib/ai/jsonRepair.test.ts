import { describe, expect, it } from "vitest";
import { formatLlmError } from "./errors";
import { extractJsonText, repairModelText, repairTruncatedJson } from "./jsonRepair";

describe("extractJsonText", () => {
  it.each([
    ["a fenced block with prose before it", 'Here is the outline:\n```json\n{"a": 1}\n```\nDone.', '{"a": 1}'],
    ["an upper-case tag", '```JSON\n{"a": 1}\n```', '{"a": 1}'],
    ["an untagged fence", '```\n[1, 2]\n```', "[1, 2]"],
    ["an opening fence never closed", '```json\n{"a": [1, 2', '{"a": [1, 2'],
    ["prose around bare JSON", 'Sure! {"a": 1} Hope this helps', '{"a": 1} Hope this helps'],
    ["a list before an object", 'list: [{"a": 1}]', '[{"a": 1}]'],
    ["no JSON at all", "  no json here  ", "no json here"],
    [
      "bare JSON whose Markdown strings hold fences stays whole",
      '{"prefaceMd": "see:\\n```mermaid\\ngraph TD\\n```\\n", "n": 1}',
      '{"prefaceMd": "see:\\n```mermaid\\ngraph TD\\n```\\n", "n": 1}',
    ],
  ])("%s", (_name, input, expected) => {
    expect(extractJsonText(input)).toBe(expected);
  });

  it.each(["", "   \n\t "])("an empty answer %j fails", (input) => {
    expect(() => extractJsonText(input)).toThrow("模型返回为空。");
  });
});

describe("repairTruncatedJson", () => {
  it.each([
    ["complete JSON is returned as it stands", '{"a": [1, 2]}', { a: [1, 2] }],
    [
      "a list cut inside its third element keeps the first two",
      '{"chapters": [{"id": "ch-01", "title": "A"}, {"id": "ch-02", "title": "B"}, {"id": "ch-03", "ti',
      { chapters: [{ id: "ch-01", title: "A" }, { id: "ch-02", title: "B" }] },
    ],
    [
      "a string cut off is closed with a quote and brackets",
      '{"bookTitle": "Inside the sched',
      { bookTitle: "Inside the sched" },
    ],
    [
      "a trailing comma after a closed value is dropped",
      '{"terms": [{"term": "a"},',
      { terms: [{ term: "a" }] },
    ],
    [
      "an escaped quote does not end the string",
      '{"code": "say \\"hi\\"", "next": {"x": 1}, "cut": [1, ',
      { code: 'say "hi"', next: { x: 1 } },
    ],
    [
      "brackets inside strings do not count",
      '{"text": "a } ] { [", "list": [1, 2',
      { text: "a } ] { [", list: [1] },
    ],
    ["trailing garbage after a complete object", '{"a": 1} and more', { a: 1 }],
    ["a top-level list cut after two numbers", "[1, 2, 3", [1, 2]],
  ])("%s", (_name, input, expected) => {
    expect(JSON.parse(repairTruncatedJson(input))).toStrictEqual(expected);
  });

  it("a scalar cut mid-key falls back to the last comma", () => {
    expect(JSON.parse(repairTruncatedJson('{"a": 1, "b": tr'))).toStrictEqual({ a: 1 });
  });

  it.each(["", "no brackets at all"])("returns %j unchanged when there is nothing to close", (input) => {
    expect(repairTruncatedJson(input)).toBe(input);
  });
});

describe("repairModelText", () => {
  it("extracts and closes a fenced, truncated answer", async () => {
    expect(await repairModelText({ text: '```json\n{"a": [1, {"b": 2}, {"c' })).toBe('{"a": [1, {"b": 2}]}');
  });

  it.each(["", "just prose", "{ not: json"])("gives nothing for %j", async (text) => {
    expect(await repairModelText({ text })).toBeNull();
  });
});

function errorWithCause(message: string, cause: unknown): Error {
  const error = new Error(message);
  (error as { cause?: unknown }).cause = cause;
  return error;
}

describe("formatLlmError", () => {
  it.each([
    ["nothing", undefined, "未知错误"],
    ["null", null, "未知错误"],
    [
      "a broken stream with a cause",
      errorWithCause("Failed to process successful response", new Error("socket hang up")),
      "DeepSeek API 传输中断（底层信息：socket hang up）：已与接口建立连接（HTTP 200），但在读取正文流数据时网络中断或超时。通常由 DeepSeek 官方高并发峰值抖动、大文本响应超时或网络代理长连接中断导致，建议稍后重新点击生成。",
    ],
    [
      "fetch failed with a refused connection",
      errorWithCause("fetch failed", new Error("connect ECONNREFUSED 127.0.0.1:9")),
      "网络连接失败（connect ECONNREFUSED 127.0.0.1:9）：无法连接到 DeepSeek API，请检查网络连接、系统代理或科学上网工具设置。",
    ],
    [
      "Failed to fetch without a cause",
      new TypeError("Failed to fetch"),
      "网络连接失败：无法连接到 DeepSeek API，请检查网络连接、系统代理或科学上网工具设置。",
    ],
    [
      "invalid JSON",
      new Error("Invalid JSON response"),
      "模型返回的内容未能解析为标准 JSON 格式（可能因内容被截断或含有未转义字符），建议重新尝试生成。",
    ],
    [
      "a failed structured generation",
      new Error("结构化 JSON 解析失败。schema 模式: x；文本回退: y"),
      "大模型返回正文为空：模型在响应中未包含有效正文。通常由于：1. 当前使用的是推理思考模型且内部思考消耗过多 Token；2. 网络代理或连接中断；3. 服务商并发限流。系统已针对 V4-Pro 启用自动关闭思考优化，若仍报错建议切换为 deepseek-chat 重试。",
    ],
    [
      "no object generated with a text cause",
      errorWithCause("No object generated: could not parse the response.", "bad"),
      "大模型返回正文为空（底层信息：bad）：模型在响应中未包含有效正文。通常由于：1. 当前使用的是推理思考模型且内部思考消耗过多 Token；2. 网络代理或连接中断；3. 服务商并发限流。系统已针对 V4-Pro 启用自动关闭思考优化，若仍报错建议切换为 deepseek-chat 重试。",
    ],
    ["a detail not in the message", errorWithCause("Bad Request", new Error("model not found")), "Bad Request (model not found)"],
    ["a detail already in the message", errorWithCause("Bad Request: model not found", "model not found"), "Bad Request: model not found"],
    ["a plain text", "超时了", "超时了"],
    ["an error without cause", new Error("Rate limited"), "Rate limited"],
  ])("%s", (_name, error, expected) => {
    expect(formatLlmError(error)).toBe(expected);
  });
});
