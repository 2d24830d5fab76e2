import type { SampleTexts } from "../sampleTypes";

const R = "packages/reactivity/src/reactive.ts";
const V = "packages/runtime-core/src/vnode.ts";
const X = "packages/runtime-core/src/renderer.ts";

export const enUSTexts: SampleTexts = {
  language: "en-US",
  bookTitle: "Inside the Vue 3 Core: Reactivity, Virtual Nodes and the Renderer",
  summary:
    "Official sample book: three chapters on a miniature Vue 3 core — Proxy-based reactivity, virtual nodes with shape flags and a renderer with a keyed diff. Every claim cites source lines; read, search and jump to the code without configuring an API key.",
  sectionTitle: "Official sample book",
  topic: "Architecture panorama",
  chapters: [
    {
      title: "Reactivity: Proxies and the Dependency Map",
      summary: "How track and trigger connect data and effects through a WeakMap → Map → Set dependency map.",
      content: `# Chapter 1 Reactivity: Proxies and the Dependency Map

A reactivity system answers one question: **when data changes, what has to run again?** This miniature keeps the answer in three levels: target object → property key → set of effects [FACT:${R}:7-8].

## Tracking on read

\`reactive\` wraps a plain object in a Proxy whose \`get\` trap calls \`track\` before returning the value [FACT:${R}:87-107]. \`track\` adds the running effect to the set of \`target[key]\` and records that set on the effect so it can be cleaned up later [FACT:${R}:15-33].

## Triggering on write

The \`set\` trap calls \`trigger\` only when the value really changed; \`trigger\` copies the dependency set before running the effects, so an effect that re-tracks itself cannot loop forever [FACT:${R}:35-51].

\`\`\`mermaid
flowchart LR
  A[read state.count] --> B[track records the effect]
  C[write state.count] --> D[trigger finds the effects]
  D --> E[effect runs again]
  E --> A
\`\`\`

## Effects and cleanup

Before each run \`effect\` calls \`cleanup\` and collects its dependencies afresh, so data it no longer reads after a branch switch stops triggering it [FACT:${R}:53-59] [FACT:${R}:61-78]. \`computed\` makes the effect lazy and gives it a scheduler: a change only marks it dirty, and the next read recomputes [FACT:${R}:126-154].
`,
    },
    {
      title: "Virtual Nodes: Describing the Interface with Bit Flags",
      summary: "The VNode record, ShapeFlags bit operations and the role of the key in reusing nodes.",
      content: `# Chapter 2 Virtual Nodes: Describing the Interface with Bit Flags

A virtual node is a plain object that describes the interface: its type, props, children, key and, once mounted, the real DOM node in \`el\` [FACT:${V}:15-24].

## Shape flags

\`ShapeFlags\` uses one bit each for "element or text" and "text children or array children" [FACT:${V}:3-9]. \`createVNode\` combines the bits from \`type\` and \`children\`, so the renderer later dispatches with a single bitwise AND [FACT:${V}:26-36].

\`\`\`mermaid
flowchart TD
  T{type is a string?} -->|yes| E[ELEMENT]
  T -->|no| X[TEXT]
  C{children} -->|string| TC[TEXT_CHILDREN]
  C -->|array| AC[ARRAY_CHILDREN]
\`\`\`

## The key decides reuse

\`isSameVNodeType\` requires the same type and the same key before a node is patched in place; otherwise the renderer unmounts the old node and mounts the new one [FACT:${V}:38-41]. That is why lists need stable keys.
`,
    },
    {
      title: "The Renderer: patch and the Keyed Diff",
      summary: "The three branches of patch, mounting and patching elements, and how the keyed diff keeps DOM moves few.",
      content: `# Chapter 3 The Renderer: patch and the Keyed Diff

The renderer works through injected platform operations and does not depend on the browser itself [FACT:${X}:5-12].

## Three cases of patch

Without an old node it mounts; with a different type it unmounts and mounts; otherwise it patches piece by piece [FACT:${X}:17-28]. Mounting creates the element, handles text or array children by their shape flag and inserts it into the container [FACT:${X}:30-39].

## The keyed diff

\`patchKeyedChildren\` indexes the old children by key and walks the new list: a child without an old match is mounted; a match is patched, and \`lastIndex\` tells whether it has to move — nodes whose old positions keep increasing stay where they are [FACT:${X}:66-82].

\`\`\`mermaid
sequenceDiagram
  participant S as State
  participant E as effect
  participant R as render
  participant P as patch
  S->>E: trigger
  E->>R: run again
  R->>P: old and new VNode
  P->>P: keyed diff
\`\`\`

## Meeting the reactivity system

\`mount\` wraps render in an effect: a change of state triggers the effect, render returns a new VNode tree, and it is patched against the previous one [FACT:${X}:88-96]. These lines close the loop between chapter 1 and this chapter.
`,
    },
  ],
  glossary: [
    {
      term: "Dependency map",
      definition: "A WeakMap → Map → Set structure recording which effects read each property of each object.",
      plainExplanation: "A register of who looked at which data, so they can be told when it changes.",
    },
    {
      term: "Effect",
      definition: "A function that reads reactive data; its reads are tracked and it runs again when the data changes.",
      plainExplanation: "Code that re-runs itself whenever the data it used changes.",
    },
    {
      term: "Shape flags",
      definition: "Bit flags describing the kind of a virtual node and of its children, combined and tested bitwise.",
      plainExplanation: "A few switches on a node that tell at a glance what it is.",
    },
    {
      term: "Keyed diff",
      definition: "Comparing old and new children by key, reusing matches and moving only the nodes whose order changed.",
      plainExplanation: "Recognise people by their name tags; only those in the wrong seat move.",
    },
  ],
  map: {
    oneLiner: "A miniature Vue 3 core for learning: reactivity drives virtual nodes, and the renderer patches the DOM as needed.",
    problemSolved: "Keep the interface in step with the data automatically while touching the DOM as little as possible.",
    mapSummary: "Three files in two layers: the reactivity layer tracks reads and writes of data; the runtime layer describes the interface and patches changes into the DOM.",
    layers: [
      { name: "Reactivity layer", description: "Proxies intercept reads and writes; the dependency map links data to effects." },
      { name: "Runtime layer", description: "Virtual nodes describe the interface; the renderer mounts and patches the real DOM." },
    ],
    modules: [
      {
        title: "Reactivity core",
        summary: "Minimal reactive, ref, computed and effect.",
        coreFocus: "How track and trigger maintain the dependency map.",
        whyExists: "Without it the interface could not know when data changes.",
        keyTakeaway: "Track on read, trigger on write.",
      },
      {
        title: "Virtual nodes",
        summary: "The VNode record and ShapeFlags bits.",
        coreFocus: "How createVNode computes the shape flags.",
        whyExists: "Cheap plain objects describe the interface and are easy to compare.",
        keyTakeaway: "Only nodes with the same type and key are reused.",
      },
      {
        title: "Renderer",
        summary: "patch, mounting and the keyed children diff.",
        coreFocus: "The move decision in patchKeyedChildren.",
        whyExists: "Turns changes of virtual nodes into the fewest DOM operations.",
        keyTakeaway: "An effect wraps render, closing the update loop.",
      },
    ],
    steps: [
      {
        title: "Start with the dependency map",
        reason: "Every update of the framework starts here.",
        whyFirst: "Without track and trigger it is unclear why rendering happens by itself.",
        afterReading: "You can explain how one property write finds the functions to run again.",
        goals: ["Understand the WeakMap → Map → Set structure", "Tell when track and trigger run"],
        nextPreview: "Next: how the interface is described as plain objects.",
      },
      {
        title: "Meet the virtual node",
        reason: "The renderer works on VNodes only.",
        whyFirst: "Shape flags decide which branch the renderer takes.",
        afterReading: "You can derive a node's shapeFlag from its children.",
        goals: ["Read the ShapeFlags bit operations", "Understand what the key is for"],
        nextPreview: "Finally: how the renderer compares two VNode trees.",
      },
      {
        title: "Follow one update",
        reason: "Ties the first two steps into one loop.",
        whyFirst: "This is where the performance work concentrates.",
        afterReading: "You can explain why the keyed diff moves only some nodes.",
        goals: ["Read the three branches of patch", "Understand the lastIndex move test"],
        nextPreview: "Go back to chapter 1 and compare with the lazy computed.",
      },
    ],
    keyFunctionSignificance: [
      "Entry of dependency tracking: every read of a reactive property passes here.",
      "Computes the shape flags from type and children; the renderer dispatches on them.",
      "Keyed children diff: decides which DOM nodes have to move.",
    ],
    dataFlow: { state: "Reactive state", track: "track collects", trigger: "trigger dispatches", render: "render builds VNodes", patch: "patch compares", dom: "Real DOM" },
  },
  explainRules: [
    {
      matchKeywords: ["track", "dependency", "targetmap"],
      professional: "On a property read, track adds activeEffect to the Set at targetMap[target][key] and records that Set in effect.deps for cleanup.",
      plainExplanation: "Whoever reads this data gets their name written in the register.",
      metaphor: "Like a library's loan record: when the book is revised, everyone who borrowed it is told.",
      deepDive: "The reverse record lets every run start from a clean slate, so a branch switch leaves no stale subscription behind.",
    },
    {
      matchKeywords: ["trigger", "scheduler"],
      professional: "trigger copies the dependency Set and runs each effect; effects with a scheduler are handed to it instead.",
      plainExplanation: "When the data changes, the registered functions run again.",
      metaphor: "Like a phone tree: photocopy the list first, then call everyone on it.",
      deepDive: "Copying first prevents cleanup and re-tracking during a run from changing the Set being iterated, which would loop forever.",
    },
    {
      matchKeywords: ["effect", "activeeffect"],
      professional: "effect wraps the user function: cleanup first, then set activeEffect and push it on the stack, pop and restore the outer one afterwards.",
      plainExplanation: "A piece of code that re-runs by itself.",
      metaphor: "Like a subscription: whenever what you care about changes, a fresh copy arrives.",
      deepDive: "effectStack makes activeEffect point back at the outer effect after a nested one (a component inside a component) finishes.",
    },
    {
      matchKeywords: ["computed", "dirty", "lazy"],
      professional: "computed evaluates through a lazy effect and caches; on a dependency change its scheduler only sets dirty and notifies readers.",
      plainExplanation: "Work the answer out once and reuse it until an input changes.",
      metaphor: "Like an answer on a sticky note: copy it as long as the question is unchanged.",
      deepDive: "While dirty it does not trigger again, so downstream readers are told only once per round.",
    },
    {
      matchKeywords: ["shapeflags", "shapeflag", "bitwise"],
      professional: "ShapeFlags encodes the node and children kinds as bits; createVNode ORs them together and the renderer tests them with AND.",
      plainExplanation: "A few switches together say what the node is and what its children are.",
      metaphor: "Like the tick boxes on a parcel label: fragile and express can both be ticked.",
      deepDive: "Dispatching on bits costs one integer operation, far cheaper than comparing strings.",
    },
    {
      matchKeywords: ["patch", "diff", "key", "lastindex"],
      professional: "patchKeyedChildren indexes old children by key, reuses matches, and uses lastIndex to decide whether a node must move.",
      plainExplanation: "Match old and new nodes by name; those already in place stay, the others move.",
      metaphor: "Like reseating guests: only people in the wrong chair stand up.",
      deepDive: "Nodes whose old indexes keep increasing need no move; the optimal version uses the longest increasing subsequence.",
    },
  ],
  fallbackExplain: (quotePreview) => ({
    professional: `This passage ("${quotePreview}") belongs to the sample book's walkthrough; read it next to the source citations of the chapter.`,
    plainExplanation: "This is an explanation from the sample book; click a source citation nearby to see the code.",
    metaphor: "Like a landmark on a map: follow the citation to the exact place in the code.",
    deepDive: "With an AI model configured you get paragraph-by-paragraph explanations of your own project.",
  }),
};
