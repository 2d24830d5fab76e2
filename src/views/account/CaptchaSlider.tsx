import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLatestAnswer } from "../../components";
import {
  clampOffset,
  gridLines,
  lightSpots,
  paletteFor,
  PIECE_CANVAS_WIDTH,
  PIECE_INSET,
  PIECE_SIZE,
  secondsText,
  STAGE_HEIGHT,
  STAGE_WIDTH,
  tracePiece,
  trajectoryPoint,
  userXFor,
  type TrajectoryPoint,
} from "../../lib/account";
import { accountCaptchaChallenge, accountCaptchaVerify, failureText, formatInvokeError } from "../../lib/backendClient";
import type { CaptchaChallenge } from "../../types";
import { styles } from "./styles";
import { liveText, showText, type LiveText } from "../../i18n/liveText";
import { currentInterfaceLanguage } from "../../i18n";

const PASS_DELAY_MS = 360;
const RETRY_DELAY_MS = 700;

function paintBackground(context: CanvasRenderingContext2D, theme: number, watermark: string) {
  const [a, b, c] = paletteFor(theme);
  const gradient = context.createLinearGradient(0, 0, STAGE_WIDTH, STAGE_HEIGHT);
  gradient.addColorStop(0, a);
  gradient.addColorStop(0.5, b);
  gradient.addColorStop(1, c);
  context.fillStyle = gradient;
  context.fillRect(0, 0, STAGE_WIDTH, STAGE_HEIGHT);
  for (const spot of lightSpots(theme)) {
    const light = context.createRadialGradient(spot.x, spot.y, 0, spot.x, spot.y, spot.radius);
    light.addColorStop(0, "rgba(255,255,255,0.18)");
    light.addColorStop(1, "rgba(255,255,255,0)");
    context.fillStyle = light;
    context.beginPath();
    context.arc(spot.x, spot.y, spot.radius, 0, Math.PI * 2);
    context.fill();
  }
  context.strokeStyle = "rgba(255,255,255,0.08)";
  context.lineWidth = 1;
  for (const x of gridLines(STAGE_WIDTH)) {
    context.beginPath();
    context.moveTo(x + 0.5, 0);
    context.lineTo(x + 0.5, STAGE_HEIGHT);
    context.stroke();
  }
  for (const y of gridLines(STAGE_HEIGHT)) {
    context.beginPath();
    context.moveTo(0, y + 0.5);
    context.lineTo(STAGE_WIDTH, y + 0.5);
    context.stroke();
  }
  context.font = "bold 12px sans-serif";
  context.fillStyle = "rgba(255,255,255,0.3)";
  context.fillText(watermark, STAGE_WIDTH - 138, STAGE_HEIGHT - 12);
}

function paint(stage: HTMLCanvasElement, piece: HTMLCanvasElement, challenge: CaptchaChallenge, watermark: string) {
  const context = stage.getContext("2d");
  const pieceContext = piece.getContext("2d");
  if (!context || !pieceContext) return;
  paintBackground(context, challenge.bg_theme, watermark);
  // The piece shows the untouched background cut out at the hole, so it is drawn before the hole.
  pieceContext.clearRect(0, 0, PIECE_CANVAS_WIDTH, STAGE_HEIGHT);
  pieceContext.save();
  pieceContext.beginPath();
  tracePiece(pieceContext, PIECE_INSET, challenge.notch_y);
  pieceContext.clip();
  pieceContext.drawImage(stage, challenge.target_x - PIECE_INSET, 0, PIECE_CANVAS_WIDTH, STAGE_HEIGHT, 0, 0, PIECE_CANVAS_WIDTH, STAGE_HEIGHT);
  pieceContext.restore();
  pieceContext.beginPath();
  tracePiece(pieceContext, PIECE_INSET, challenge.notch_y);
  pieceContext.strokeStyle = "rgba(255,255,255,0.95)";
  pieceContext.lineWidth = 2;
  pieceContext.stroke();

  context.save();
  context.beginPath();
  tracePiece(context, challenge.target_x, challenge.notch_y);
  context.fillStyle = "rgba(2,6,23,0.78)";
  context.fill();
  context.setLineDash([4, 3]);
  context.lineWidth = 2;
  context.strokeStyle = "rgba(255,255,255,0.85)";
  context.stroke();
  context.restore();
}

