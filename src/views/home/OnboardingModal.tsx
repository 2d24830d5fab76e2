import * as Dialog from "@radix-ui/react-dialog";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { writeOnboardingCompleted } from "../../lib/storage/preferences";
import styles from "./OnboardingModal.module.css";

interface OnboardingModalProps {
  open: boolean;
  onClose: () => void;
  onOpenSettings: () => void;
  onOpenProjectDialog: () => void;
  onOpenSampleBook: () => void;
  /** Where the guide is drawn; the page's body when not given. */
  container?: HTMLElement | null;
}

export function OnboardingModal(props: OnboardingModalProps) {
  const { t } = useTranslation();
  const [dontShowAgain, setDontShowAgain] = useState(true);

  // Every way out remembers the choice first, then closes, then acts.
  const leave = (action?: () => void) => {
    if (dontShowAgain) writeOnboardingCompleted();
    props.onClose();
    action?.();
  };

  const steps = [
    { index: 1, action: props.onOpenSettings, button: t("onboarding.step1Btn", "去配置") },
    { index: 2, action: props.onOpenProjectDialog, button: t("onboarding.step2Btn", "打开项目") },
    { index: 3, action: undefined, button: undefined },
  ];

  return (
    <Dialog.Root open={props.open} onOpenChange={(next) => !next && leave()}>
      <Dialog.Portal container={props.container ?? undefined}>
        <Dialog.Overlay className={`modal-backdrop ${styles.backdrop}`}>
        <Dialog.Content
          className={`onboarding-modal modal-card ${styles.card}`}
          aria-describedby={undefined}
          // The guide itself takes the focus, not its first button: a focus ring appearing on "✕"
          // as the page takes over would change the frame the window opened with; Tab still
          // reaches every control.
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            if (event.target instanceof HTMLElement) event.target.focus({ preventScroll: true });
          }}
        >
          <button type="button" className={styles.close} aria-label={t("common.close", "关闭")} onClick={() => leave()}>
            ✕
          </button>
          <span className="pill">{t("onboarding.badge", "欢迎")}</span>
          <Dialog.Title className={styles.title}>{t("onboarding.title", "欢迎使用 Lanternfly")}</Dialog.Title>
          <p className="muted">{t("onboarding.subtitle", "")}</p>
          <div className={styles.steps}>
            {steps.map((step) => (
              <div key={step.index} className={styles.step}>
                <span className={styles.stepLabel}>{t(`onboarding.step${step.index}`, "")}</span>
                <strong>
                  {t(`onboarding.step${step.index}Title`, "")}
                  {step.index === 3 && <span className={`badge ${styles.stepBadge}`}>{t("onboarding.step3Badge", "")}</span>}
                </strong>
                <p className="muted">{t(`onboarding.step${step.index}Desc`, "")}</p>
                {step.action && (
                  <button type="button" className="secondary-button compact" onClick={() => leave(step.action)}>
                    {step.button}
                  </button>
                )}
              </div>
            ))}
          </div>
          <div className={styles.sample}>
            <div className={styles.sampleTags}>
              <span className="badge">{t("onboarding.sampleTag", "")}</span>
              <span className="muted">{t("onboarding.sampleSubtag", "")}</span>
            </div>
            <strong>📘 {t("onboarding.sampleTitle", "")}</strong>
            <p className="muted">{t("onboarding.sampleDesc", "")}</p>
            <div className={styles.features}>
              {[1, 2, 3, 4].map((index) => (
                <span key={index} className="pill">
                  {t(`onboarding.sampleFeature${index}`, "")}
                </span>
              ))}
            </div>
            <button type="button" className="primary-button" onClick={() => leave(props.onOpenSampleBook)}>
              {t("onboarding.sampleReadBtn", "阅读样书")}
            </button>
          </div>
          <footer className={styles.footer}>
            <label className={styles.check}>
              <input type="checkbox" checked={dontShowAgain} onChange={(event) => setDontShowAgain(event.target.checked)} />
              {t("onboarding.dontShowAgain", "不再显示")}
            </label>
            <button type="button" className="primary-button" onClick={() => leave()} data-testid="onboarding-enter-home">
              {t("onboarding.enterHome", "进入首页")}
            </button>
          </footer>
        </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
