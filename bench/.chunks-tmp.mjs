import { build } from "vite";
import { mkdtempSync } from "node:fs";
const outDir = mkdtempSync("/tmp/lf-chunks-");
const built = await build({ root: process.cwd(), logLevel: "warn", build: { outDir, emptyOutDir: true } });
const out = [built].flat().flatMap((r) => r.output).filter((c) => c.type === "chunk");
const byName = new Map(out.map((c) => [c.fileName, c]));
const closure = (start) => { const seen = new Set(); const v = (n) => { if (seen.has(n) || !byName.has(n)) return; seen.add(n); byName.get(n).imports.forEach(v); }; v(start); return [...seen]; };
const entry = out.find((c) => c.isEntry);
const mw = out.find((c) => c.name === "MainWindow");
for (const start of [entry, mw]) {
  const names = closure(start.fileName);
  console.log("==", start.fileName, names.length, names.reduce((s, n) => s + byName.get(n).code.length, 0));
  for (const n of names) console.log("  ", byName.get(n).code.length, n);
}
// biggest modules in entry+mw closure
const mods = [];
for (const n of new Set([...closure(entry.fileName), ...closure(mw.fileName)])) for (const [id, m] of Object.entries(byName.get(n).modules)) mods.push([m.renderedLength, id.replace(process.cwd(), ""), n]);
mods.sort((a, b) => b[0] - a[0]);
for (const m of mods.slice(0, 60)) console.log(m.join("  "));
console.log("dynamic imports of MainWindow:", mw.dynamicImports.join(" "));
console.log("ENTRY SRC MODULES");
for (const [id, m] of Object.entries(entry.modules)) if (id.includes("/src/")) console.log(m.renderedLength, id.replace(process.cwd(), ""));
