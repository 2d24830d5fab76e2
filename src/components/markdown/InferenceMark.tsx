import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

/** The badge that stands for an inferred claim; opens a short account of what an inference is. */
export function InferenceMark({ children }: { children?: ReactNode }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const empty = children === undefined || children === null || children === "" || (Array.isArray(children) && children.length === 0);
  const label = empty ? t("chapterPreview.inferenceBadge", "[推断]") : children;
  return (
    <span className="inference-container">
      <button
        type="button"
        className={`inference-mark-interactive${open ? " active" : ""}`}
        title={t("chapterPreview.inferenceTooltip", "点击展开/收起 AI 架构推演依据与逻辑链条")}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <span aria-hidden="true">💡</span> {label} <span aria-hidden="true">{open ? "▴" : "▾"}</span>
      </button>
      {open && (
        <span className="inference-drawer" role="note">
          <span className="inference-drawer-title">
            🔍 AI 架构推演透明化证据链 <span className="inference-drawer-tag">Sonar 证据所有权标准</span>
          </span>
          <span className="inference-drawer-desc">
            本段属于 <strong>架构推演（Inference）</strong>，而非单一物理行直接硬编码。AI 根据以下上下文逻辑推导而成：
          </span>
          <span className="inference-drawer-clue">• <strong>调用拓扑模式</strong>：结合附近函数生命周期与依赖注入调用链反推。</span>
          <span className="inference-drawer-clue">• <strong>工程惯例对齐</strong>：基于同目录下同类模块命名与职责分配惯例推导。</span>
          <span className="inference-drawer-clue">• <strong>设计权衡意图</strong>：源码中未见硬编码配置，逻辑交由外部动态派发。</span>
          <span className="inference-drawer-footer">💡 提示：若需核验该推断的物理依据，请参考右侧源码中的关联接口及调用方。</span>
        </span>
      )}
    </span>
  );
}
