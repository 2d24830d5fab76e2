import { describe, expect, it } from "vitest";
import {
  ensureMermaidHeader,
  fitSvgSize,
  fixStateDiagramLine,
  isMermaidErrorSvg,
  lightboxScales,
  mermaidConfig,
  normalizeMermaidSource,
  quoteFlowchartLabels,
  sanitizeMermaidSvg,
  wheelZoom,
} from ".";

describe("normalizeMermaidSource", () => {
  it.each([
    ["fenced with prose before the header", "```mermaid\nHere is the graph:\ngraph LR\n  A --> B\n```", "graph LR\n  A --> B"],
    ["plain arrows get a flowchart header", "A --> B\nB --> C", "flowchart TD\nA --> B\nB --> C"],
    ["a start state gets a state header", "[*] --> Idle\nIdle --> Busy", "stateDiagram-v2\n[*] --> Idle\nIdle --> Busy"],
    ["bare stateDiagram becomes v2", "stateDiagram\n  A-->B:go now ", "stateDiagram-v2\n  A--> B : go now"],
    ["participants make a sequence", "participant A\nA->>B: hi", "sequenceDiagram\nparticipant A\nA->>B: hi"],
    ["word ->> word makes a sequence", "A->>B: hi", "sequenceDiagram\nA->>B: hi"],
    ["class lines make a class diagram", "class Foo\nFoo <|-- Bar", "classDiagram-v2\nclass Foo\nFoo <|-- Bar"],
    ["trailing semicolons go", "graph TD;\n  A --> B;  \n  B --> C", "graph TD\n  A --> B\n  B --> C"],
    ["empty text becomes the placeholder", "   ", 'flowchart TD\n    empty["暂无图表内容"]'],
    ["directives are dropped", '%%{init: {"securityLevel": "loose"}}%%\nflowchart LR\n  A --> B', "flowchart LR\n  A --> B"],
    ["header case and -beta", "xychart-beta\n  title x", "xychart-beta\n  title x"],
  ])("%s", (_, input, expected) => expect(normalizeMermaidSource(input)).toBe(expected));

  it("keeps a text that already begins with a header", () => {
    expect(ensureMermaidHeader("sequenceDiagram\nA->>B: x")).toBe("sequenceDiagram\nA->>B: x");
  });
});

describe("quoteFlowchartLabels", () => {
  it.each([
    ["label with parentheses", "  A[Reader (UI)] --> B", '  A["Reader (UI)"] --> B'],
    ["plain one-word label", "  A[Reader] --> B(Parser)", "  A[Reader] --> B(Parser)"],
    ["already quoted, inner quotes", '  A["say \\"hi\\""]', "  A[\"say 'hi'\"]"],
    ["quote in a plain label", '  A[a "b"]', "  A[\"a 'b'\"]"],
    ["edge label quotes", '  A -->|say "hi"| B', "  A -->|say 'hi'| B"],
    ["edge label on dashes", '  A --|x "y"|--> B', "  A --|x 'y'|--> B"],
    ["CJK id and colon", "  入口[main: 启动] --> 出口", '  入口["main: 启动"] --> 出口'],
    ["nested brackets of one kind", "  A[list[int]] --> B", '  A["list[int]"] --> B'],
    ["after an ampersand", "  A & B{ok?} --> C", '  A & B{"ok?"} --> C'],
    ["no closing bracket", "  A[broken --> B", "  A[broken --> B"],
    ["style lines untouched", "style A fill:#f9f,stroke:#333", "style A fill:#f9f,stroke:#333"],
    ["classDef untouched", "classDef hot fill:(red)", "classDef hot fill:(red)"],
    ["subgraph untouched", "subgraph S[Group (x)]", "subgraph S[Group (x)]"],
  ])("%s", (_, line, expected) => expect(quoteFlowchartLabels(line)).toBe(expected));

  it("rewrites only the first state transition label", () => {
    expect(fixStateDiagramLine("  A --> B:  one : two")).toBe("  A --> B : one : two");
    expect(fixStateDiagramLine("state X")).toBe("state X");
  });
});

