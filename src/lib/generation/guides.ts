// The guide texts that the generation settings put into the outline and chapter prompts.

function lines(...parts: string[]): string {
  return parts.join("\n");
}

/** How a chapter addresses its reader. */
export function readerProfileGuide(profile: string): string {
  if (profile === "beginner") {
    return lines(
      "读者画像：小白（刚接触该项目或该语言栈）",
      "- 每个技术术语第一次出现时，都要用一个生活类比或小例子解释清楚",
      "- 按「先整体后局部」的顺序逐步讲解，每一步都说明它在做什么、为什么要做",
      "- 保留设计思考，但不要堆砌未经解释的高级概念",
      "- Mermaid 图优先使用步骤少、结构清晰的 flowchart",
    );
  }
  if (profile === "maintainer") {
    return lines(
      "读者画像：维护者（需改代码、查 bug、做二次开发）",
      "- 少铺垫，篇幅集中在数据结构布局、调用链、状态变化、错误路径、性能与并发",
      "- walkthrough 逐行走读关键分支，展开宏或模板，点出每一处边界守卫",
      "- 设计思考聚焦取舍、扩展点、ABI 兼容性、与相邻模块的契约以及锁竞争",
      "- 思考与自测围绕真实的线上排障、死锁推理和重构影响面出题",
    );
  }
  return lines(
    "读者画像：有经验开发者（熟悉语言，不熟悉本项目）",
    "- 背景与深度保持平衡：读者熟悉语法，但不了解本项目的历史与约定",
    "- walkthrough 对架构角色与数据流给予同等篇幅",
    "- 通用术语无需逐字解释，但项目特有的缩写与命名要在首次出现时说明",
  );
}

export function tokenStrategyGuide(strategy: string): string {
  if (strategy === "economical") {
    return lines(
      "Token 策略：⚡ 节约 Token 模式",
      "- 使用最简洁、信息密度最高的技术语言，不写套话与空洞铺垫",
      "- 集中讲透核心数据结构与主调用链，省略罕见分支与冗长推导",
    );
  }
  return lines(
    "Token 策略：🔥 极致品质模式（不计 Token 消耗）",
    "- 不限预算只是取消人为截断，绝不是灌水凑字数的理由",
    "- 措辞简洁、信息密集，每一段都要提供新的技术信息",
    "- 篇幅来自技术维度的深度：内存布局、并发时序、全部错误分支、系统调用与设计取舍",
    "- 不得跳过任何关键机制或错误分支",
    "- 借助注入源码每行的「L{num}: 」行号前缀，逐行对照源码讲解",
  );
}

/**
 * How deep and how long a chapter goes; ends with the token-strategy guide. The review section is
 * named as the book's language names it.
 */
export function depthModeGuide(depth: string, strategy: string = "unlimited", reviewSectionHeader = "本章思考与自测"): string {
  const economical = strategy === "economical";
  if (depth === "quick") {
    return lines(
      "深度模式：快速",
      economical
        ? "- 篇幅参考：约 1200-1800 字，保留 1–2 个 ## 核心小节，言简意赅直击核心"
        : "- 篇幅参考：约 2000-3000 字，保留 2 个 ## 核心小节，快速讲透",
      "- walkthrough 只走主路径，不展开次要分支",
      "- 1 个 Mermaid 图即可",
      "- 思考与自测可精简为 1–2 题",
      tokenStrategyGuide(strategy),
    );
  }
  if (depth === "deep") {
    return lines(
      "深度模式：深度（追求最极致的技术内容与工程硬核细节）",
      economical
        ? "- 篇幅参考：约 3500-5000 字，保留 3–4 个 ## 小节，用最紧凑的高密度语言讲透核心主干"
        : "- 篇幅参考：约 6500-8500 字；篇幅必须来自 4–6 个技术维度的深度展开，严禁靠重复或换句话说凑字数",
      "- 4–6 个 ## 核心小节，每个小节依次经过五步：",
      "  1. 直觉与心智模型（包括：如果没有这个组件，系统会在哪里出问题）",
      "  2. 数据结构与内存布局",
      "  3. 场景驱动的逐步 walkthrough，关键断言引用 `[FACT:path:start-end]`",
      "  4. 并发与底层交互（线程、锁、I/O、系统调用）",
      "  5. 生产环境陷阱与故障恢复链路，至少给出 2–3 个真实场景",
      "- 2–3 个高保真 Mermaid 图，节点写真实的函数名与判断条件",
      `- 「## ${reviewSectionHeader}」给出 3 道深度问题，并附源码级的参考解析`,
      tokenStrategyGuide(strategy),
    );
  }
  return lines(
    "深度模式：标准",
    economical
      ? "- 2–3 个 ## 小节（篇幅参考：约 2000-3000 字）+ walkthrough + 设计思考 + 小结，紧凑精炼"
      : "- 3 个 ## 小节 + walkthrough + 设计思考 + 小结（篇幅参考：约 4000-5500 字），信息密度优先",
    "- 覆盖主路径以及 1–2 个重要分支",
    "- 1–2 个 Mermaid 图",
    "- 思考与自测给出 3 道中等深度的问题",
    tokenStrategyGuide(strategy),
  );
}

/** How many chapters an outline plans and how fine they are cut. */
export function depthModeOutlineGuide(depth: string, strategy: string = "unlimited"): string {
  if (depth === "quick") {
    return "深度模式=快速：章节规划 6–8 章，宜少而粗，每章 summary 1–2 句，keyFiles 3 个，避免拆过细。";
  }
  if (depth === "deep") {
    if (strategy === "economical") {
      return "深度模式=深度（节约 Token）：目标规划 12–15 章，拆解核心子系统，每章 summary 2–3 句，keyFiles 3–4 个。";
    }
    return (
      "深度模式=深度（不计 Token）：【强制硬性要求】必须规划 20–25 章（严禁少于 18 章）！" +
      "请沿子系统、端到端调用链、并发与 I/O、错误恢复、设计取舍进行精细拆分；" +
      "每章 summary 写 3–5 句可执行的说明，点名具体的函数调用链；" +
      "每章 keyFiles 4–5 个；用 dependsOn 表达章节之间的阅读顺序；" +
      "严禁把多个复杂机制合并进少数几章。"
    );
  }
  return "深度模式=标准：目标规划 10–14 章，章节粒度适中，每章 summary 2–4 句，keyFiles 3–4 个。";
}

export function readerProfileOutlineGuide(profile: string): string {
  if (profile === "beginner") {
    return "读者画像=小白：章节顺序从「项目怎么跑起来」到子系统；glossary plainExplanation 必填且口语化。";
  }
  if (profile === "maintainer") {
    return "读者画像=维护者：大纲含调试/扩展/配置相关章节权重；glossary 偏契约与内部 API。";
  }
  return "读者画像=有经验开发者：宏观架构与核心模块均衡；glossary 定义准确即可。";
}
