// Page parameters: every window loads the same page, and its query string says which view to show.

import type { RepresentationTier } from "./labels";

export interface ReaderWindowParams {
  bookId: string;
  bookPath: string;
  sectionId?: string;
}

export interface CodeWindowParams {
  bookId: string;
  sourcePath: string;
  projectName?: string;
  bookPath?: string;
  filePath?: string;
  startLine?: number;
  endLine?: number;
}

export interface ProjectMapWindowParams {
  bookId: string;
  sourcePath: string;
  projectName?: string;
  bookPath?: string;
}

export interface RepresentationWindowParams {
  tier: RepresentationTier;
  sourcePath: string;
  projectName: string;
}

type ParamValue = string | number | undefined | null;

/** The page's own address without query or fragment. */
function pageBaseUrl(): string {
  return window.location.href.split(/[?#]/)[0] ?? "";
}

/** The page address with the parameters, in the order given; empty values and line 0 are left out. */
function buildPageUrl(params: [string, ParamValue][], base: string = pageBaseUrl()): string {
  const query = new URLSearchParams();
  for (const [key, value] of params) {
    if (value === undefined || value === null || value === "") continue;
    if (typeof value === "number") {
      if (!Number.isFinite(value) || value === 0) continue;
      query.append(key, String(Math.trunc(value)));
    } else {
      query.append(key, value);
    }
  }
  return `${base}?${query.toString()}`;
}

export function readerWindowUrl(params: ReaderWindowParams, base?: string): string {
  return buildPageUrl(
    [
      ["view", "reader"],
      ["bookId", params.bookId],
      ["bookPath", params.bookPath],
      ["sectionId", params.sectionId],
    ],
    base,
  );
}

export function codeWindowUrl(params: CodeWindowParams, base?: string): string {
  return buildPageUrl(
    [
      ["view", "code"],
      ["bookId", params.bookId],
      ["sourcePath", params.sourcePath],
      ["projectName", params.projectName],
      ["bookPath", params.bookPath],
      ["filePath", params.filePath],
      ["startLine", params.startLine],
      ["endLine", params.endLine],
    ],
    base,
  );
}

export function projectMapWindowUrl(params: ProjectMapWindowParams, base?: string): string {
  return buildPageUrl(
    [
      ["view", "project-map"],
      ["bookId", params.bookId],
      ["sourcePath", params.sourcePath],
      ["projectName", params.projectName],
      ["bookPath", params.bookPath],
    ],
    base,
  );
}

export function representationWindowUrl(params: RepresentationWindowParams, base?: string): string {
  return buildPageUrl(
    [
      ["view", "representation"],
      ["tier", params.tier],
      ["sourcePath", params.sourcePath],
      ["projectName", params.projectName],
    ],
    base,
  );
}

function searchParams(search?: string): URLSearchParams {
  return new URLSearchParams(search ?? (typeof window === "undefined" ? "" : window.location.search));
}

function present(params: URLSearchParams, key: string): string | undefined {
  const value = params.get(key);
  return value === null || value === "" ? undefined : value;
}

function lineNumber(params: URLSearchParams, key: string): number | undefined {
  const text = params.get(key);
  if (text === null) return undefined;
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : undefined;
}

export function parseRepresentationWindowParams(search?: string): RepresentationWindowParams | undefined {
  const params = searchParams(search);
  const tier = params.get("tier");
  const sourcePath = present(params, "sourcePath");
  if (params.get("view") !== "representation" || (tier !== "paragraphs" && tier !== "topics") || !sourcePath) return undefined;
  return { tier, sourcePath, projectName: present(params, "projectName") ?? "项目透视解读" };
}

export function parseReaderWindowParams(search?: string): ReaderWindowParams | undefined {
  const params = searchParams(search);
  const bookId = present(params, "bookId");
  const bookPath = present(params, "bookPath");
  if (params.get("view") !== "reader" || !bookId || !bookPath) return undefined;
  const sectionId = present(params, "sectionId");
  return sectionId ? { bookId, bookPath, sectionId } : { bookId, bookPath };
}

export function parseCodeWindowParams(search?: string): CodeWindowParams | undefined {
  const params = searchParams(search);
  const bookId = present(params, "bookId");
  const sourcePath = present(params, "sourcePath");
  if (params.get("view") !== "code" || !bookId || !sourcePath) return undefined;
  const result: CodeWindowParams = { bookId, sourcePath };
  const optional: [keyof CodeWindowParams, string | number | undefined][] = [
    ["projectName", present(params, "projectName")],
    ["bookPath", present(params, "bookPath")],
    ["filePath", present(params, "filePath")],
    ["startLine", lineNumber(params, "startLine")],
    ["endLine", lineNumber(params, "endLine")],
  ];
  for (const [key, value] of optional) {
    if (value !== undefined) (result as unknown as Record<string, unknown>)[key] = value;
  }
  return result;
}

export function parseProjectMapWindowParams(search?: string): ProjectMapWindowParams | undefined {
  const params = searchParams(search);
  const bookId = present(params, "bookId");
  const sourcePath = present(params, "sourcePath");
  if (params.get("view") !== "project-map" || !bookId || !sourcePath) return undefined;
  const result: ProjectMapWindowParams = { bookId, sourcePath };
  const projectName = present(params, "projectName");
  const bookPath = present(params, "bookPath");
  if (projectName) result.projectName = projectName;
  if (bookPath) result.bookPath = bookPath;
  return result;
}
