import { Children, isValidElement, memo, useCallback, useLayoutEffect, useMemo, useRef, type ComponentProps, type MouseEvent, type ReactNode } from "react";
import "./markdown.css";
import ReactMarkdown, { type Components } from "react-markdown";
import rehypeRaw from "rehype-raw";
import rehypeSanitize from "rehype-sanitize";
import remarkGfm from "remark-gfm";
import { citationOfCodeLine, highlightSearchTerm, markInferencePlaceholders, resolveFactLink, type FactMarker } from "../../lib/citations";
import { inlinePieces } from "../../lib/plainText";
import { useCurrentTheme } from "../../styles/theme";
import { FactLink, type FactClickHandler } from "./FactLink";
import { HighlightedCode } from "./HighlightedCode";
import { InferenceMark } from "./InferenceMark";
import { PolicyLink } from "./linkPolicy";
import { chapterSanitizeSchema } from "./sanitizeSchema";

import { MermaidDiagram } from "../mermaid/MermaidDiagram";

interface ChapterMarkdownProps {
  /** Display Markdown, normally `prepareChapterMarkdown(section, language)`. */
  content: string;
  /** The book's source tree; empty when the book has none (hover snippets then show their fallback). */
  sourcePath: string | null | undefined;
  onFactClick?: FactClickHandler;
  highlightQuery?: string;
}

function textOfChildren(children: ReactNode): string {
  let text = "";
  Children.forEach(children, (child) => {
    if (typeof child === "string" || typeof child === "number") text += String(child);
    else if (isValidElement<{ children?: ReactNode }>(child)) text += textOfChildren(child.props.children);
  });
  return text;
}

function rangeLabel(marker: FactMarker): string {
  return `📎 ${marker.path}:${marker.startLine}${marker.endLine !== marker.startLine ? `-${marker.endLine}` : ""}`;
}

function CodeBlock({ text, language, sourcePath, onFactClick }: { text: string; language: string; sourcePath: ChapterMarkdownProps["sourcePath"]; onFactClick?: FactClickHandler }) {
  const theme = useCurrentTheme();
  const lines = text.split("\n");
  const firstLine = lines[0]?.trim() ?? "";
  const cited = citationOfCodeLine(firstLine);
  const marker: FactMarker | null = cited ? { ...cited, raw: firstLine } : null;
  let code = marker ? lines.slice(1).join("\n") : text;
  if (code.endsWith("\n")) code = code.slice(0, -1);
  return (
    <>
      {marker && (
        <div className="code-block-fact-bar">
          {onFactClick ? (
            <FactLink marker={marker} sourcePath={sourcePath} onFactClick={onFactClick} className="fact-link code-header-fact">
              {rangeLabel(marker)}
            </FactLink>
          ) : (
            <span className="fact-link fact-link-static">{`📎 ${marker.path}:${marker.startLine}`}</span>
          )}
          <span className="code-header-lang">{language}</span>
        </div>
      )}
      <HighlightedCode code={code} language={language} theme={theme} className={`language-${language}`} />
    </>
  );
}

/**
 * A book section as the reader shows it: GitHub Markdown with raw HTML cleaned down to a safe
 * subset, citations as hoverable `FactLink`s, inference badges, highlighted code and diagrams.
 */
export const ChapterMarkdown = memo(function ChapterMarkdown({ content, sourcePath, onFactClick, highlightQuery }: ChapterMarkdownProps) {
  const query = highlightQuery?.trim() ?? "";
  const text = useMemo(() => markInferencePlaceholders(query ? highlightSearchTerm(content, query) : content), [content, query]);

  // The element map must keep its identity across renders: a new map gives React new component
  // types, which unmounts every link and code block and puts fresh nodes in their place. A click
  // pressed on the old button and released on the new one would then never fire. Callers pass a
  // new handler on every render, so the map reads the latest one through a ref.
  const latestClick = useRef(onFactClick);
  useLayoutEffect(() => {
    latestClick.current = onFactClick;
  });
  const hasFactClick = onFactClick !== undefined;
  const stableClick = useCallback<FactClickHandler>((marker: FactMarker, event: MouseEvent<HTMLElement>) => latestClick.current?.(marker, event), []);
  const factClick = hasFactClick ? stableClick : undefined;

  const components = useMemo<Components>(
    () => ({
      // Raw HTML is not read as Markdown, so a review question's `<summary>` would show the
      // backticks of its inline code: its text is read as a line of prose instead.
      summary({ node: _node, children, ...rest }) {
        return (
          <summary {...(rest as ComponentProps<"summary">)}>
            {Children.map(children, (child) =>
              typeof child === "string"
                ? inlinePieces(child, "prose").map((piece, index) =>
                    piece.code ? (
                      <code key={index} className="inline-code">
                        {piece.text}
                      </code>
                    ) : (
                      piece.text
                    ),
                  )
                : child,
            )}
          </summary>
        );
      },
      span({ node: _node, children, ...rest }) {
        if ((rest as Record<string, unknown>)["data-inference"] === "true") return <InferenceMark>{children}</InferenceMark>;
        return <span {...(rest as ComponentProps<"span">)}>{children}</span>;
      },
      a({ href, children }) {
        const linkText = textOfChildren(children);
        const marker = resolveFactLink(href, linkText);
        if (marker && factClick)
          return (
            <FactLink marker={marker} sourcePath={sourcePath} onFactClick={factClick}>
              {children}
            </FactLink>
          );
        if ((href ?? "").startsWith("fact://") || linkText.includes("📎")) return <span className="fact-link fact-link-broken">{children}</span>;
        return <PolicyLink href={href}>{children}</PolicyLink>;
      },
      pre({ node, children }) {
        // A diagram is not preformatted text: it gets no code frame around it.
        const first = node?.children[0];
        const classes = first && first.type === "element" ? first.properties?.className : undefined;
        if (Array.isArray(classes) && classes.includes("language-mermaid")) return <>{children}</>;
        return <pre className="book-markdown-pre">{children}</pre>;
      },
      code({ className, children }) {
        const codeText = textOfChildren(children);
        const classes = className ?? "";
        if (classes.includes("language-mermaid"))
          // The Mermaid library itself loads with the first diagram (src/lib/mermaid).
          return <MermaidDiagram chart={codeText} />;
        if (classes.includes("language-") || codeText.includes("\n")) {
          const language = /language-([\w#+-]+)/.exec(classes)?.[1] ?? "text";
          return <CodeBlock text={codeText} language={language} sourcePath={sourcePath} onFactClick={factClick} />;
        }
        return <code className="inline-code">{children}</code>;
      },
    }),
    [factClick, sourcePath],
  );

  return (
    <div className="markdown-render">
      <ReactMarkdown remarkPlugins={[remarkGfm]} rehypePlugins={[rehypeRaw, [rehypeSanitize, chapterSanitizeSchema]]} components={components}>
        {text}
      </ReactMarkdown>
    </div>
  );
});
