import type { SampleTexts } from "../sampleTypes";

const R = "packages/reactivity/src/reactive.ts";
const V = "packages/runtime-core/src/vnode.ts";
const X = "packages/runtime-core/src/renderer.ts";

export const zhTWTexts: SampleTexts = {
  language: "zh-TW",
  bookTitle: "Vue 3 核心原理精讀：響應式、虛擬節點與渲染器",
  summary:
    "官方示範樣書：用三章讀懂一個微型 Vue 3 核心——Proxy 響應式、帶形狀標記的虛擬節點和帶 key 的 diff 渲染器。每個結論都標註了原始碼行號，無需配置 API Key 即可閱讀、搜尋和跳轉原始碼。",
  sectionTitle: "官方示範樣書",
  topic: "架構全景精讀",
  chapters: [
    {
      title: "響應式系統：Proxy 與依賴表",
      summary: "track 與 trigger 如何透過 WeakMap → Map → Set 三層依賴表把資料和副作用連起來。",
      content: `# 第 1 章 響應式系統：Proxy 與依賴表

響應式系統回答一個問題：**資料變了，誰需要重新執行？** 這個微型實現用三層結構記住答案：目標物件 → 屬性名 → 副作用集合 [FACT:${R}:7-8]。

## 讀取時收集依賴

\`reactive\` 用 Proxy 包裝普通物件，\`get\` 攔截器在返回值之前呼叫 \`track\` [FACT:${R}:87-107]。\`track\` 把當前正在執行的副作用登記到 \`target[key]\` 的集合裡，並反向記錄這個集合，方便之後清理 [FACT:${R}:15-33]。

## 寫入時觸發更新

\`set\` 攔截器只在值真正變化時呼叫 \`trigger\`；\`trigger\` 先複製一份依賴集合再逐個執行，避免執行過程中集合被修改而陷入死迴圈 [FACT:${R}:35-51]。

\`\`\`mermaid
flowchart LR
  A[讀取 state.count] --> B[track 登記依賴]
  C[寫入 state.count] --> D[trigger 查詢依賴]
  D --> E[重新執行 effect]
  E --> A
\`\`\`

## 副作用與清理

\`effect\` 每次執行前都會先 \`cleanup\`，執行期間重新收集依賴，所以分支切換後不再讀取的資料不會繼續觸發它 [FACT:${R}:53-59] [FACT:${R}:61-78]。\`computed\` 則把 effect 設為惰性並配上排程器：依賴變化時只標記為髒，下次讀取才重新計算 [FACT:${R}:126-154]。
`,
    },
    {
      title: "虛擬節點：用位標記描述介面",
      summary: "VNode 的結構、ShapeFlags 位運算以及 key 在節點複用中的作用。",
      content: `# 第 2 章 虛擬節點：用位標記描述介面

虛擬節點是描述介面的普通物件：型別、屬性、子節點、key，以及掛載後指向真實 DOM 的 \`el\` [FACT:${V}:15-24]。

## 形狀標記

\`ShapeFlags\` 用二進位制位表示“這是元素還是文字”“子節點是文字還是陣列” [FACT:${V}:3-9]。\`createVNode\` 根據 \`type\` 和 \`children\` 把這些位組合起來，之後渲染器只需一次按位與就能分派處理邏輯 [FACT:${V}:26-36]。

\`\`\`mermaid
flowchart TD
  T{type 是字串?} -->|是| E[ELEMENT]
  T -->|否| X[TEXT]
  C{children} -->|字串| TC[TEXT_CHILDREN]
  C -->|陣列| AC[ARRAY_CHILDREN]
\`\`\`

## key 決定能否複用

\`isSameVNodeType\` 要求型別與 key 同時相同，節點才能原地修補；否則渲染器會解除安裝舊節點、掛載新節點 [FACT:${V}:38-41]。這就是列表渲染必須提供穩定 key 的原因。
`,
    },
    {
      title: "渲染器：patch 與帶 key 的 diff",
      summary: "patch 的三種分支、元素的掛載與修補，以及帶 key 的子節點 diff 如何減少 DOM 移動。",
      content: `# 第 3 章 渲染器：patch 與帶 key 的 diff

渲染器透過注入的平臺操作工作，本身不依賴瀏覽器 [FACT:${X}:5-12]。

## patch 的三種情況

舊節點為空時掛載；型別不同時先解除安裝再掛載；否則進入逐項修補 [FACT:${X}:17-28]。掛載時先建立元素，再按形狀標記處理文字或陣列子節點，最後插入容器 [FACT:${X}:30-39]。

## 帶 key 的 diff

\`patchKeyedChildren\` 先按 key 建立舊節點索引，然後遍歷新列表：找不到舊節點就掛載；找到就修補，並用 \`lastIndex\` 判斷它是否需要移動——舊位置保持遞增的節點原地不動 [FACT:${X}:66-82]。

\`\`\`mermaid
sequenceDiagram
  participant S as 狀態
  participant E as effect
  participant R as render
  participant P as patch
  S->>E: trigger
  E->>R: 重新執行
  R->>P: 新舊 VNode
  P->>P: 帶 key 的 diff
\`\`\`

## 與響應式系統會合

\`mount\` 把 render 包進一個 effect：狀態變化觸發 effect，render 產出新的 VNode 樹，再與上一次的結果 patch [FACT:${X}:88-96]。這一行把第 1 章和本章連成了完整的更新閉環。
`,
    },
  ],
  glossary: [
    {
      term: "依賴表",
      definition: "WeakMap → Map → Set 三層結構，記錄每個物件的每個屬性被哪些副作用讀取。",
      plainExplanation: "一本登記簿：誰看過這條資料，資料一變就通知誰。",
    },
    {
      term: "副作用（effect）",
      definition: "會讀取響應式資料的函式；執行期間的讀取被追蹤，資料變化時重新執行。",
      plainExplanation: "一段“資料變了就再跑一次”的程式碼。",
    },
    {
      term: "形狀標記（ShapeFlags）",
      definition: "用二進位制位表示虛擬節點及其子節點型別的標記，可按位組合與判斷。",
      plainExplanation: "貼在節點上的幾枚開關，一眼就能看出它是什麼。",
    },
    {
      term: "帶 key 的 diff",
      definition: "按 key 匹配新舊子節點，儘量複用並只移動順序被打亂的節點的對比演算法。",
      plainExplanation: "按名牌認人，站對位置的人不動，站錯的才挪。",
    },
  ],
  map: {
    oneLiner: "一個用於學習的微型 Vue 3 核心：響應式驅動虛擬節點，渲染器按需修補 DOM。",
    problemSolved: "讓介面隨資料自動更新，同時把 DOM 操作降到最少。",
    mapSummary: "三個檔案組成兩層：響應式層負責追蹤資料讀寫，執行時層負責描述介面並把變化修補到 DOM 上。",
    layers: [
      { name: "響應式層", description: "Proxy 攔截讀寫，依賴表連線資料與副作用。" },
      { name: "執行時層", description: "虛擬節點描述介面，渲染器掛載並修補真實 DOM。" },
    ],
    modules: [
      {
        title: "響應式核心",
        summary: "reactive、ref、computed 與 effect 的最小實現。",
        coreFocus: "track 與 trigger 如何維護依賴表。",
        whyExists: "沒有它，介面無法知道資料何時變化。",
        keyTakeaway: "讀取時收集依賴，寫入時觸發更新。",
      },
      {
        title: "虛擬節點",
        summary: "VNode 結構與 ShapeFlags 位標記。",
        coreFocus: "createVNode 如何計算形狀標記。",
        whyExists: "用廉價的普通物件描述介面，便於比較。",
        keyTakeaway: "型別和 key 相同的節點才能複用。",
      },
      {
        title: "渲染器",
        summary: "patch、掛載與帶 key 的子節點 diff。",
        coreFocus: "patchKeyedChildren 的移動判斷。",
        whyExists: "把虛擬節點的變化變成最少的 DOM 操作。",
        keyTakeaway: "effect 包住 render，形成自動更新閉環。",
      },
    ],
    steps: [
      {
        title: "從依賴表讀起",
        reason: "整個框架的更新都從這裡開始。",
        whyFirst: "不理解 track/trigger，就看不懂渲染為何會自動發生。",
        afterReading: "能說清一次屬性寫入如何找到要重新執行的函式。",
        goals: ["理解 WeakMap → Map → Set 結構", "區分 track 與 trigger 的時機"],
        nextPreview: "接下來看介面是如何被描述成普通物件的。",
      },
      {
        title: "認識虛擬節點",
        reason: "渲染器處理的都是 VNode。",
        whyFirst: "形狀標記決定了渲染器走哪條分支。",
        afterReading: "能根據 children 推算出節點的 shapeFlag。",
        goals: ["讀懂 ShapeFlags 位運算", "理解 key 的意義"],
        nextPreview: "最後看渲染器如何比較兩棵 VNode 樹。",
      },
      {
        title: "跟蹤一次更新",
        reason: "把前兩步串成完整閉環。",
        whyFirst: "這是效能最佳化最集中的地方。",
        afterReading: "能解釋帶 key 的 diff 為什麼只移動部分節點。",
        goals: ["讀懂 patch 的三種分支", "理解 lastIndex 移動判斷"],
        nextPreview: "可以回到第 1 章，對照 computed 的惰性求值。",
      },
    ],
    keyFunctionSignificance: [
      "依賴收集的入口，每次讀取響應式屬性都會經過這裡。",
      "根據型別與子節點計算形狀標記，是渲染分派的依據。",
      "帶 key 的子節點對比，決定哪些 DOM 節點需要移動。",
    ],
    dataFlow: { state: "響應式狀態", track: "track 收集", trigger: "trigger 派發", render: "render 生成 VNode", patch: "patch 對比", dom: "真實 DOM" },
  },
  explainRules: [
    {
      matchKeywords: ["track", "依賴", "targetmap"],
      professional: "track 在屬性讀取時把 activeEffect 加入 targetMap[target][key] 對應的 Set，並在 effect.deps 中反向登記，供 cleanup 斷開。",
      plainExplanation: "誰讀了這個資料，就在登記簿上記下誰的名字。",
      metaphor: "像圖書館的借閱記錄：書一更新，就按記錄通知借過的人。",
      deepDive: "反向登記讓每次重新執行前都能清空舊依賴，避免分支切換後留下“過期訂閱”。",
    },
    {
      matchKeywords: ["trigger", "觸發", "scheduler"],
      professional: "trigger 複製依賴集合後逐個執行副作用；帶 scheduler 的副作用交由排程器處理。",
      plainExplanation: "資料一變，就把登記過的函式再跑一遍。",
      metaphor: "像群發通知：先把名單影印一份，再按名單逐個打電話。",
      deepDive: "先複製是為了防止執行中 cleanup 與重新收集修改同一個 Set 造成無限迴圈。",
    },
    {
      matchKeywords: ["effect", "副作用", "activeeffect"],
      professional: "effect 包裝使用者函式：執行前 cleanup，執行時設定 activeEffect 併入棧，結束後出棧恢復外層。",
      plainExplanation: "一段會被自動重跑的程式碼。",
      metaphor: "像自動續訂：只要你關心的內容更新，就再送一份。",
      deepDive: "effectStack 保證巢狀 effect（例如元件套元件）結束後 activeEffect 指回外層。",
    },
    {
      matchKeywords: ["computed", "dirty", "惰性"],
      professional: "computed 以 lazy effect 求值並快取，依賴變化時 scheduler 只置 dirty 並通知讀取者。",
      plainExplanation: "算過一次就記住結果，依賴沒變就不重算。",
      metaphor: "像便籤上的答案：題目沒改就直接抄便籤。",
      deepDive: "dirty 為真時不再重複 trigger，避免同一輪中多次通知下游。",
    },
    {
      matchKeywords: ["shapeflags", "shapeflag", "形狀"],
      professional: "ShapeFlags 以位表示節點與子節點型別，createVNode 用按位或組合，渲染器用按位與判斷。",
      plainExplanation: "幾個開關組合在一起，說明節點是什麼、孩子是什麼。",
      metaphor: "像快遞單上的勾選框：易碎、加急可以同時勾上。",
      deepDive: "位運算讓分派判斷只需一次整數運算，比比較字串快得多。",
    },
    {
      matchKeywords: ["patch", "diff", "key", "lastindex"],
      professional: "patchKeyedChildren 按 key 建立舊節點索引，複用匹配節點，並以 lastIndex 判斷是否需要移動。",
      plainExplanation: "按名字對上新舊節點，站對位置的不動，站錯的才挪。",
      metaphor: "像重新排座位：只請坐錯位置的人起身。",
      deepDive: "舊索引保持遞增的節點構成無需移動的序列；更優的做法是求最長遞增子序列。",
    },
  ],
  fallbackExplain: (quotePreview) => ({
    professional: `這段內容（“${quotePreview}”）屬於示範樣書的講解，可結合章節中的原始碼標註對照閱讀。`,
    plainExplanation: "這是樣書裡的一段說明，點選旁邊的原始碼標註可以看到對應程式碼。",
    metaphor: "像地圖上的一個地標：順著標註就能走到程式碼裡的具體位置。",
    deepDive: "配置 AI 模型後，可以對自己的專案獲得逐段的深度解讀。",
  }),
};
