import { memo, useEffect, useState } from "react";
import { escapeHtml, highlightSourceLines } from "../../lib/highlight";
import { useLatestAnswer } from "../hooks/useLatestAnswer";

interface HighlightedCodeProps {
  code: string;
  language: string;
  theme: "dark" | "light";
  className?: string;
}

type Shown = { kind: "plain" } | { kind: "highlighted"; html: string } | { kind: "escaped"; html: string };

/** A code block: plain at once, Shiki-coloured when the highlighter answers for the current inputs. */
export const HighlightedCode = memo(function HighlightedCode({ code, language, theme, className = "" }: HighlightedCodeProps) {
  const [shown, setShown] = useState<Shown>({ kind: "plain" });
  const gate = useLatestAnswer();

  useEffect(() => {
    setShown({ kind: "plain" });
    void gate.run(
      () => highlightSourceLines(code, language, `code.${language}`, theme ?? "dark"),
      (lines) => setShown(lines ? { kind: "highlighted", html: lines.join("\n") } : { kind: "plain" }),
      (error) => {
        console.warn("Shiki highlight error:", error);
        setShown({ kind: "escaped", html: escapeHtml(code) });
      },
    );
  }, [code, language, theme, gate]);

  if (shown.kind === "highlighted") return <code className={`${className} shiki-highlighted`.trim()} dangerouslySetInnerHTML={{ __html: shown.html }} />;
  if (shown.kind === "escaped")
    return (
      <pre className="shiki-code-content">
        <code className={className} dangerouslySetInnerHTML={{ __html: shown.html }} />
      </pre>
    );
  return <code className={className}>{code}</code>;
});
