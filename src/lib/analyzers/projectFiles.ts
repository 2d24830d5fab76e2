// Readers of the three project files the brief draws its name and summary from. Each gives nothing
// rather than failing: a broken manifest must not keep the brief from showing.

interface ManifestInfo {
  name?: string;
  description?: string;
}

interface ReadmeInfo {
  title?: string;
  summary?: string;
}

export function parsePackageJson(text: string | undefined): ManifestInfo | undefined {
  if (!text) return undefined;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return undefined;
  const record = parsed as Record<string, unknown>;
  const info: ManifestInfo = {};
  if (typeof record.name === "string" && record.name.trim()) info.name = record.name.trim();
  if (typeof record.description === "string" && record.description.trim()) info.description = record.description.trim();
  return info;
}

export function parseCargoToml(text: string | undefined): ManifestInfo | undefined {
  if (!text) return undefined;
  const info: ManifestInfo = {};
  let inPackage = false;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith("[")) {
      inPackage = line === "[package]";
      continue;
    }
    if (!inPackage) continue;
    const quoted = /"([^"]*)"/.exec(line);
    if (!quoted) continue;
    if (info.name === undefined && /^name\s*=/.test(line)) info.name = quoted[1];
    if (info.description === undefined && /^description\s*=/.test(line)) info.description = quoted[1];
  }
  return info;
}

/** Badges, images, link targets, HTML tags and emphasis characters removed. */
function stripMarkdownInline(text: string): string {
  return text
    .replace(/\[!\[[^\]]*\]\([^)]*\)\]\([^)]*\)/g, "")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/<[^>]+>/g, "")
    .replace(/[`*~_]/g, "")
    .trim();
}

export function parseReadme(text: string | undefined): ReadmeInfo | undefined {
  if (!text) return undefined;
  const lines = text.split(/\r?\n/);
  const titleIndex = lines.findIndex((line) => /^#\s+\S/.test(line));
  if (titleIndex < 0) return {};
  const info: ReadmeInfo = { title: stripMarkdownInline((lines[titleIndex] ?? "").replace(/^#\s+/, "")) };
  const collected: string[] = [];
  for (const raw of lines.slice(titleIndex + 1)) {
    if (/^##\s/.test(raw)) break;
    const line = raw.trim();
    if (line === "") continue;
    if (line.startsWith(">")) {
      const quote = stripMarkdownInline(line.slice(1));
      if (quote.length > 5) collected.push(quote);
      continue;
    }
    if (line.startsWith("!") || line.startsWith("[!")) continue;
    const stripped = stripMarkdownInline(line);
    if (stripped.length > 15 && !stripped.startsWith("http")) {
      collected.push(stripped);
      // The opening paragraph is the summary; two real lines are enough of it.
      if (collected.length >= 2) break;
    }
  }
  if (collected.length > 0) info.summary = collected.join(" ");
  return info;
}
