import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { FourLayerExplainResult } from "../../lib/explanations/types";
import { FourLayerPanel, fourLayerReport } from "./FourLayerPanel";

withInterfaceLanguage("zh-CN");
afterEach(cleanup);

const result: FourLayerExplainResult = {
  symbolName: "schedule",
  filePath: "src/sched.ts",
  architectureContext: "调度层入口",
  responsibility: "取出队首",
  codeDeepDive: "调用 `shift`",
  designRationale: "空队列返回 undefined",
  summary: "取队首运行",
  snippetStartLine: 40,
  snippetEndLine: 42,
  lineByLine: [
    { lineNumber: 2, sourceLine: "  return queue.shift();", explanation: "取出" },
    { lineNumber: 42, sourceLine: "}", explanation: "结束" },
  ],
};

describe("FourLayerPanel", () => {
  it("writes the copy report in the fixed order", () => {
    const report = fourLayerReport(result, { title: "【四层深度解读】schedule", file: "文件：src/sched.ts", lineByLineHeader: "按句解释" });
    expect(report.split("\n")).toEqual([
      "# 【四层深度解读】schedule",
      "> 文件：src/sched.ts",
      "",
      "> **核心概括**：取队首运行",
      "",
      "## 1. 架构定位与系统角色",
      "调度层入口",
      "",
      "## 2. 功能职责与业务契约",
      "取出队首",
      "",
      "## 3. 核心逻辑与代码剖析",
      "调用 `shift`",
      "",
      "## 4. 设计考量与避坑指南",
      "空队列返回 undefined",
      "",
      "## 按句解释",
      "- L2 `  return queue.shift();`：取出",
      "- L42 `}`：结束",
    ]);
  });

  it("shows L1 to L3 open, L4 closed, and re-resolves line numbers against the range", () => {
    const select = vi.fn();
    render(<FourLayerPanel result={result} fromCache onSelectLine={select} />);
    expect(screen.getByText("调度层入口")).toBeTruthy();
    expect(screen.queryByText("空队列返回 undefined")).toBeNull();
    fireEvent.click(screen.getByText("设计考量与避坑指南"));
    expect(screen.getByText("空队列返回 undefined")).toBeTruthy();
    expect(screen.getByText("缓存")).toBeTruthy();
    fireEvent.click(screen.getByText("L41"));
    expect(select).toHaveBeenCalledWith(41);
    expect(screen.getByText("L42")).toBeTruthy();
  });

  it.each([
    ["loading", { result: null, loading: true }, "DeepSeek 正在剖析符号架构与逐行含义…"],
    ["empty", { result: null }, "选择一个符号，查看它的四层解读。"],
  ])("%s state", (_name, props, text) => {
    render(<FourLayerPanel {...props} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows an error with a retry that regenerates", () => {
    const retry = vi.fn();
    render(<FourLayerPanel result={null} error="模型失败" onRegenerate={retry} />);
    fireEvent.click(screen.getByText("重试"));
    expect(retry).toHaveBeenCalled();
  });

  it("copies its report in the interface language, with the model's text as written", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await i18next.changeLanguage("en-US");
    try {
      const english = { ...result, summary: "runs the head", lineByLine: [{ lineNumber: 2, sourceLine: "  return queue.shift();", explanation: "takes it" }] };
      render(<FourLayerPanel result={english} />);
      fireEvent.click(screen.getByRole("button", { name: "Copy Report" }));
      await waitFor(() => expect(writeText).toHaveBeenCalledTimes(1));
      const report = String(writeText.mock.calls[0]![0]);
      expect(report).toContain("> **Core summary**: runs the head");
      expect(report).toContain("- L2 `  return queue.shift();`: takes it");
      // Only the model's own layer texts (Chinese in this fixture) may carry Chinese.
      const interfaceLines = report.split("\n").filter((line) => !Object.values(english).includes(line));
      expect(interfaceLines.filter((line) => /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/.test(line))).toEqual([]);
    } finally {
      await i18next.changeLanguage("zh-CN");
    }
  });
});
