import type { SampleTexts } from "../sampleTypes";

const R = "packages/reactivity/src/reactive.ts";
const V = "packages/runtime-core/src/vnode.ts";
const X = "packages/runtime-core/src/renderer.ts";

export const jaJPTexts: SampleTexts = {
  language: "ja-JP",
  bookTitle: "Vue 3 コア精読：リアクティビティ・仮想ノード・レンダラー",
  summary:
    "公式サンプルブック：ミニチュア版 Vue 3 コア（Proxy によるリアクティビティ、シェイプフラグ付き仮想ノード、key 付き diff のレンダラー）を三章で読み解きます。すべての結論にソース行番号が付いており、API キーを設定しなくても閲覧・検索・コードへのジャンプができます。",
  sectionTitle: "公式サンプルブック",
  topic: "アーキテクチャ全景精読",
  chapters: [
    {
      title: "リアクティビティ：Proxy と依存関係マップ",
      summary: "track と trigger が WeakMap → Map → Set の三層マップでデータと副作用を結ぶ仕組み。",
      content: `# 第 1 章 リアクティビティ：Proxy と依存関係マップ

リアクティビティが答える問いはひとつ：**データが変わったら、何を再実行すべきか？** このミニ実装は、対象オブジェクト → プロパティ名 → 副作用の集合という三層で答えを覚えています [FACT:${R}:7-8]。

## 読み取り時に依存を収集する

\`reactive\` は普通のオブジェクトを Proxy で包み、\`get\` トラップが値を返す前に \`track\` を呼びます [FACT:${R}:87-107]。\`track\` は実行中の副作用を \`target[key]\` の集合に登録し、後で片付けられるよう逆方向にも記録します [FACT:${R}:15-33]。

## 書き込み時に更新を発火する

\`set\` トラップは値が本当に変わったときだけ \`trigger\` を呼びます。\`trigger\` は依存集合をコピーしてから副作用を順に実行するので、実行中に集合が変わって無限ループに陥ることはありません [FACT:${R}:35-51]。

\`\`\`mermaid
flowchart LR
  A[state.count を読む] --> B[track が登録]
  C[state.count に書く] --> D[trigger が検索]
  D --> E[effect を再実行]
  E --> A
\`\`\`

## 副作用と後片付け

\`effect\` は毎回の実行前に \`cleanup\` を呼び、実行中に依存を集め直します。そのため分岐が切り替わって読まなくなったデータは、もう副作用を発火しません [FACT:${R}:53-59] [FACT:${R}:61-78]。\`computed\` は副作用を遅延実行にしてスケジューラーを付け、依存が変わっても「ダーティ」の印を付けるだけで、次に読まれたときに再計算します [FACT:${R}:126-154]。
`,
    },
    {
      title: "仮想ノード：ビットフラグで画面を記述する",
      summary: "VNode の構造、ShapeFlags のビット演算、ノード再利用における key の役割。",
      content: `# 第 2 章 仮想ノード：ビットフラグで画面を記述する

仮想ノードは画面を記述する普通のオブジェクトです。種類、プロパティ、子ノード、key、そしてマウント後に実 DOM を指す \`el\` を持ちます [FACT:${V}:15-24]。

## シェイプフラグ

\`ShapeFlags\` は「要素かテキストか」「子がテキストか配列か」をそれぞれ 1 ビットで表します [FACT:${V}:3-9]。\`createVNode\` は \`type\` と \`children\` からビットを組み合わせるので、レンダラーは一回のビット AND で処理を振り分けられます [FACT:${V}:26-36]。

\`\`\`mermaid
flowchart TD
  T{type は文字列?} -->|はい| E[ELEMENT]
  T -->|いいえ| X[TEXT]
  C{children} -->|文字列| TC[TEXT_CHILDREN]
  C -->|配列| AC[ARRAY_CHILDREN]
\`\`\`

## key が再利用を決める

\`isSameVNodeType\` は種類と key の両方が同じときだけノードをその場でパッチし、そうでなければ古いノードをアンマウントして新しいノードをマウントします [FACT:${V}:38-41]。リストに安定した key が必要なのはこのためです。
`,
    },
    {
      title: "レンダラー：patch と key 付き diff",
      summary: "patch の三つの分岐、要素のマウントとパッチ、key 付き diff が DOM の移動を減らす仕組み。",
      content: `# 第 3 章 レンダラー：patch と key 付き diff

レンダラーは注入されたプラットフォーム操作を通じて動き、それ自体はブラウザに依存しません [FACT:${X}:5-12]。

## patch の三つのケース

古いノードがなければマウント、種類が違えばアンマウントしてからマウント、それ以外は項目ごとにパッチします [FACT:${X}:17-28]。マウントでは要素を作り、シェイプフラグに従ってテキストまたは配列の子を処理し、最後にコンテナへ挿入します [FACT:${X}:30-39]。

## key 付き diff

\`patchKeyedChildren\` は古い子を key で索引化してから新しいリストをたどります。対応する古いノードがなければマウントし、あればパッチして \`lastIndex\` で移動が必要かを判断します。古い位置が増加し続けるノードは動かしません [FACT:${X}:66-82]。

\`\`\`mermaid
sequenceDiagram
  participant S as 状態
  participant E as effect
  participant R as render
  participant P as patch
  S->>E: trigger
  E->>R: 再実行
  R->>P: 新旧 VNode
  P->>P: key 付き diff
\`\`\`

## リアクティビティとの合流

\`mount\` は render を effect で包みます。状態が変わると effect が発火し、render が新しい VNode ツリーを作り、前回の結果と patch します [FACT:${X}:88-96]。この数行で第 1 章と本章がひとつの更新ループになります。
`,
    },
  ],
  glossary: [
    {
      term: "依存関係マップ",
      definition: "各オブジェクトの各プロパティをどの副作用が読んだかを記録する WeakMap → Map → Set の構造。",
      plainExplanation: "誰がどのデータを見たかの台帳。データが変わればその人に知らせる。",
    },
    {
      term: "副作用（effect）",
      definition: "リアクティブなデータを読む関数。読み取りが追跡され、データが変わると再実行される。",
      plainExplanation: "使ったデータが変わるたびに自分で走り直すコード。",
    },
    {
      term: "シェイプフラグ",
      definition: "仮想ノードとその子の種類を表すビットフラグ。ビット演算で組み合わせ・判定する。",
      plainExplanation: "ノードに付いた数個のスイッチで、それが何かが一目でわかる。",
    },
    {
      term: "key 付き diff",
      definition: "新旧の子を key で対応付け、一致したものを再利用し、順序が変わったノードだけを動かす比較法。",
      plainExplanation: "名札で人を見分け、席を間違えた人だけが移動する。",
    },
  ],
  map: {
    oneLiner: "学習用のミニ Vue 3 コア：リアクティビティが仮想ノードを動かし、レンダラーが必要な分だけ DOM をパッチする。",
    problemSolved: "DOM 操作を最小限に抑えつつ、画面をデータに自動で追従させる。",
    mapSummary: "三つのファイルが二つの層を成します。リアクティビティ層がデータの読み書きを追跡し、ランタイム層が画面を記述して変更を DOM に反映します。",
    layers: [
      { name: "リアクティビティ層", description: "Proxy が読み書きを捕捉し、依存関係マップがデータと副作用を結ぶ。" },
      { name: "ランタイム層", description: "仮想ノードが画面を記述し、レンダラーが実 DOM をマウント・パッチする。" },
    ],
    modules: [
      {
        title: "リアクティビティコア",
        summary: "reactive・ref・computed・effect の最小実装。",
        coreFocus: "track と trigger による依存関係マップの維持。",
        whyExists: "これがなければ画面はデータの変化を知ることができない。",
        keyTakeaway: "読むときに収集し、書くときに発火する。",
      },
      {
        title: "仮想ノード",
        summary: "VNode の構造と ShapeFlags のビット。",
        coreFocus: "createVNode がシェイプフラグを計算する方法。",
        whyExists: "安価な普通のオブジェクトで画面を記述し、比較しやすくする。",
        keyTakeaway: "種類と key が同じノードだけが再利用される。",
      },
      {
        title: "レンダラー",
        summary: "patch、マウント、key 付きの子ノード diff。",
        coreFocus: "patchKeyedChildren の移動判定。",
        whyExists: "仮想ノードの変化を最小の DOM 操作に変える。",
        keyTakeaway: "effect が render を包み、更新ループを閉じる。",
      },
    ],
    steps: [
      {
        title: "依存関係マップから読む",
        reason: "フレームワークの更新はすべてここから始まる。",
        whyFirst: "track と trigger を知らないと、描画が自動で起きる理由がわからない。",
        afterReading: "プロパティへの一回の書き込みが再実行する関数をどう見つけるか説明できる。",
        goals: ["WeakMap → Map → Set の構造を理解する", "track と trigger のタイミングを区別する"],
        nextPreview: "次は画面が普通のオブジェクトとしてどう記述されるかを見る。",
      },
      {
        title: "仮想ノードを知る",
        reason: "レンダラーが扱うのは VNode だけ。",
        whyFirst: "シェイプフラグがレンダラーの分岐を決める。",
        afterReading: "children からノードの shapeFlag を導ける。",
        goals: ["ShapeFlags のビット演算を読む", "key の意味を理解する"],
        nextPreview: "最後にレンダラーが二つの VNode ツリーを比較する方法を見る。",
      },
      {
        title: "一回の更新を追う",
        reason: "前の二つのステップをひとつのループにつなぐ。",
        whyFirst: "性能上の工夫が最も集中している場所。",
        afterReading: "key 付き diff が一部のノードだけを動かす理由を説明できる。",
        goals: ["patch の三つの分岐を読む", "lastIndex による移動判定を理解する"],
        nextPreview: "第 1 章に戻り、遅延評価の computed と見比べよう。",
      },
    ],
    keyFunctionSignificance: [
      "依存収集の入口。リアクティブなプロパティの読み取りはすべてここを通る。",
      "種類と子からシェイプフラグを計算し、レンダラーの振り分けの根拠になる。",
      "key 付きの子ノード比較。どの DOM ノードを動かすかを決める。",
    ],
    dataFlow: { state: "リアクティブな状態", track: "track が収集", trigger: "trigger が発火", render: "render が VNode を生成", patch: "patch が比較", dom: "実 DOM" },
  },
  explainRules: [
    {
      matchKeywords: ["track", "依存", "targetmap"],
      professional: "track はプロパティ読み取り時に activeEffect を targetMap[target][key] の Set に加え、cleanup 用に effect.deps にも記録する。",
      plainExplanation: "このデータを読んだ人の名前を台帳に書き込む。",
      metaphor: "図書館の貸出記録のように、本が改訂されたら借りた人全員に知らせる。",
      deepDive: "逆方向の記録により毎回まっさらな状態から実行でき、分岐切り替え後に古い購読が残らない。",
    },
    {
      matchKeywords: ["trigger", "発火", "scheduler"],
      professional: "trigger は依存 Set をコピーして各副作用を実行し、スケジューラー付きのものはスケジューラーに渡す。",
      plainExplanation: "データが変わると、登録された関数がもう一度走る。",
      metaphor: "連絡網のように、まず名簿をコピーしてから順に電話をかける。",
      deepDive: "先にコピーすることで、実行中の cleanup と再収集が走査中の Set を変えて無限ループになるのを防ぐ。",
    },
    {
      matchKeywords: ["effect", "副作用", "activeeffect"],
      professional: "effect は利用者の関数を包む：まず cleanup、次に activeEffect を設定してスタックに積み、終わったら外側に戻す。",
      plainExplanation: "自動で再実行されるコード片。",
      metaphor: "定期購読のように、関心のある内容が変わるたびに新しい号が届く。",
      deepDive: "effectStack により、入れ子の effect（コンポーネントの中のコンポーネント）が終わった後も activeEffect が外側を指し直す。",
    },
    {
      matchKeywords: ["computed", "dirty", "遅延"],
      professional: "computed は遅延 effect で評価してキャッシュし、依存が変わるとスケジューラーが dirty を立てて読み手に知らせるだけ。",
      plainExplanation: "一度計算した答えを、入力が変わるまで使い回す。",
      metaphor: "付箋に書いた答えのように、問題が同じなら付箋を写せばよい。",
      deepDive: "dirty の間は再び発火しないので、下流への通知は一巡につき一回で済む。",
    },
    {
      matchKeywords: ["shapeflags", "shapeflag", "シェイプ"],
      professional: "ShapeFlags はノードと子の種類をビットで表し、createVNode が OR で組み合わせ、レンダラーが AND で判定する。",
      plainExplanation: "いくつかのスイッチの組み合わせで、ノードと子が何かを表す。",
      metaphor: "宅配伝票のチェック欄のように、「割れ物」と「速達」を同時に付けられる。",
      deepDive: "ビットによる振り分けは整数演算一回で済み、文字列比較よりずっと速い。",
    },
    {
      matchKeywords: ["patch", "diff", "key", "lastindex"],
      professional: "patchKeyedChildren は古い子を key で索引化し、一致したものを再利用し、lastIndex で移動の要否を決める。",
      plainExplanation: "名前で新旧のノードを対応させ、正しい位置にあるものは動かさない。",
      metaphor: "席替えのように、間違った席に座っている人だけが立ち上がる。",
      deepDive: "古い添字が増加し続けるノードは移動不要。最適版は最長増加部分列を使う。",
    },
  ],
  fallbackExplain: (quotePreview) => ({
    professional: `この箇所（「${quotePreview}」）はサンプルブックの解説の一部です。章内のソース引用と照らし合わせて読んでください。`,
    plainExplanation: "サンプルブックの説明です。近くのソース引用をクリックすると該当コードが見られます。",
    metaphor: "地図上の目印のように、引用をたどればコードの正確な場所に着く。",
    deepDive: "AI モデルを設定すると、自分のプロジェクトについて段落ごとの詳しい解説が得られます。",
  }),
};
