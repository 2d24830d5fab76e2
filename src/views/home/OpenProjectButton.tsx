import { useTranslation } from "react-i18next";

export function OpenProjectButton({ onClick, disabled }: { onClick: () => void; disabled?: boolean }) {
  const { t } = useTranslation();
  return (
    <button type="button" className="primary-button" onClick={onClick} disabled={disabled}>
      📂 {t("openProject.title", "选择要阅读的代码")}
    </button>
  );
}