interface Drag {
  startX: number;
  startedAt: number;
  trajectory: TrajectoryPoint[];
}

interface CaptchaSliderProps {
  onSuccess: (captchaToken: string) => void;
  onClose: () => void;
}

export function CaptchaSlider({ onSuccess, onClose }: CaptchaSliderProps) {
  const { t, i18n } = useTranslation();
  const stageRef = useRef<HTMLCanvasElement>(null);
  const pieceRef = useRef<HTMLCanvasElement>(null);
  const [challenge, setChallenge] = useState<CaptchaChallenge | null>(null);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<LiveText | null>(null);
  const [result, setResult] = useState<{ state: "idle" | "success" | "error"; text: LiveText }>({ state: "idle", text: "" });
  const [offset, setOffset] = useState(0);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<Drag | null>(null);
  const offsetRef = useRef(0);
  const timers = useRef<number[]>([]);
  // A challenge or verdict that a newer request superseded, or that arrives after closing, is dropped.
  const gate = useLatestAnswer();

  const later = (fn: () => void, ms: number) => {
    timers.current.push(window.setTimeout(fn, ms));
  };

  const load = useCallback(async () => {
    setLoading(true);
    setLoadError(null);
    setResult({ state: "idle", text: "" });
    setOffset(0);
    offsetRef.current = 0;
    drag.current = null;
    setDragging(false);
    const ticket = gate.begin();
    try {
      const next = await accountCaptchaChallenge();
      if (gate.isCurrent(ticket)) setChallenge(next);
    } catch (cause) {
      if (gate.isCurrent(ticket)) {
        setChallenge(null);
        setLoadError(failureText(cause, currentInterfaceLanguage()));
      }
    } finally {
      if (gate.isCurrent(ticket)) setLoading(false);
    }
  }, [gate]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach((timer) => window.clearTimeout(timer));
  }, []);

  useEffect(() => {
    if (challenge && stageRef.current && pieceRef.current) paint(stageRef.current, pieceRef.current, challenge, t("captchaSlider.watermark"));
  }, [challenge, t]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  async function finish() {
    const current = drag.current;
    if (!current || !challenge) return;
    drag.current = null;
    setDragging(false);
    const durationMs = Math.max(0, Math.round(Date.now() - current.startedAt));
    const ticket = gate.begin();
    try {
      const reply = await accountCaptchaVerify(challenge.challenge_id, userXFor(offsetRef.current), durationMs, current.trajectory);
      if (!gate.isCurrent(ticket)) return;
      if (reply && reply.ok === true && typeof reply.captcha_token === "string" && reply.captcha_token !== "") {
        const token = reply.captcha_token;
        setResult({ state: "success", text: liveText("captcha.pass", { seconds: secondsText(durationMs) }) });
        later(() => onSuccess(token), PASS_DELAY_MS);
        return;
      }
      // An answer without a result is a failed attempt: a fresh challenge follows, as for a miss.
      setResult({ state: "error", text: liveText("captchaSlider.miss") });
    } catch (cause) {
      if (!gate.isCurrent(ticket)) return;
      setResult({ state: "error", text: formatInvokeError(cause) ? failureText(cause, i18n.language) : liveText("captchaSlider.miss") });
    }
    later(() => void load(), RETRY_DELAY_MS);
  }

  // The drag's listeners stay bound for the whole drag and call the newest finish.
  const finishLatest = useRef(finish);
  useLayoutEffect(() => {
    finishLatest.current = finish;
  });

  useEffect(() => {
    if (!dragging) return;
    const move = (clientX: number, clientY: number) => {
      const current = drag.current;
      if (!current) return;
      const next = clampOffset(clientX - current.startX);
      offsetRef.current = next;
      setOffset(next);
      current.trajectory.push(trajectoryPoint(next, clientY, Date.now() - current.startedAt));
    };
    const onMouseMove = (event: MouseEvent) => move(event.clientX, event.screenY);
    const onTouchMove = (event: TouchEvent) => {
      const touch = event.touches[0];
      if (touch) move(touch.clientX, touch.screenY);
    };
    const onUp = () => void finishLatest.current();
    window.addEventListener("mousemove", onMouseMove);
    window.addEventListener("mouseup", onUp);
    window.addEventListener("touchmove", onTouchMove);
    window.addEventListener("touchend", onUp);
    return () => {
      window.removeEventListener("mousemove", onMouseMove);
      window.removeEventListener("mouseup", onUp);
      window.removeEventListener("touchmove", onTouchMove);
      window.removeEventListener("touchend", onUp);
    };
  }, [dragging]);

  function start(clientX: number, screenY: number) {
    if (!challenge || loading || result.state === "success" || drag.current) return;
    drag.current = { startX: clientX, startedAt: Date.now(), trajectory: [trajectoryPoint(0, screenY, 0)] };
    setResult({ state: "idle", text: "" });
    setDragging(true);
  }

  return (
    <div className={styles.backdrop} role="presentation" onMouseDown={(event) => event.target === event.currentTarget && onClose()} data-testid="captcha-backdrop">
      <div className={styles.captcha} role="dialog" aria-modal="true" aria-labelledby="captcha-title" data-testid="captcha-dialog">
        <header className={styles.captchaHeader}>
          <h3 id="captcha-title">{t("captchaSlider.title")}</h3>
          <button type="button" className={styles.iconButton} onClick={onClose} aria-label={t("common.close")}>✕</button>
        </header>
        <p className={styles.muted}>{t("captchaSlider.hint")}</p>
        <div className={styles.stage} style={{ width: STAGE_WIDTH, height: STAGE_HEIGHT }}>
          <canvas ref={stageRef} width={STAGE_WIDTH} height={STAGE_HEIGHT} data-testid="captcha-stage" />
          <canvas ref={pieceRef} width={PIECE_CANVAS_WIDTH} height={STAGE_HEIGHT} className={styles.piece} style={{ transform: `translateX(${offset}px)` }} />
          {loading && <div className={styles.stageOverlay}>…</div>}
          {loadError && (
            <div className={styles.stageOverlay} role="alert" data-testid="captcha-load-error">
              <span>{t("captchaSlider.loadFail")}{showText(t, loadError)}</span>
              <button type="button" className={styles.secondaryButton} onClick={() => void load()}>{t("captcha.retry")}</button>
            </div>
          )}
        </div>
        <div className={styles.track} style={{ width: STAGE_WIDTH }}>
          <div className={styles.trackFill} style={{ width: offset + PIECE_SIZE }} />
          {!dragging && offset === 0 && <span className={styles.trackHint}>{t("captchaSlider.trackHint")}</span>}
          <button
            type="button"
            className={result.state === "success" ? `${styles.handle} ${styles.handleOk}` : styles.handle}
            style={{ transform: `translateX(${offset}px)` }}
            onMouseDown={(event) => {
              event.preventDefault();
              start(event.clientX, event.screenY);
            }}
            onTouchStart={(event) => {
              const touch = event.touches[0];
              if (touch) start(touch.clientX, touch.screenY);
            }}
            aria-label={t("captchaSlider.trackHint")}
            data-testid="captcha-handle"
          >
            ➔
          </button>
        </div>
        {result.state !== "idle" && (
          <div className={result.state === "success" ? styles.successText : styles.errorText} role="status" data-testid="captcha-result">
            {showText(t, result.text)}
          </div>
        )}
        <footer className={styles.captchaFooter}>
          <span className={styles.muted}>{t("captchaSlider.footer")}</span>
          <span>
            <button type="button" className={styles.linkButton} onClick={() => void load()}>{t("captcha.refresh")}</button>
            <button type="button" className={styles.secondaryButton} onClick={onClose}>{t("captcha.cancel")}</button>
          </span>
        </footer>
      </div>
    </div>
  );
}
