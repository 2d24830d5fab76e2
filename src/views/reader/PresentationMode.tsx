import { useEffect, useEffectEvent, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { FactMarker } from "../../types";
import { useQueryClient } from "@tanstack/react-query";
import { sourceSnippetRead } from "../../lib/query";
import { failureText } from "../../lib/backendClient";
import { offerTextDownload } from "../../lib/export";
import { showText } from "../../i18n/liveText";
import { highlightSourceLines } from "../../lib/highlight";
import { buildPresentationCues, buildPresentationScript, presentationScriptFileName } from "../../lib/presentation";
import { useLatestAnswer } from "../../components/hooks/useLatestAnswer";
import { InlineText } from "../../components/inlineText/InlineText";
import { inlinePieces, shownText } from "../../lib/plainText";
import { useCurrentTheme } from "../../styles/theme";
import { cancelSpeech, speechAvailable, usePresentationPlayback } from "./usePresentationPlayback";
import styles from "./PresentationMode.module.css";

interface PresentationModeProps {
  isOpen: boolean;
  chapterTitle: string;
  chapterContent: string;
  sourcePath: string | null | undefined;
  onClose: () => void;
  onNavigateToCode?: (marker: FactMarker) => void;
}

interface Spotlight {
  cueId: string;
  lines: { number: number; html: string | null; text: string }[];
}

const RATES = [1, 1.25, 1.5] as const;

export function PresentationMode({ isOpen, chapterTitle, chapterContent, sourcePath, onClose, onNavigateToCode }: PresentationModeProps) {
  const { t, i18n } = useTranslation();
  const theme = useCurrentTheme();
  const language = i18n.language;
  const cues = useMemo(() => buildPresentationCues(chapterContent, chapterTitle, language), [chapterContent, chapterTitle, language]);
  const [index, setIndex] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [rate, setRate] = useState<number>(1);
  const [spotlight, setSpotlight] = useState<Spotlight | null>(null);
  const [copied, setCopied] = useState(false);
  const [notice, setNotice] = useState("");
  const [canSpeak, setCanSpeak] = useState(speechAvailable);
  const [speechFailed, setSpeechFailed] = useState(false);
  const silent = !canSpeak || speechFailed;
  const cue = cues[index] ?? cues[0];

  useEffect(() => {
    setIndex(0);
  }, [cues]);

  // Engines list their voices late; the notice and playback follow once they arrive.
  useEffect(() => {
    if (typeof window === "undefined" || !("speechSynthesis" in window)) return;
    const update = () => setCanSpeak(speechAvailable());
    window.speechSynthesis.addEventListener?.("voiceschanged", update);
    return () => window.speechSynthesis.removeEventListener?.("voiceschanged", update);
  }, []);

  usePresentationPlayback({
    open: isOpen,
    playing,
    cues,
    index,
    rate,
    silent,
    language,
    onAdvance: setIndex,
    onStop: () => setPlaying(false),
    onSpeechFailed: () => setSpeechFailed(true),
  });

  // The spotlight of a cue that is no longer shown never lands.
  const spotlightGate = useLatestAnswer();
  const queryClient = useQueryClient();
  useEffect(() => {
    const marker = cue?.factMarker;
    setSpotlight(null);
    if (!isOpen || !marker || !sourcePath) {
      spotlightGate.cancel();
      return;
    }
    void spotlightGate.run(
      async (): Promise<Spotlight> => {
        const snippet = await queryClient.fetchQuery({ ...sourceSnippetRead(sourcePath, marker.path, marker.startLine, marker.endLine, language), staleTime: 0 });
        const html = await highlightSourceLines(snippet.content, snippet.language || "typescript", snippet.path, theme === "light" ? "light" : "dark");
        const texts = snippet.content.split("\n");
        return { cueId: cue.id, lines: texts.map((text, offset) => ({ number: snippet.startLine + offset, html: html?.[offset] ?? null, text })) };
      },
      setSpotlight,
      (error) => {
        console.warn("Failed to load spotlight code:", error);
        setSpotlight(null);
      },
    );
  }, [isOpen, cue, sourcePath, theme, spotlightGate, queryClient, language]);

  // Escape closes the presentation, as it closes every other dialog.
  const closeOnEscape = useEffectEvent((event: KeyboardEvent) => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    cancelSpeech();
    setPlaying(false);
    onClose();
  });
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => closeOnEscape(event);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isOpen]);

  if (!isOpen) return null;

  const close = () => {
    cancelSpeech();
    setPlaying(false);
    onClose();
  };
  const step = (next: number) => {
    cancelSpeech();
    setIndex(Math.max(0, Math.min(cues.length - 1, next)));
  };
  const flash = (text: string, ms: number) => {
    setNotice(text);
    setTimeout(() => setNotice((currentNotice) => (currentNotice === text ? "" : currentNotice)), ms);
  };

  const exportScript = async () => {
    const script = buildPresentationScript(cues, chapterTitle, i18n.language);
    try {
      await navigator.clipboard?.writeText(script);
      setCopied(true);
      setTimeout(() => setCopied(false), 2500);
    } catch {
      // The download below still carries the script.
    }
    try {
      const outcome = await offerTextDownload(presentationScriptFileName(chapterTitle, i18n.language), script);
      const done = t("presentation.scriptExported", "✅ 剧本 Markdown 已下载并已复制到剪贴板！");
      flash(outcome.path ? `${done} ${outcome.path}` : done, 3500);
    } catch (error) {
      flash(showText(t, failureText(error, i18n.language)), 3500);
    }
  };

  const marker = cue?.factMarker;

  return (
    <div className={styles.overlay} onMouseDown={(event) => event.target === event.currentTarget && close()} data-testid="presentation-mode">
      <div className={styles.stage} role="dialog" aria-modal="true" aria-label={shownText(inlinePieces(chapterTitle, "title"))}>
        <header className={styles.header}>
          <span className={styles.live}>● {t("presentation.liveBadge", " 视听双模演播厅 · 720P MVP")}</span>
          <h2 className={styles.title}>
            <InlineText text={chapterTitle} kind="title" />
          </h2>
          <button type="button" className={styles.tool} title={t("presentation.exportScriptTitle", "导出带时间戳动作的口语化解说剧本 Markdown")} disabled={cues.length === 0} onClick={() => void exportScript()}>
            {copied ? t("presentation.scriptCopied", "✓ 已复制剧本") : t("presentation.exportScript", "🎙️ 导出讲解剧本")}
          </button>
          <button type="button" className={styles.close} title={t("presentation.close", "关闭演播厅")} onClick={close}>
            ✕
          </button>
        </header>
        {notice && <div className={styles.notice} role="status">{notice}</div>}
        {silent && <div className={styles.noSpeech} data-testid="speech-unavailable">{t("presentation.speechUnavailable", "当前环境不支持语音合成：演播将按时间轴静音播放。")}</div>}

        {!cue ? (
          <div className={styles.empty}>{t("presentation.noCues", "本节没有可演播的内容。")}</div>
        ) : (
          <div className={styles.body}>
            <section className={styles.narrative}>
              <div className={styles.scene}>
                <div className={styles.sceneMeta}>
                  <span>⏱️ {cue.timestamp}</span>
                  <span>{t("presentation.sceneCount", { defaultValue: "第 {{index}} / {{count}} 幕", index: index + 1, count: cues.length })}</span>
                </div>
                <h3 className={styles.cueTitle} data-testid="cue-title">{cue.title}</h3>
                {cue.nodeHighlight && <div className={styles.node}>{t("presentation.nodeDriven", "时序节点驱动：")}{cue.nodeHighlight}</div>}
                <div className={styles.speaker}>
                  🗣️ {t("presentation.speaker", "架构师解说旁白")}
                  {playing && <span className={styles.wave} aria-hidden><i /><i /><i /></span>}
                </div>
                <p className={styles.narration} data-testid="cue-narration">{cue.narration}</p>
              </div>
              <ol className={styles.timeline}>
                {cues.map((entry, position) => (
                  <li key={entry.id}>
                    <button
                      type="button"
                      className={`${styles.segment} ${position === index ? `${styles.active} active` : position < index ? `${styles.passed} passed` : ""}`}
                      title={`${entry.timestamp} ${entry.title}`}
                      onClick={() => step(position)}
                    >
                      {entry.timestamp}
                    </button>
                  </li>
                ))}
              </ol>
            </section>
            <section className={styles.spotlight}>
              <div className={styles.spotHeader}>
                <span>🔦 {t("presentation.spotlight", "源码聚光灯 (Code Spotlight)")}</span>
                {marker && onNavigateToCode && (
                  <button
                    type="button"
                    className={styles.tool}
                    title={t("presentation.openInWorkspaceTitle", "点击暂停视频并跳转至工作台真实文件行号")}
                    onClick={() => {
                      close();
                      onNavigateToCode(marker);
                    }}
                  >
                    {t("presentation.openInWorkspace", "在工作区交互阅读 ↗")}
                  </button>
                )}
              </div>
              {marker ? (
                <>
                  <div className={styles.spotBar}>
                    📄 {marker.path} : L{marker.startLine} - L{marker.endLine}
                    <span className={styles.verified}>{t("presentation.verified", "已校验物理行号")}</span>
                  </div>
                  {spotlight && spotlight.cueId === cue.id ? (
                    <pre className={styles.code} data-testid="spotlight-code">
                      {spotlight.lines.map((line) => (
                        <div key={line.number} className={styles.codeLine}>
                          <span className={styles.lineNo}>{line.number}</span>
                          {line.html !== null ? <span dangerouslySetInnerHTML={{ __html: line.html }} /> : <span>{line.text}</span>}
                        </div>
                      ))}
                    </pre>
                  ) : (
                    <div className={styles.hint}>{t("presentation.focusing", "正在对焦磁盘真实源码...")}</div>
                  )}
                </>
              ) : (
                <div className={styles.overview}>
                  <div className={styles.bigIcon}>🏛️</div>
                  <strong>{t("presentation.overviewTitle", "全局架构与全景导引")}</strong>
                  <p>{t("presentation.overviewText", "当前处于宏观架构与设计背景解析阶段，暂无需锁定具体单行代码。")}</p>
                </div>
              )}
            </section>
          </div>
        )}

        <footer className={styles.footer}>
          <button type="button" className={styles.tool} disabled={index <= 0} onClick={() => step(index - 1)}>
            {t("presentation.previous", "⏮️ 上一幕")}
          </button>
          <button
            type="button"
            className={styles.play}
            disabled={cues.length === 0}
            data-testid="presentation-play"
            onClick={() => {
              if (playing) cancelSpeech();
              setPlaying(!playing);
            }}
          >
            {playing ? t("presentation.pause", "⏸️ 暂停演播") : t("presentation.play", "▶️ 播放讲解")}
          </button>
          <button type="button" className={styles.tool} disabled={index >= cues.length - 1} onClick={() => step(index + 1)}>
            {t("presentation.next", "下一幕 ⏭️")}
          </button>
          <span className={styles.rates}>
            {t("presentation.rate", "语速：")}
            {RATES.map((value) => (
              <button key={value} type="button" className={rate === value ? styles.rateActive : styles.rate} onClick={() => setRate(value)}>
                {value}x
              </button>
            ))}
          </span>
          <span className={styles.tip}>{t("presentation.tip", "💡 提示：点击聚光灯右上角“在工作区交互阅读”可随时切回代码进行审查调试")}</span>
        </footer>
      </div>
    </div>
  );
}