describe("SVG handling", () => {
  it.each([
    ['<svg aria-roledescription="error">', true],
    ["<svg><text>Syntax Error in text</text></svg>", true],
    ['<svg><g class="error-icon"/></svg>', true],
    ['<svg id="dmermaid-abc-error">', true],
    ['<svg aria-roledescription="flowchart-v2">', false],
  ])("isMermaidErrorSvg(%j) = %s", (svg, expected) => expect(isMermaidErrorSvg(svg)).toBe(expected));

  it.each([
    ["viewBox", '<svg viewBox="0 0 300 120" width="100%" style="max-width: 300px;"><g/></svg>', 300, 120],
    ["width and height with px", '<svg width="640px" height="480"><g/></svg>', 640, 480],
    ["max-width only", '<svg style="max-width: 1000px"><g/></svg>', 1000, 650],
    ["zero viewBox falls through", '<svg viewBox="0 0 0 0"><g/></svg>', 800, 500],
  ])("fitSvgSize: %s", (_, svg, width, height) => {
    const fitted = fitSvgSize(svg);
    expect([fitted.width, fitted.height]).toEqual([width, height]);
    const tag = /<svg[^>]*>/.exec(fitted.svg)![0];
    expect(tag.match(/\swidth=/g)).toHaveLength(1);
    expect(tag).toContain(`style="width:${width}px !important;height:${height}px !important;max-width:none !important;display:block"`);
    expect(fitted.svg.endsWith("<g/></svg>")).toBe(true);
  });

  it.each([
    ["wide flowchart", 1400, 848, 3000, 500, { fit: 0.4, clearLarge: 1.8, initial: 1.8 }],
    ["tall diagram", 1000, 900, 300, 1000, { fit: 0.75, clearLarge: 2.06, initial: 2.06 }],
    ["small square", 1000, 800, 200, 200, { fit: 3.31, clearLarge: 2.8, initial: 2.8 }],
    ["big square", 600, 500, 1000, 1000, { fit: 0.4, clearLarge: 0.9, initial: 0.9 }],
    ["tiny window", 100, 100, 5000, 1000, { fit: 0.2, clearLarge: 1.8, initial: 1.8 }],
  ])("lightboxScales: %s", (_, W, H, w, h, expected) => expect(lightboxScales(W, H, w, h)).toEqual(expected));

  it("wheel zoom stays within 0.2 … 5 and keeps the point under the pointer", () => {
    expect(wheelZoom(5, { x: 0, y: 0 }, { x: 10, y: 10 }, -100).scale).toBe(5);
    expect(wheelZoom(0.2, { x: 0, y: 0 }, { x: 10, y: 10 }, 100).scale).toBe(0.2);
    const step = wheelZoom(1, { x: 20, y: -10 }, { x: 100, y: 50 }, -1);
    expect(step.scale).toBe(1.15);
    // The diagram point under the pointer, (p - pan) / scale, is the same before and after.
    expect((100 - step.pan.x) / step.scale).toBeCloseTo((100 - 20) / 1, 6);
    expect((50 - step.pan.y) / step.scale).toBeCloseTo((50 + 10) / 1, 6);
  });

  it("sanitises scripts, handlers and script links out of an SVG but keeps labels", () => {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script><g onclick="alert(2)"><a href="javascript:alert(3)"><text>node</text></a></g><foreignObject><div xmlns="http://www.w3.org/1999/xhtml"><span class="nodeLabel">Label</span><img src="x" onerror="alert(4)"></div></foreignObject></svg>`;
    const clean = sanitizeMermaidSvg(svg);
    expect(clean).not.toMatch(/script|onclick|onerror|javascript:/i);
    expect(clean).toContain("node");
    expect(clean).toContain("Label");
  });

  it("configures strict security and the theme colours", () => {
    const dark = mermaidConfig("dark");
    const light = mermaidConfig("light", { fontSize: 14, useMaxWidth: false });
    expect(dark.securityLevel).toBe("strict");
    expect(dark.themeVariables.background).toBe("#161b22");
    expect(light.themeVariables).toMatchObject({ background: "#ffffff", fontSize: "14px", darkMode: false });
    expect(light.flowchart.useMaxWidth).toBe(false);
  });
});
