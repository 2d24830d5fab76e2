import type { SampleTexts } from "../sampleTypes";

const R = "packages/reactivity/src/reactive.ts";
const V = "packages/runtime-core/src/vnode.ts";
const X = "packages/runtime-core/src/renderer.ts";

export const koKRTexts: SampleTexts = {
  language: "ko-KR",
  bookTitle: "Vue 3 코어 정독: 반응성, 가상 노드, 렌더러",
  summary:
    "공식 샘플 도서: 세 개의 장으로 미니어처 Vue 3 코어(Proxy 기반 반응성, 셰이프 플래그가 있는 가상 노드, key 기반 diff 렌더러)를 읽어 봅니다. 모든 결론에 소스 줄 번호가 달려 있어 API 키 없이도 읽고, 검색하고, 코드로 이동할 수 있습니다.",
  sectionTitle: "공식 샘플 도서",
  topic: "아키텍처 전경 정독",
  chapters: [
    {
      title: "반응성 시스템: Proxy와 의존성 맵",
      summary: "track과 trigger가 WeakMap → Map → Set 세 단계 맵으로 데이터와 이펙트를 잇는 방법.",
      content: `# 제 1 장 반응성 시스템: Proxy와 의존성 맵

반응성 시스템이 답하는 질문은 하나입니다. **데이터가 바뀌면 무엇을 다시 실행해야 하는가?** 이 미니 구현은 대상 객체 → 속성 키 → 이펙트 집합의 세 단계로 답을 기억합니다 [FACT:${R}:7-8].

## 읽을 때 의존성 수집

\`reactive\`는 일반 객체를 Proxy로 감싸고, \`get\` 트랩이 값을 돌려주기 전에 \`track\`을 호출합니다 [FACT:${R}:87-107]. \`track\`은 실행 중인 이펙트를 \`target[key]\`의 집합에 등록하고, 나중에 정리할 수 있도록 그 집합을 이펙트에도 기록합니다 [FACT:${R}:15-33].

## 쓸 때 업데이트 발생

\`set\` 트랩은 값이 실제로 바뀐 경우에만 \`trigger\`를 호출합니다. \`trigger\`는 의존성 집합을 복사한 뒤 이펙트를 실행하므로, 실행 도중 집합이 바뀌어 무한 루프에 빠지지 않습니다 [FACT:${R}:35-51].

\`\`\`mermaid
flowchart LR
  A[state.count 읽기] --> B[track이 등록]
  C[state.count 쓰기] --> D[trigger가 검색]
  D --> E[effect 재실행]
  E --> A
\`\`\`

## 이펙트와 정리

\`effect\`는 매 실행 전에 \`cleanup\`을 호출하고 실행 중에 의존성을 새로 수집합니다. 그래서 분기가 바뀌어 더 이상 읽지 않는 데이터는 이펙트를 다시 발생시키지 않습니다 [FACT:${R}:53-59] [FACT:${R}:61-78]. \`computed\`는 이펙트를 지연 실행으로 만들고 스케줄러를 붙여, 의존성이 바뀌면 더티 표시만 하고 다음에 읽을 때 다시 계산합니다 [FACT:${R}:126-154].
`,
    },
    {
      title: "가상 노드: 비트 플래그로 화면 기술하기",
      summary: "VNode 구조, ShapeFlags 비트 연산, 노드 재사용에서 key의 역할.",
      content: `# 제 2 장 가상 노드: 비트 플래그로 화면 기술하기

가상 노드는 화면을 기술하는 일반 객체입니다. 타입, 속성, 자식, key, 그리고 마운트 후 실제 DOM을 가리키는 \`el\`을 가집니다 [FACT:${V}:15-24].

## 셰이프 플래그

\`ShapeFlags\`는 "요소인가 텍스트인가", "자식이 텍스트인가 배열인가"를 각각 한 비트로 나타냅니다 [FACT:${V}:3-9]. \`createVNode\`가 \`type\`과 \`children\`으로 비트를 조합하므로 렌더러는 비트 AND 한 번으로 처리를 나눌 수 있습니다 [FACT:${V}:26-36].

\`\`\`mermaid
flowchart TD
  T{type이 문자열?} -->|예| E[ELEMENT]
  T -->|아니오| X[TEXT]
  C{children} -->|문자열| TC[TEXT_CHILDREN]
  C -->|배열| AC[ARRAY_CHILDREN]
\`\`\`

## key가 재사용을 결정한다

\`isSameVNodeType\`은 타입과 key가 모두 같을 때만 노드를 제자리에서 패치하고, 그렇지 않으면 이전 노드를 언마운트하고 새 노드를 마운트합니다 [FACT:${V}:38-41]. 목록에 안정적인 key가 필요한 이유입니다.
`,
    },
    {
      title: "렌더러: patch와 key 기반 diff",
      summary: "patch의 세 갈래, 요소의 마운트와 패치, key 기반 diff가 DOM 이동을 줄이는 방법.",
      content: `# 제 3 장 렌더러: patch와 key 기반 diff

렌더러는 주입된 플랫폼 연산을 통해 동작하며 그 자체로는 브라우저에 의존하지 않습니다 [FACT:${X}:5-12].

## patch의 세 가지 경우

이전 노드가 없으면 마운트하고, 타입이 다르면 언마운트 후 마운트하며, 그 밖에는 항목별로 패치합니다 [FACT:${X}:17-28]. 마운트는 요소를 만들고 셰이프 플래그에 따라 텍스트 또는 배열 자식을 처리한 뒤 컨테이너에 삽입합니다 [FACT:${X}:30-39].

## key 기반 diff

\`patchKeyedChildren\`은 이전 자식을 key로 색인한 뒤 새 목록을 순회합니다. 짝이 없으면 마운트하고, 있으면 패치한 뒤 \`lastIndex\`로 이동이 필요한지 판단합니다. 이전 위치가 계속 증가하는 노드는 그대로 둡니다 [FACT:${X}:66-82].

\`\`\`mermaid
sequenceDiagram
  participant S as 상태
  participant E as effect
  participant R as render
  participant P as patch
  S->>E: trigger
  E->>R: 재실행
  R->>P: 이전/새 VNode
  P->>P: key 기반 diff
\`\`\`

## 반응성 시스템과의 만남

\`mount\`는 render를 effect로 감쌉니다. 상태가 바뀌면 effect가 발생하고, render가 새 VNode 트리를 만들어 이전 결과와 patch합니다 [FACT:${X}:88-96]. 이 몇 줄이 제 1 장과 이 장을 하나의 업데이트 루프로 잇습니다.
`,
    },
  ],
  glossary: [
    {
      term: "의존성 맵",
      definition: "각 객체의 각 속성을 어떤 이펙트가 읽었는지 기록하는 WeakMap → Map → Set 구조.",
      plainExplanation: "누가 어떤 데이터를 봤는지 적어 두는 장부. 데이터가 바뀌면 그 사람에게 알린다.",
    },
    {
      term: "이펙트(effect)",
      definition: "반응형 데이터를 읽는 함수. 읽기가 추적되며 데이터가 바뀌면 다시 실행된다.",
      plainExplanation: "사용한 데이터가 바뀔 때마다 스스로 다시 실행되는 코드.",
    },
    {
      term: "셰이프 플래그",
      definition: "가상 노드와 자식의 종류를 나타내는 비트 플래그. 비트 연산으로 조합하고 판별한다.",
      plainExplanation: "노드에 달린 몇 개의 스위치로 그것이 무엇인지 한눈에 알 수 있다.",
    },
    {
      term: "key 기반 diff",
      definition: "이전과 새 자식을 key로 짝지어 재사용하고, 순서가 바뀐 노드만 옮기는 비교 방법.",
      plainExplanation: "이름표로 사람을 알아보고, 자리를 잘못 앉은 사람만 옮긴다.",
    },
  ],
  map: {
    oneLiner: "학습용 미니 Vue 3 코어: 반응성이 가상 노드를 움직이고 렌더러가 필요한 만큼만 DOM을 패치한다.",
    problemSolved: "DOM 조작을 최소화하면서 화면이 데이터를 자동으로 따라가게 한다.",
    mapSummary: "세 파일이 두 계층을 이룹니다. 반응성 계층은 데이터 읽기와 쓰기를 추적하고, 런타임 계층은 화면을 기술하고 변경을 DOM에 반영합니다.",
    layers: [
      { name: "반응성 계층", description: "Proxy가 읽기와 쓰기를 가로채고 의존성 맵이 데이터와 이펙트를 잇는다." },
      { name: "런타임 계층", description: "가상 노드가 화면을 기술하고 렌더러가 실제 DOM을 마운트하고 패치한다." },
    ],
    modules: [
      {
        title: "반응성 코어",
        summary: "reactive, ref, computed, effect의 최소 구현.",
        coreFocus: "track과 trigger가 의존성 맵을 유지하는 방법.",
        whyExists: "이것이 없으면 화면은 데이터가 언제 바뀌는지 알 수 없다.",
        keyTakeaway: "읽을 때 수집하고, 쓸 때 발생시킨다.",
      },
      {
        title: "가상 노드",
        summary: "VNode 구조와 ShapeFlags 비트.",
        coreFocus: "createVNode가 셰이프 플래그를 계산하는 방법.",
        whyExists: "값싼 일반 객체로 화면을 기술해 비교하기 쉽게 한다.",
        keyTakeaway: "타입과 key가 같은 노드만 재사용된다.",
      },
      {
        title: "렌더러",
        summary: "patch, 마운트, key 기반 자식 diff.",
        coreFocus: "patchKeyedChildren의 이동 판단.",
        whyExists: "가상 노드의 변화를 최소한의 DOM 연산으로 바꾼다.",
        keyTakeaway: "effect가 render를 감싸 업데이트 루프를 닫는다.",
      },
    ],
    steps: [
      {
        title: "의존성 맵부터 읽기",
        reason: "프레임워크의 모든 업데이트는 여기서 시작된다.",
        whyFirst: "track과 trigger를 모르면 렌더링이 왜 저절로 일어나는지 알 수 없다.",
        afterReading: "속성 쓰기 한 번이 다시 실행할 함수를 어떻게 찾는지 설명할 수 있다.",
        goals: ["WeakMap → Map → Set 구조 이해하기", "track과 trigger의 시점 구분하기"],
        nextPreview: "다음은 화면이 일반 객체로 어떻게 기술되는지 본다.",
      },
      {
        title: "가상 노드 알아보기",
        reason: "렌더러가 다루는 것은 VNode뿐이다.",
        whyFirst: "셰이프 플래그가 렌더러의 분기를 결정한다.",
        afterReading: "children으로부터 노드의 shapeFlag를 추론할 수 있다.",
        goals: ["ShapeFlags 비트 연산 읽기", "key의 의미 이해하기"],
        nextPreview: "마지막으로 렌더러가 두 VNode 트리를 비교하는 방법을 본다.",
      },
      {
        title: "한 번의 업데이트 따라가기",
        reason: "앞의 두 단계를 하나의 루프로 잇는다.",
        whyFirst: "성능 최적화가 가장 집중된 곳이다.",
        afterReading: "key 기반 diff가 일부 노드만 옮기는 이유를 설명할 수 있다.",
        goals: ["patch의 세 갈래 읽기", "lastIndex 이동 판단 이해하기"],
        nextPreview: "제 1 장으로 돌아가 지연 계산되는 computed와 비교해 보자.",
      },
    ],
    keyFunctionSignificance: [
      "의존성 수집의 입구. 반응형 속성을 읽을 때마다 여기를 거친다.",
      "타입과 자식으로 셰이프 플래그를 계산하며, 렌더러 분기의 근거가 된다.",
      "key 기반 자식 비교. 어떤 DOM 노드를 옮길지 결정한다.",
    ],
    dataFlow: { state: "반응형 상태", track: "track 수집", trigger: "trigger 발생", render: "render가 VNode 생성", patch: "patch 비교", dom: "실제 DOM" },
  },
  explainRules: [
    {
      matchKeywords: ["track", "의존성", "targetmap"],
      professional: "track은 속성을 읽을 때 activeEffect를 targetMap[target][key]의 Set에 넣고, cleanup을 위해 effect.deps에도 기록한다.",
      plainExplanation: "이 데이터를 읽은 사람의 이름을 장부에 적는다.",
      metaphor: "도서관 대출 기록처럼, 책이 개정되면 빌려 간 사람 모두에게 알린다.",
      deepDive: "역방향 기록 덕분에 매 실행이 깨끗한 상태에서 시작되어, 분기가 바뀐 뒤 낡은 구독이 남지 않는다.",
    },
    {
      matchKeywords: ["trigger", "scheduler", "발생"],
      professional: "trigger는 의존성 Set을 복사해 각 이펙트를 실행하고, 스케줄러가 있는 이펙트는 스케줄러에 넘긴다.",
      plainExplanation: "데이터가 바뀌면 등록된 함수들이 다시 실행된다.",
      metaphor: "비상 연락망처럼, 명단을 먼저 복사한 뒤 차례로 전화한다.",
      deepDive: "먼저 복사해야 실행 중의 cleanup과 재수집이 순회 중인 Set을 바꿔 무한 루프가 되는 것을 막는다.",
    },
    {
      matchKeywords: ["effect", "이펙트", "activeeffect"],
      professional: "effect는 사용자 함수를 감싼다: 먼저 cleanup, 그다음 activeEffect를 설정해 스택에 넣고, 끝나면 꺼내 바깥 것을 복원한다.",
      plainExplanation: "저절로 다시 실행되는 코드 조각.",
      metaphor: "정기 구독처럼, 관심 있는 내용이 바뀔 때마다 새 호가 도착한다.",
      deepDive: "effectStack 덕분에 중첩된 effect(컴포넌트 안의 컴포넌트)가 끝난 뒤에도 activeEffect가 바깥을 다시 가리킨다.",
    },
    {
      matchKeywords: ["computed", "dirty", "지연"],
      professional: "computed는 지연 effect로 계산해 캐시하고, 의존성이 바뀌면 스케줄러가 dirty만 표시하고 읽는 쪽에 알린다.",
      plainExplanation: "한 번 계산한 답을 입력이 바뀔 때까지 재사용한다.",
      metaphor: "포스트잇에 적어 둔 답처럼, 문제가 같으면 그대로 옮겨 적으면 된다.",
      deepDive: "dirty인 동안은 다시 발생시키지 않으므로 하류에는 한 번만 알린다.",
    },
    {
      matchKeywords: ["shapeflags", "shapeflag", "셰이프"],
      professional: "ShapeFlags는 노드와 자식의 종류를 비트로 나타내며, createVNode가 OR로 조합하고 렌더러가 AND로 판별한다.",
      plainExplanation: "몇 개의 스위치 조합으로 노드와 자식이 무엇인지 나타낸다.",
      metaphor: "택배 송장의 체크란처럼, '파손 주의'와 '빠른 배송'을 동시에 표시할 수 있다.",
      deepDive: "비트 분기는 정수 연산 한 번이면 되어 문자열 비교보다 훨씬 빠르다.",
    },
    {
      matchKeywords: ["patch", "diff", "key", "lastindex"],
      professional: "patchKeyedChildren은 이전 자식을 key로 색인하고, 일치하는 것을 재사용하며, lastIndex로 이동 여부를 정한다.",
      plainExplanation: "이름으로 이전과 새 노드를 짝짓고, 제자리에 있는 것은 옮기지 않는다.",
      metaphor: "자리 재배치처럼, 잘못 앉은 사람만 일어난다.",
      deepDive: "이전 인덱스가 계속 증가하는 노드는 이동이 필요 없다. 최적 버전은 최장 증가 부분 수열을 쓴다.",
    },
  ],
  fallbackExplain: (quotePreview) => ({
    professional: `이 부분("${quotePreview}")은 샘플 도서 해설의 일부입니다. 장 안의 소스 인용과 함께 읽어 보세요.`,
    plainExplanation: "샘플 도서의 설명입니다. 근처의 소스 인용을 누르면 해당 코드를 볼 수 있습니다.",
    metaphor: "지도 위의 이정표처럼, 인용을 따라가면 코드의 정확한 위치에 닿는다.",
    deepDive: "AI 모델을 설정하면 내 프로젝트에 대해 단락별 심층 해설을 받을 수 있습니다.",
  }),
};
