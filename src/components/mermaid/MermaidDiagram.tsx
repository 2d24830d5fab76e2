import { memo, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import "./mermaid.css";
import { useTranslation } from "react-i18next";
import { renderMermaid, type MermaidSize, type MermaidVariant } from "../../lib/mermaid";
import { useCurrentTheme } from "../../styles/theme";
import { useLatestAnswer } from "../hooks/useLatestAnswer";
import { MermaidLightbox } from "./MermaidLightbox";

interface MermaidDiagramProps {
  chart: string;
  variant?: MermaidVariant;
  size?: MermaidSize;
}

const randomBase36 = (length: number) => Array.from({ length }, () => Math.floor(Math.random() * 36).toString(36)).join("");

type DiagramState = { kind: "rendering" } | { kind: "shown"; svg: string } | { kind: "error" };

/** A diagram in the interface theme's colours; double click or Enter opens the zoomable lightbox. */
export const MermaidDiagram = memo(function MermaidDiagram({ chart, variant = "default", size = "default" }: MermaidDiagramProps) {
  const { t } = useTranslation();
  const theme = useCurrentTheme();
  const baseId = useMemo(() => `mermaid-${randomBase36(8)}`, []);
  const [state, setState] = useState<DiagramState>({ kind: "rendering" });
  const [lightbox, setLightbox] = useState(false);
  const gate = useLatestAnswer();
  const placeholder = useRef<HTMLDivElement>(null);
  const near = useNearViewport(placeholder);

  useEffect(() => {
    setState({ kind: "rendering" });
    // Diagrams far below the reader wait until they come close: a chapter with dozens of them shows
    // its first screen at once instead of after every diagram has been laid out.
    if (!near) return;
    void gate.run(
      () => renderMermaid({ id: `${baseId}-${theme}-${variant}-${size}`, chart, theme, variant, size }),
      (result) => {
        if (result.ok) setState({ kind: "shown", svg: result.svg });
        else {
          console.warn("Mermaid render error:", result.error);
          setState({ kind: "error" });
        }
      },
    );
  }, [baseId, chart, gate, size, theme, variant, near]);

  if (state.kind === "error") {
    if (variant === "project-map") return <div className="mermaid-fallback">{t("mermaid.parseError", { defaultValue: "架构地图图表解析异常，请尝试重新生成项目地图。", detail: "" })}</div>;
    return (
      <div className="mermaid-fallback mermaid-fallback-book">
        <div className="mermaid-fallback-title">{t("mermaid.syntaxFallbackTitle", "⚠️ 图表语法暂时无法解析")}</div>
        <div className="mermaid-fallback-desc">{t("mermaid.syntaxFallbackDesc", "您可展开下方查看图表代码：")}</div>
        <details>
          <summary>{t("mermaid.viewSource", "查看 Mermaid 源码")}</summary>
          <pre className="mermaid-fallback-source">{chart}</pre>
        </details>
      </div>
    );
  }
  if (state.kind === "rendering")
    return (
      <div ref={placeholder} className="mermaid-loading">
        {t("mermaid.rendering", "正在渲染架构图表...")}
      </div>
    );

  const classes = ["mermaid-wrapper", variant === "project-map" ? "mermaid-wrapper-project-map" : "", variant === "project-map" && size === "compact" ? "mermaid-wrapper-project-map-compact" : ""]
    .filter(Boolean)
    .join(" ");
  return (
    <>
      <div
        className={classes}
        role="button"
        tabIndex={0}
        title={t("mermaid.doubleClickZoom", "双击放大查看")}
        onDoubleClick={() => setLightbox(true)}
        onKeyDown={(event) => {
          if (event.key === "Enter") setLightbox(true);
        }}
        // The SVG was sanitised (DOMPurify) after Mermaid drew it under security level "strict".
        dangerouslySetInnerHTML={{ __html: state.svg }}
      />
      {variant === "project-map" && <div className="mermaid-hint">{t("mermaid.doubleClickHint", "双击图表可放大查看")}</div>}
      {lightbox && <MermaidLightbox svg={state.svg} onClose={() => setLightbox(false)} />}
    </>
  );
});

const NEAR_MARGIN = "1200px 0px";

/** True once the element is within a screen or so of the viewport (at once where observers are missing). */
function useNearViewport(ref: RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (near) return;
    const element = ref.current;
    if (!element) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        setNear(true);
        observer.disconnect();
      }
    }, { rootMargin: NEAR_MARGIN });
    observer.observe(element);
    return () => observer.disconnect();
  });
  return near;
}
