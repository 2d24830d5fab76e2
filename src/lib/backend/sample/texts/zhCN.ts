import type { SampleTexts } from "../sampleTypes";

const R = "packages/reactivity/src/reactive.ts";
const V = "packages/runtime-core/src/vnode.ts";
const X = "packages/runtime-core/src/renderer.ts";

export const zhCNTexts: SampleTexts = {
  language: "zh-CN",
  bookTitle: "Vue 3 核心原理精读：响应式、虚拟节点与渲染器",
  summary:
    "官方示范样书：用三章读懂一个微型 Vue 3 核心——Proxy 响应式、带形状标记的虚拟节点和带 key 的 diff 渲染器。每个结论都标注了源码行号，无需配置 API Key 即可阅读、搜索和跳转源码。",
  sectionTitle: "官方示范样书",
  topic: "架构全景精读",
  chapters: [
    {
      title: "响应式系统：Proxy 与依赖表",
      summary: "track 与 trigger 如何通过 WeakMap → Map → Set 三层依赖表把数据和副作用连起来。",
      content: `# 第 1 章 响应式系统：Proxy 与依赖表

响应式系统回答一个问题：**数据变了，谁需要重新执行？** 这个微型实现用三层结构记住答案：目标对象 → 属性名 → 副作用集合 [FACT:${R}:7-8]。

## 读取时收集依赖

\`reactive\` 用 Proxy 包装普通对象，\`get\` 拦截器在返回值之前调用 \`track\` [FACT:${R}:87-107]。\`track\` 把当前正在执行的副作用登记到 \`target[key]\` 的集合里，并反向记录这个集合，方便之后清理 [FACT:${R}:15-33]。

## 写入时触发更新

\`set\` 拦截器只在值真正变化时调用 \`trigger\`；\`trigger\` 先复制一份依赖集合再逐个执行，避免执行过程中集合被修改而陷入死循环 [FACT:${R}:35-51]。

\`\`\`mermaid
flowchart LR
  A[读取 state.count] --> B[track 登记依赖]
  C[写入 state.count] --> D[trigger 查找依赖]
  D --> E[重新执行 effect]
  E --> A
\`\`\`

## 副作用与清理

\`effect\` 每次执行前都会先 \`cleanup\`，执行期间重新收集依赖，所以分支切换后不再读取的数据不会继续触发它 [FACT:${R}:53-59] [FACT:${R}:61-78]。\`computed\` 则把 effect 设为惰性并配上调度器：依赖变化时只标记为脏，下次读取才重新计算 [FACT:${R}:126-154]。
`,
    },
    {
      title: "虚拟节点：用位标记描述界面",
      summary: "VNode 的结构、ShapeFlags 位运算以及 key 在节点复用中的作用。",
      content: `# 第 2 章 虚拟节点：用位标记描述界面

虚拟节点是描述界面的普通对象：类型、属性、子节点、key，以及挂载后指向真实 DOM 的 \`el\` [FACT:${V}:15-24]。

## 形状标记

\`ShapeFlags\` 用二进制位表示“这是元素还是文本”“子节点是文本还是数组” [FACT:${V}:3-9]。\`createVNode\` 根据 \`type\` 和 \`children\` 把这些位组合起来，之后渲染器只需一次按位与就能分派处理逻辑 [FACT:${V}:26-36]。

\`\`\`mermaid
flowchart TD
  T{type 是字符串?} -->|是| E[ELEMENT]
  T -->|否| X[TEXT]
  C{children} -->|字符串| TC[TEXT_CHILDREN]
  C -->|数组| AC[ARRAY_CHILDREN]
\`\`\`

## key 决定能否复用

\`isSameVNodeType\` 要求类型与 key 同时相同，节点才能原地修补；否则渲染器会卸载旧节点、挂载新节点 [FACT:${V}:38-41]。这就是列表渲染必须提供稳定 key 的原因。
`,
    },
    {
      title: "渲染器：patch 与带 key 的 diff",
      summary: "patch 的三种分支、元素的挂载与修补，以及带 key 的子节点 diff 如何减少 DOM 移动。",
      content: `# 第 3 章 渲染器：patch 与带 key 的 diff

渲染器通过注入的平台操作工作，本身不依赖浏览器 [FACT:${X}:5-12]。

## patch 的三种情况

旧节点为空时挂载；类型不同时先卸载再挂载；否则进入逐项修补 [FACT:${X}:17-28]。挂载时先创建元素，再按形状标记处理文本或数组子节点，最后插入容器 [FACT:${X}:30-39]。

## 带 key 的 diff

\`patchKeyedChildren\` 先按 key 建立旧节点索引，然后遍历新列表：找不到旧节点就挂载；找到就修补，并用 \`lastIndex\` 判断它是否需要移动——旧位置保持递增的节点原地不动 [FACT:${X}:66-82]。

\`\`\`mermaid
sequenceDiagram
  participant S as 状态
  participant E as effect
  participant R as render
  participant P as patch
  S->>E: trigger
  E->>R: 重新执行
  R->>P: 新旧 VNode
  P->>P: 带 key 的 diff
\`\`\`

## 与响应式系统会合

\`mount\` 把 render 包进一个 effect：状态变化触发 effect，render 产出新的 VNode 树，再与上一次的结果 patch [FACT:${X}:88-96]。这一行把第 1 章和本章连成了完整的更新闭环。
`,
    },
  ],
  glossary: [
    {
      term: "依赖表",
      definition: "WeakMap → Map → Set 三层结构，记录每个对象的每个属性被哪些副作用读取。",
      plainExplanation: "一本登记簿：谁看过这条数据，数据一变就通知谁。",
    },
    {
      term: "副作用（effect）",
      definition: "会读取响应式数据的函数；执行期间的读取被追踪，数据变化时重新执行。",
      plainExplanation: "一段“数据变了就再跑一次”的代码。",
    },
    {
      term: "形状标记（ShapeFlags）",
      definition: "用二进制位表示虚拟节点及其子节点类型的标记，可按位组合与判断。",
      plainExplanation: "贴在节点上的几枚开关，一眼就能看出它是什么。",
    },
    {
      term: "带 key 的 diff",
      definition: "按 key 匹配新旧子节点，尽量复用并只移动顺序被打乱的节点的对比算法。",
      plainExplanation: "按名牌认人，站对位置的人不动，站错的才挪。",
    },
  ],
  map: {
    oneLiner: "一个用于学习的微型 Vue 3 核心：响应式驱动虚拟节点，渲染器按需修补 DOM。",
    problemSolved: "让界面随数据自动更新，同时把 DOM 操作降到最少。",
    mapSummary: "三个文件组成两层：响应式层负责追踪数据读写，运行时层负责描述界面并把变化修补到 DOM 上。",
    layers: [
      { name: "响应式层", description: "Proxy 拦截读写，依赖表连接数据与副作用。" },
      { name: "运行时层", description: "虚拟节点描述界面，渲染器挂载并修补真实 DOM。" },
    ],
    modules: [
      {
        title: "响应式核心",
        summary: "reactive、ref、computed 与 effect 的最小实现。",
        coreFocus: "track 与 trigger 如何维护依赖表。",
        whyExists: "没有它，界面无法知道数据何时变化。",
        keyTakeaway: "读取时收集依赖，写入时触发更新。",
      },
      {
        title: "虚拟节点",
        summary: "VNode 结构与 ShapeFlags 位标记。",
        coreFocus: "createVNode 如何计算形状标记。",
        whyExists: "用廉价的普通对象描述界面，便于比较。",
        keyTakeaway: "类型和 key 相同的节点才能复用。",
      },
      {
        title: "渲染器",
        summary: "patch、挂载与带 key 的子节点 diff。",
        coreFocus: "patchKeyedChildren 的移动判断。",
        whyExists: "把虚拟节点的变化变成最少的 DOM 操作。",
        keyTakeaway: "effect 包住 render，形成自动更新闭环。",
      },
    ],
    steps: [
      {
        title: "从依赖表读起",
        reason: "整个框架的更新都从这里开始。",
        whyFirst: "不理解 track/trigger，就看不懂渲染为何会自动发生。",
        afterReading: "能说清一次属性写入如何找到要重新执行的函数。",
        goals: ["理解 WeakMap → Map → Set 结构", "区分 track 与 trigger 的时机"],
        nextPreview: "接下来看界面是如何被描述成普通对象的。",
      },
      {
        title: "认识虚拟节点",
        reason: "渲染器处理的都是 VNode。",
        whyFirst: "形状标记决定了渲染器走哪条分支。",
        afterReading: "能根据 children 推算出节点的 shapeFlag。",
        goals: ["读懂 ShapeFlags 位运算", "理解 key 的意义"],
        nextPreview: "最后看渲染器如何比较两棵 VNode 树。",
      },
      {
        title: "跟踪一次更新",
        reason: "把前两步串成完整闭环。",
        whyFirst: "这是性能优化最集中的地方。",
        afterReading: "能解释带 key 的 diff 为什么只移动部分节点。",
        goals: ["读懂 patch 的三种分支", "理解 lastIndex 移动判断"],
        nextPreview: "可以回到第 1 章，对照 computed 的惰性求值。",
      },
    ],
    keyFunctionSignificance: [
      "依赖收集的入口，每次读取响应式属性都会经过这里。",
      "根据类型与子节点计算形状标记，是渲染分派的依据。",
      "带 key 的子节点对比，决定哪些 DOM 节点需要移动。",
    ],
    dataFlow: { state: "响应式状态", track: "track 收集", trigger: "trigger 派发", render: "render 生成 VNode", patch: "patch 对比", dom: "真实 DOM" },
  },
  explainRules: [
    {
      matchKeywords: ["track", "依赖", "targetmap"],
      professional: "track 在属性读取时把 activeEffect 加入 targetMap[target][key] 对应的 Set，并在 effect.deps 中反向登记，供 cleanup 断开。",
      plainExplanation: "谁读了这个数据，就在登记簿上记下谁的名字。",
      metaphor: "像图书馆的借阅记录：书一更新，就按记录通知借过的人。",
      deepDive: "反向登记让每次重新执行前都能清空旧依赖，避免分支切换后留下“过期订阅”。",
    },
    {
      matchKeywords: ["trigger", "触发", "scheduler"],
      professional: "trigger 复制依赖集合后逐个执行副作用；带 scheduler 的副作用交由调度器处理。",
      plainExplanation: "数据一变，就把登记过的函数再跑一遍。",
      metaphor: "像群发通知：先把名单复印一份，再按名单逐个打电话。",
      deepDive: "先复制是为了防止执行中 cleanup 与重新收集修改同一个 Set 造成无限循环。",
    },
    {
      matchKeywords: ["effect", "副作用", "activeeffect"],
      professional: "effect 包装用户函数：执行前 cleanup，执行时设置 activeEffect 并入栈，结束后出栈恢复外层。",
      plainExplanation: "一段会被自动重跑的代码。",
      metaphor: "像自动续订：只要你关心的内容更新，就再送一份。",
      deepDive: "effectStack 保证嵌套 effect（例如组件套组件）结束后 activeEffect 指回外层。",
    },
    {
      matchKeywords: ["computed", "dirty", "惰性"],
      professional: "computed 以 lazy effect 求值并缓存，依赖变化时 scheduler 只置 dirty 并通知读取者。",
      plainExplanation: "算过一次就记住结果，依赖没变就不重算。",
      metaphor: "像便签上的答案：题目没改就直接抄便签。",
      deepDive: "dirty 为真时不再重复 trigger，避免同一轮中多次通知下游。",
    },
    {
      matchKeywords: ["shapeflags", "shapeflag", "形状"],
      professional: "ShapeFlags 以位表示节点与子节点类型，createVNode 用按位或组合，渲染器用按位与判断。",
      plainExplanation: "几个开关组合在一起，说明节点是什么、孩子是什么。",
      metaphor: "像快递单上的勾选框：易碎、加急可以同时勾上。",
      deepDive: "位运算让分派判断只需一次整数运算，比比较字符串快得多。",
    },
    {
      matchKeywords: ["patch", "diff", "key", "lastindex"],
      professional: "patchKeyedChildren 按 key 建立旧节点索引，复用匹配节点，并以 lastIndex 判断是否需要移动。",
      plainExplanation: "按名字对上新旧节点，站对位置的不动，站错的才挪。",
      metaphor: "像重新排座位：只请坐错位置的人起身。",
      deepDive: "旧索引保持递增的节点构成无需移动的序列；更优的做法是求最长递增子序列。",
    },
  ],
  fallbackExplain: (quotePreview) => ({
    professional: `这段内容（“${quotePreview}”）属于示范样书的讲解，可结合章节中的源码标注对照阅读。`,
    plainExplanation: "这是样书里的一段说明，点击旁边的源码标注可以看到对应代码。",
    metaphor: "像地图上的一个地标：顺着标注就能走到代码里的具体位置。",
    deepDive: "配置 AI 模型后，可以对自己的项目获得逐段的深度解读。",
  }),
};
