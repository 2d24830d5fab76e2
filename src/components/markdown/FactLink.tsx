import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { cachedFactSnippet, factRangeText, loadFactSnippet, type FactMarker, type SnippetRecord } from "../../lib/citations";
import { highlightSourceLines } from "../../lib/highlight";
import { useCurrentTheme } from "../../styles/theme";
import { useLatestAnswer } from "../hooks/useLatestAnswer";

export type FactClickHandler = (marker: FactMarker, event: MouseEvent<HTMLElement>) => void;

interface FactLinkProps {
  marker: FactMarker;
  sourcePath: string | null | undefined;
  children: ReactNode;
  onFactClick?: FactClickHandler;
  className?: string;
}

const HOVER_DELAY_MS = 280;
const POPOVER_WIDTH_ROOM = 380;

interface PopoverPlace {
  top: number;
  left: number;
  above: boolean;
}

/** A citation: shows the cited lines on a resting hover (read once per page) and reports clicks. */
export function FactLink({ marker, sourcePath, children, onFactClick, className = "fact-link" }: FactLinkProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const theme = useCurrentTheme();
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const timer = useRef<number | undefined>(undefined);
  const [place, setPlace] = useState<PopoverPlace | null>(null);
  const [loading, setLoading] = useState(false);
  const [snippet, setSnippet] = useState<SnippetRecord | null>(null);
  const [html, setHtml] = useState<string | null>(null);
  const loadGate = useLatestAnswer();
  const highlightGate = useLatestAnswer();

  const clearTimer = useCallback(() => {
    if (timer.current !== undefined) window.clearTimeout(timer.current);
    timer.current = undefined;
  }, []);
  useEffect(() => clearTimer, [clearTimer]);

  const open = useCallback(() => {
    const button = buttonRef.current;
    if (!button || !button.isConnected) return;
    const box = button.getBoundingClientRect();
    const above = box.top > 240;
    const left = Math.min(Math.max(16, box.left), window.innerWidth - POPOVER_WIDTH_ROOM);
    setPlace({ top: above ? box.top - 8 : box.bottom + 8, left, above });
    const cached = cachedFactSnippet(sourcePath, marker, language);
    if (cached) {
      setSnippet(cached);
      return;
    }
    if (!sourcePath) return;
    setLoading(true);
    void loadGate.run(
      () => loadFactSnippet(sourcePath, marker, language),
      (loaded) => {
        setSnippet(loaded);
        setLoading(false);
      },
      () => setLoading(false),
    );
  }, [language, loadGate, marker, sourcePath]);

  useEffect(() => {
    if (!snippet) return;
    setHtml(null);
    void highlightGate.run(
      () => highlightSourceLines(snippet.content, snippet.language || "typescript", snippet.path, theme ?? "dark"),
      (lines) => setHtml(lines ? lines.join("\n") : null),
      () => setHtml(null),
    );
  }, [highlightGate, snippet, theme]);

  const close = useCallback(() => {
    clearTimer();
    setPlace(null);
  }, [clearTimer]);

  const onEnter = () => {
    clearTimer();
    timer.current = window.setTimeout(open, HOVER_DELAY_MS);
  };
  const onClick = (event: MouseEvent<HTMLButtonElement>) => {
    close();
    onFactClick?.(marker, event);
  };

  const range = `${marker.path}:${marker.startLine}${marker.endLine !== marker.startLine ? `-${marker.endLine}` : ""}`;
  const title = t("chapterPreview.locateSourceTip", { path: marker.path, startLine: marker.startLine, endLine: marker.endLine });

  return (
    <>
      <button ref={buttonRef} type="button" className={className} title={title} onMouseEnter={onEnter} onMouseLeave={close} onClick={onClick}>
        {children}
      </button>
      {place &&
        createPortal(
          <div
            ref={popoverRef}
            className={`fact-hover-popover ${place.above ? "place-above" : "place-below"}`}
            style={{ top: place.top, left: place.left }}
            onMouseEnter={clearTimer}
            onMouseLeave={close}
            role="tooltip"
          >
            <div className="fact-hover-header">
              <span className="fact-hover-tag">📎 FACT {t("factHover.tag", "源码微窗")}</span>
              <span className="fact-hover-path">{range}</span>
              <span className="fact-hover-hint">{t("factHover.clickHint", "点击定位右侧 ↗")}</span>
            </div>
            <div className="fact-hover-body">
              {loading ? (
                <div className="fact-hover-loading">
                  <span className="loading-spinner" aria-hidden="true" /> {t("factHover.loading", "正在加载真实源码切片...")}
                </div>
              ) : snippet ? (
                html !== null ? (
                  <pre className="fact-hover-pre">
                    <code className="fact-hover-code-html shiki-highlighted" dangerouslySetInnerHTML={{ __html: html }} />
                  </pre>
                ) : (
                  <pre className="fact-hover-pre">{snippet.content}</pre>
                )
              ) : (
                <div className="fact-hover-fallback">
                  <code>{factRangeText(marker)}</code>
                  <p>{t("factHover.fallback", "已建立行号物理锚定，点击直接在右侧源码树跳转聚焦。")}</p>
                </div>
              )}
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
