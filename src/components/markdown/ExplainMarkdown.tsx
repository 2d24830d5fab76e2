import { memo, useMemo } from "react";
import "./markdown.css";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { PolicyLink } from "./linkPolicy";

/**
 * Model-written explanations: GitHub Markdown without raw HTML (tags show as text), outside links
 * through the shared link policy, code blocks in their own block.
 */
export const ExplainMarkdown = memo(function ExplainMarkdown({ content, className = "explain-markdown" }: { content: string; className?: string }) {
  const text = content.trim();
  const components = useMemo<Components>(
    () => ({
      a: ({ href, children }) => <PolicyLink href={href}>{children}</PolicyLink>,
      pre: ({ children }) => <pre className="explain-markdown-pre">{children}</pre>,
      code: ({ className: codeClass, children }) =>
        codeClass?.includes("language-") ? <code className={codeClass}>{children}</code> : <code className="inline-code">{children}</code>,
    }),
    [],
  );
  if (text === "") return null;
  return (
    <div className={className}>
      <ReactMarkdown remarkPlugins={[remarkGfm]} skipHtml={false} components={components}>
        {text}
      </ReactMarkdown>
    </div>
  );
});
