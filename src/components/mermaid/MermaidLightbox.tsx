import * as Dialog from "@radix-ui/react-dialog";
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { fitSvgSize, lightboxScales, MAX_SCALE, MIN_SCALE, wheelZoom } from "../../lib/mermaid";

const round2 = (value: number) => Math.round(value * 100) / 100;
const HEADER_HEIGHT = 52;

function openingArea() {
  return { width: Math.min(window.innerWidth * 0.96, 1400), height: Math.min(window.innerHeight * 0.92, 900) - HEADER_HEIGHT };
}

/** The full-window diagram view: wheel zoom about the pointer, drag to pan, fit and clear-large scales. */
export function MermaidLightbox({ svg, onClose }: { svg: string; onClose: () => void }) {
  const { t } = useTranslation();
  const fitted = useMemo(() => fitSvgSize(svg), [svg]);
  const [scale, setScale] = useState(() => {
    const area = openingArea();
    return lightboxScales(area.width, area.height, fitted.width, fitted.height).initial;
  });
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const [dragging, setDragging] = useState(false);
  const dragOrigin = useRef({ x: 0, y: 0, panX: 0, panY: 0 });
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const state = useRef({ scale, pan });
  state.current = { scale, pan };

  const scalesNow = useCallback(() => {
    const body = bodyRef.current;
    const area = body ? { width: body.clientWidth, height: body.clientHeight } : openingArea();
    return lightboxScales(area.width, area.height, fitted.width, fitted.height);
  }, [fitted]);

  // Once the body has its real size, the clear-large scale is taken again from it.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      setScale(scalesNow().clearLarge);
      setPan({ x: 0, y: 0 });
    });
    return () => cancelAnimationFrame(frame);
  }, [scalesNow]);

  // The wheel listener must not be passive: the page itself must not scroll under the lightbox.
  const [body, setBody] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!body) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const box = body.getBoundingClientRect();
      const pointer = { x: event.clientX - (box.left + box.width / 2), y: event.clientY - (box.top + box.height / 2) };
      const next = wheelZoom(state.current.scale, state.current.pan, pointer, event.deltaY);
      setScale(next.scale);
      setPan(next.pan);
    };
    body.addEventListener("wheel", onWheel, { passive: false });
    return () => body.removeEventListener("wheel", onWheel);
  }, [body]);

  const setBodyRef = useCallback((element: HTMLDivElement | null) => {
    bodyRef.current = element;
    setBody(element);
  }, []);

  const reset = (next: number) => {
    setScale(round2(next));
    setPan({ x: 0, y: 0 });
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    setDragging(true);
    dragOrigin.current = { x: event.clientX, y: event.clientY, panX: pan.x, panY: pan.y };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    const origin = dragOrigin.current;
    setPan({ x: origin.panX + event.clientX - origin.x, y: origin.panY + event.clientY - origin.y });
  };
  const endDrag = () => setDragging(false);

  const onDoubleClick = () => {
    const scales = scalesNow();
    reset(scale >= scales.clearLarge * 0.88 ? scales.fit : scales.clearLarge);
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="mermaid-lightbox-backdrop" />
        <Dialog.Content className="mermaid-lightbox" aria-label={t("mermaid.ariaZoom", "放大图表")} aria-describedby={undefined}>
          <div className="mermaid-lightbox-header">
            <Dialog.Title className="mermaid-lightbox-title">{t("mermaid.lightboxTitle", "架构图表")}</Dialog.Title>
            <span className="mermaid-lightbox-tip">{t("mermaid.lightboxTip", "· 滚轮缩放 / 拖拽平移 / 双击切换全图与大图")}</span>
            <span className="mermaid-zoom-badge" data-testid="mermaid-zoom">{Math.round(scale * 100)}%</span>
            <div className="mermaid-lightbox-actions">
              <button type="button" title={t("mermaid.zoomIn", "放大")} onClick={() => setScale((s) => Math.min(MAX_SCALE, round2(s * 1.25)))}>
                🔍+
              </button>
              <button type="button" title={t("mermaid.zoomOut", "缩小")} onClick={() => setScale((s) => Math.max(MIN_SCALE, round2(s / 1.25)))}>
                🔍-
              </button>
              <button type="button" title={t("mermaid.clearModeTip", "")} onClick={() => reset(scalesNow().clearLarge)}>
                {t("mermaid.clearMode", "⚡ 清晰大图")}
              </button>
              <button type="button" title={t("mermaid.fitModeTip", "")} onClick={() => reset(scalesNow().fit)}>
                {t("mermaid.fitMode", "[ ] 适应全图")}
              </button>
              <button type="button" title={t("mermaid.resetMode", "1:1")} onClick={() => reset(1)}>
                1:1
              </button>
              <Dialog.Close className="mermaid-lightbox-close">{t("mermaid.close", "关闭")}</Dialog.Close>
            </div>
          </div>
          <div
            ref={setBodyRef}
            className={`mermaid-lightbox-body${dragging ? " is-dragging" : ""}`}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={endDrag}
            onPointerCancel={endDrag}
            onDoubleClick={onDoubleClick}
          >
            <div
              className="mermaid-lightbox-canvas"
              style={{ transform: `translate(${pan.x}px, ${pan.y}px) scale(${scale})`, transition: dragging ? "none" : "transform 0.08s ease-out" }}
              // Already sanitised when the diagram was drawn.
              dangerouslySetInnerHTML={{ __html: fitted.svg }}
            />
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
