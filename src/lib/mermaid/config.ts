// Mermaid's configuration, decided once for every diagram in the application: the interface
// theme's colours, and a security level that model-written diagrams cannot change.

export type MermaidTheme = "dark" | "light";

// The page's own generic family: diagrams measure their labels in it, and a named family the
// system lacks costs a font lookup per label size.
const MERMAID_FONT_FAMILY = "sans-serif";

const shared = { dividerMargin: "10px", fontSize: "15px" };

const MERMAID_DARK_THEME = {
  ...shared,
  darkMode: true,
  background: "#161b22",
  mainBkg: "#1e293b",
  textColor: "#f1f5f9",
  lineColor: "#cbd5e1",
  primaryColor: "#1e293b",
  primaryTextColor: "#f8fafc",
  primaryBorderColor: "#94a3b8",
  secondaryColor: "#334155",
  secondaryTextColor: "#f8fafc",
  secondaryBorderColor: "#94a3b8",
  tertiaryColor: "#0f172a",
  tertiaryTextColor: "#f8fafc",
  tertiaryBorderColor: "#64748b",
  nodeTextColor: "#f8fafc",
  titleColor: "#f8fafc",
  edgeLabelBackground: "#161b22",
  clusterBkg: "#1e293b",
  clusterBorder: "#64748b",
  defaultLinkColor: "#cbd5e1",
  actorBkg: "#1e293b",
  actorBorder: "#94a3b8",
  actorLineColor: "#94a3b8",
  actorTextColor: "#f8fafc",
  signalColor: "#94a3b8",
  signalTextColor: "#f8fafc",
  labelBoxBkgColor: "#1e293b",
  labelBoxBorderColor: "#64748b",
  labelTextColor: "#f8fafc",
  loopTextColor: "#f8fafc",
  sequenceNumberColor: "#f8fafc",
  activationBkgColor: "#334155",
  activationBorderColor: "#94a3b8",
  noteBkgColor: "#3d3520",
  noteBorderColor: "#d4a72c",
  noteTextColor: "#fef3c7",
  stateBkg: "#1e293b",
  stateLabelColor: "#f8fafc",
  labelColor: "#f8fafc",
  transitionLabelColor: "#f8fafc",
  stateBorder: "#94a3b8",
  altBackground: "#0f172a",
  compositeBackground: "#0f172a",
  compositeBorder: "#64748b",
  compositeTitleBackground: "#1e293b",
  specialStateColor: "#38bdf8",
  innerEndBackground: "#f8fafc",
  transitionColor: "#cbd5e1",
};

const MERMAID_LIGHT_THEME = {
  ...shared,
  darkMode: false,
  background: "#ffffff",
  mainBkg: "#eff6ff",
  textColor: "#1e293b",
  lineColor: "#475569",
  primaryColor: "#dbeafe",
  primaryTextColor: "#0f172a",
  primaryBorderColor: "#64748b",
  secondaryColor: "#f1f5f9",
  secondaryTextColor: "#0f172a",
  secondaryBorderColor: "#94a3b8",
  tertiaryColor: "#f8fafc",
  tertiaryTextColor: "#0f172a",
  tertiaryBorderColor: "#cbd5e1",
  nodeTextColor: "#0f172a",
  titleColor: "#0f172a",
  edgeLabelBackground: "#ffffff",
  clusterBkg: "#f8fafc",
  clusterBorder: "#cbd5e1",
  defaultLinkColor: "#475569",
  actorBkg: "#eff6ff",
  actorBorder: "#64748b",
  actorLineColor: "#64748b",
  actorTextColor: "#0f172a",
  signalColor: "#475569",
  signalTextColor: "#0f172a",
  labelBoxBkgColor: "#eff6ff",
  labelBoxBorderColor: "#64748b",
  labelTextColor: "#0f172a",
  loopTextColor: "#0f172a",
  sequenceNumberColor: "#0f172a",
  activationBkgColor: "#dbeafe",
  activationBorderColor: "#64748b",
  noteBkgColor: "#fef9c3",
  noteBorderColor: "#ca8a04",
  noteTextColor: "#713f12",
  stateBkg: "#eff6ff",
  stateLabelColor: "#0f172a",
  labelColor: "#0f172a",
  transitionLabelColor: "#0f172a",
  stateBorder: "#64748b",
  altBackground: "#f8fafc",
  compositeBackground: "#f8fafc",
  compositeBorder: "#cbd5e1",
  compositeTitleBackground: "#e2e8f0",
  specialStateColor: "#0284c7",
  innerEndBackground: "#0f172a",
  transitionColor: "#475569",
};

interface MermaidConfigOptions {
  fontSize?: number;
  useMaxWidth?: boolean;
}

/**
 * Initialisation options. Security level "strict": diagram text comes from a language model, so
 * click bindings and scripts in labels never run; Mermaid also refuses "%%{init}%%" directives that
 * try to change the security level, and the normaliser drops directives altogether.
 */
export function mermaidConfig(theme: MermaidTheme, options: MermaidConfigOptions = {}) {
  const variables = theme === "light" ? MERMAID_LIGHT_THEME : MERMAID_DARK_THEME;
  return {
    startOnLoad: false,
    securityLevel: "strict" as const,
    suppressErrorRendering: true,
    theme: "base" as const,
    fontFamily: MERMAID_FONT_FAMILY,
    themeVariables: { ...variables, fontSize: `${options.fontSize ?? 15}px` },
    flowchart: { useMaxWidth: options.useMaxWidth ?? true, htmlLabels: true, curve: "basis" as const, padding: 18, nodeSpacing: 50, rankSpacing: 70 },
    state: { dividerMargin: 10, sizeUnit: 5 },
  };
}

export type MermaidVariant = "default" | "project-map";
export type MermaidSize = "default" | "compact";

/** Font size and width rule per variant and size. */
export function variantOptions(variant: MermaidVariant, size: MermaidSize): Required<MermaidConfigOptions> {
  if (variant === "project-map") return size === "compact" ? { useMaxWidth: true, fontSize: 14 } : { useMaxWidth: false, fontSize: 16 };
  return { useMaxWidth: true, fontSize: 15 };
}
