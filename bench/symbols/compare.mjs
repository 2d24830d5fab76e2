// The symbols bench's comparison: the back end's symbol list of every fixture file (through
// read_source_file_command in lanternfly-invoke) against the declarations each language's own
// parser finds. Run through bench/symbols/run.sh, which lays out the fixtures and builds the tool.
//
//   node bench/symbols/compare.mjs INVOKE FIXTURE_ROOT [--verbose]
//
// References: Python's ast (reference_python.py), the TypeScript compiler API, and tree-sitter
// grammars (web-tree-sitter with the wasm files of the tree-sitter-go, -rust, -c and -cpp
// packages). A reference declaration is a function, method, class, struct, enum, interface or
// trait, or type alias at a level whose declarations a reader looks for: the file, a namespace or
// module, a class, an impl or trait block, a Go type group. Functions inside function bodies are
// locals. Constants, function prototypes, associated types and the like are "also declarations":
// listing them is right, missing them is not counted.
//
// A listed symbol matches the reference whose line range holds its start line and that has its
// name or its first line. Its first line is the line holding the declared name.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Language, Parser } from "web-tree-sitter";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const [invoke, root, ...flags] = process.argv.slice(2);
const verbose = flags.includes("--verbose");
if (!invoke || !root) {
  console.error("usage: node bench/symbols/compare.mjs INVOKE FIXTURE_ROOT [--verbose]");
  process.exit(2);
}

const LANGUAGES = [
  { name: "Go", extensions: [".go"], reference: "tree-sitter", grammar: "go" },
  { name: "Rust", extensions: [".rs"], reference: "tree-sitter", grammar: "rust" },
  { name: "TypeScript", extensions: [".ts", ".tsx"], reference: "typescript" },
  { name: "Python", extensions: [".py"], reference: "python" },
  { name: "C", extensions: [".c", ".h"], reference: "tree-sitter", grammar: "c" },
  { name: "C++", extensions: [".cpp", ".cc", ".hpp"], reference: "tree-sitter", grammar: "cpp" },
];

function filesUnder(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(full));
    else out.push(full);
  }
  return out.sort();
}

function listedSymbols(file) {
  const args = JSON.stringify({ sourcePath: root, filePath: path.relative(root, file) });
  const answer = JSON.parse(execFileSync(invoke, ["read_source_file_command", args], { encoding: "utf8", maxBuffer: 1 << 28 }));
  return answer.symbols.map((s) => ({ name: s.name, kind: s.kind, start: s.startLine, end: s.endLine }));
}

// ---- tree-sitter references ----

const lineOf = (node) => node.startPosition.row + 1;
const endOf = (node) => node.endPosition.row + 1;

function decl(name, kind, nameNode, node, required = true) {
  // A name written with template arguments (Set<T>::size) is listed without them.
  let plain = name;
  while (/<[^<>]*>/.test(plain)) plain = plain.replace(/<[^<>]*>/g, "");
  return { name: plain, kind, start: lineOf(nameNode ?? node), end: endOf(node), required };
}

function goDeclarations(rootNode) {
  const out = [];
  for (const node of rootNode.namedChildren) {
    if (node.type === "function_declaration" || node.type === "method_declaration") {
      const name = node.childForFieldName("name");
      out.push(decl(name.text, "function", name, node));
    } else if (node.type === "type_declaration") {
      const specs = node.namedChildren.filter((c) => c.type === "type_spec" || c.type === "type_alias");
      const grouped = node.children.some((c) => c.type === "(");
      for (const spec of specs) {
        const name = spec.childForFieldName("name");
        const type = spec.childForFieldName("type");
        let kind = "type";
        if (spec.type === "type_spec" && type?.type === "struct_type") kind = "struct";
        if (spec.type === "type_spec" && type?.type === "interface_type") kind = "interface";
        out.push(decl(name.text, kind, name, grouped ? spec : node));
      }
    } else if (node.type === "const_declaration") {
      for (const spec of node.namedChildren.filter((c) => c.type === "const_spec")) {
        for (const name of spec.childrenForFieldName("name")) out.push(decl(name.text, "const", name, spec, false));
      }
    }
  }
  return out;
}

function rustDeclarations(container, out = []) {
  for (const node of container.namedChildren) {
    const name = node.childForFieldName("name");
    switch (node.type) {
      case "function_item":
        out.push(decl(name.text, "function", name, node));
        break;
      case "function_signature_item":
        out.push(decl(name.text, "function", name, node));
        break;
      case "struct_item":
      case "union_item":
        out.push(decl(name.text, "struct", name, node));
        break;
      case "enum_item":
        out.push(decl(name.text, "enum", name, node));
        break;
      case "type_item":
        out.push(decl(name.text, "type", name, node));
        break;
      case "associated_type":
        out.push(decl(name.text, "type", name, node, false));
        break;
      case "const_item":
      case "static_item":
        out.push(decl(name.text, "const", name, node, false));
        break;
      case "trait_item":
        out.push(decl(name.text, "interface", name, node));
        rustDeclarations(node.childForFieldName("body"), out);
        break;
      case "impl_item": {
        const body = node.childForFieldName("body");
        if (body) rustDeclarations(body, out);
        break;
      }
      case "mod_item": {
        const body = node.childForFieldName("body");
        if (body) rustDeclarations(body, out);
        break;
      }
      case "foreign_mod_item": {
        const body = node.namedChildren.find((c) => c.type === "declaration_list");
        if (body) rustDeclarations(body, out);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// The declared name of a C or C++ declarator: the identifier inside pointers, references and
// function declarators; a qualified name keeps its "::".
function declaratorName(node) {
  let current = node;
  while (current) {
    switch (current.type) {
      case "identifier":
      case "field_identifier":
      case "type_identifier":
      case "qualified_identifier":
      case "destructor_name":
      case "operator_name":
        return current;
      default:
        current = current.childForFieldName("declarator") ?? current.namedChildren.find((c) => c.type.endsWith("declarator"));
    }
  }
  return null;
}

function hasFunctionDeclarator(node) {
  let current = node;
  while (current) {
    if (current.type === "function_declarator") return true;
    current = current.childForFieldName("declarator");
  }
  return false;
}

function cDeclarations(container, out = [], inClass = false) {
  for (const child of container.namedChildren) {
    let node = child;
    while (node.type === "template_declaration") {
      node = node.namedChildren.find((c) => c.type !== "template_parameter_list") ?? node;
      if (node === child) break;
    }
    const specifier = (n) => n && ["struct_specifier", "class_specifier", "union_specifier", "enum_specifier"].includes(n.type) && n.childForFieldName("body");
    switch (node.type) {
      case "function_definition": {
        const name = declaratorName(node.childForFieldName("declarator"));
        if (!name) break;
        const operator = name.type === "operator_name" || name.text.includes("operator");
        out.push(decl(name.text, "function", name, node, !operator));
        break;
      }
      case "declaration":
      case "field_declaration": {
        const type = node.childForFieldName("type");
        if (specifier(type)) addSpecifier(type, out);
        else if (hasFunctionDeclarator(node)) {
          const name = declaratorName(node.childForFieldName("declarator"));
          if (name) out.push(decl(name.text, "function", name, node, false));
        }
        break;
      }
      case "type_definition": {
        const type = node.childForFieldName("type");
        if (specifier(type)) {
          // A typedef of a tagged body declares the tag; of an anonymous one, the typedef's name.
          if (type.childForFieldName("name")) addSpecifier(type, out);
          else {
            const name = declaratorName(node.childForFieldName("declarator"));
            const kind = type.type === "enum_specifier" ? "enum" : "struct";
            out.push({ name: name.text, kind, start: lineOf(node), end: endOf(node), required: true });
          }
        } else {
          const name = declaratorName(node.childForFieldName("declarator"));
          if (name) out.push(decl(name.text, "type", name, node));
        }
        break;
      }
      case "alias_declaration": {
        const name = node.childForFieldName("name");
        out.push(decl(name.text, "type", name, node, !inClass));
        break;
      }
      case "struct_specifier":
      case "class_specifier":
      case "union_specifier":
      case "enum_specifier":
        if (specifier(node)) addSpecifier(node, out);
        break;
      case "namespace_definition":
      case "linkage_specification": {
        const body = node.childForFieldName("body");
        if (body) cDeclarations(body, out);
        break;
      }
      case "preproc_if":
      case "preproc_ifdef":
      case "preproc_else":
        cDeclarations(node, out, inClass);
        break;
      default:
        break;
    }
  }
  return out;
}

function addSpecifier(node, out) {
  const name = node.childForFieldName("name");
  if (!name) return;
  const kind = { struct_specifier: "struct", union_specifier: "struct", class_specifier: "class", enum_specifier: "enum" }[node.type];
  out.push(decl(name.text, kind, name, node));
  if (kind === "struct" || kind === "class") cDeclarations(node.childForFieldName("body"), out, true);
}

let treeSitterReady = null;
const grammars = new Map();

async function treeSitterDeclarations(grammar, text) {
  treeSitterReady ??= Parser.init();
  await treeSitterReady;
  if (!grammars.has(grammar)) {
    const wasm = path.join(repo, "node_modules", `tree-sitter-${grammar}`, `tree-sitter-${grammar}.wasm`);
    const language = await Language.load(wasm);
    const { LANGUAGE_VERSION, MIN_COMPATIBLE_LANGUAGE_VERSION } = await import("web-tree-sitter");
    if (language.abiVersion > LANGUAGE_VERSION || language.abiVersion < MIN_COMPATIBLE_LANGUAGE_VERSION) {
      throw new Error(`tree-sitter-${grammar}: ABI ${language.abiVersion} outside the runtime's ${MIN_COMPATIBLE_LANGUAGE_VERSION}-${LANGUAGE_VERSION}`);
    }
    const parser = new Parser();
    parser.setLanguage(language);
    grammars.set(grammar, parser);
  }
  const tree = grammars.get(grammar).parse(text);
  if (tree.rootNode.hasError) console.warn(`  note: the ${grammar} parser found a syntax error`);
  const rootNode = tree.rootNode;
  if (grammar === "go") return goDeclarations(rootNode);
  if (grammar === "rust") return rustDeclarations(rootNode);
  return cDeclarations(rootNode);
}

// ---- TypeScript compiler API reference ----

async function typescriptDeclarations(files) {
  const { API } = await import("typescript/unstable/sync");
  const { SyntaxKind } = await import("typescript/unstable/ast");
  const project = fs.mkdtempSync(path.join(fs.realpathSync(root), ".ts-reference-"));
  const config = path.join(project, "tsconfig.json");
  const include = files.map((f) => path.relative(project, f));
  fs.writeFileSync(config, JSON.stringify({ compilerOptions: { noEmit: true, allowJs: true, target: "es2022" }, files: include }));
  const api = new API({ cwd: project });
  const result = new Map();
  try {
    const snapshot = api.updateSnapshot({ openProjects: [config] });
    const program = snapshot.getProjects()[0].program;
    for (const file of files) {
      const source = program.getSourceFile(file);
      const text = source.text;
      const line = (pos) => source.getLineAndCharacterOfPosition(pos).line + 1;
      const startOf = (node) => {
        let pos = node.pos;
        while (pos < node.end && /\s/.test(text[pos])) pos++;
        // Past comments before the node.
        for (;;) {
          if (text.startsWith("//", pos)) pos = text.indexOf("\n", pos);
          else if (text.startsWith("/*", pos)) pos = text.indexOf("*/", pos) + 2;
          else break;
          while (pos < node.end && /\s/.test(text[pos])) pos++;
        }
        return pos;
      };
      const nameLine = (name, node) => line(startOf(name ?? node));
      const out = [];
      const add = (nameNode, kind, node, required = true) => {
        if (!nameNode) return;
        const name = nameNode.text ?? text.slice(startOf(nameNode), nameNode.end);
        out.push({ name, kind, start: nameLine(nameNode, node), end: line(node.end), required });
      };
      const isFunctionValue = (init) => {
        while (init && (init.kind === SyntaxKind.ParenthesizedExpression || init.kind === SyntaxKind.AsExpression || init.kind === SyntaxKind.SatisfiesExpression)) init = init.expression;
        return init && (init.kind === SyntaxKind.ArrowFunction || init.kind === SyntaxKind.FunctionExpression);
      };
      const walk = (statements) => {
        for (const node of statements) {
          switch (node.kind) {
            case SyntaxKind.FunctionDeclaration:
              add(node.name, "function", node);
              break;
            case SyntaxKind.ClassDeclaration:
              add(node.name, "class", node);
              for (const member of node.members) {
                switch (member.kind) {
                  case SyntaxKind.MethodDeclaration:
                  case SyntaxKind.GetAccessor:
                  case SyntaxKind.SetAccessor:
                  case SyntaxKind.Constructor: {
                    const privateName = member.name?.kind === SyntaxKind.PrivateIdentifier;
                    const computed = member.name?.kind === SyntaxKind.ComputedPropertyName;
                    if (member.kind === SyntaxKind.Constructor) {
                      out.push({ name: "constructor", kind: "function", start: line(startOf(member)), end: line(member.end), required: true });
                      // The keyword's own line, past modifiers such as "protected".
                      const keyword = text.indexOf("constructor", startOf(member));
                      out[out.length - 1].start = line(keyword);
                    } else add(member.name, "function", member, !privateName && !computed);
                    break;
                  }
                  case SyntaxKind.PropertyDeclaration:
                    if (isFunctionValue(member.initializer)) add(member.name, "function", member);
                    break;
                  default:
                    break;
                }
              }
              break;
            case SyntaxKind.InterfaceDeclaration:
              add(node.name, "interface", node);
              break;
            case SyntaxKind.TypeAliasDeclaration:
              add(node.name, "type", node);
              break;
            case SyntaxKind.EnumDeclaration:
              add(node.name, "enum", node);
              break;
            case SyntaxKind.ModuleDeclaration:
              if (node.body?.statements) walk(node.body.statements);
              break;
            case SyntaxKind.VariableStatement: {
              const list = node.declarationList;
              for (const declaration of list.declarations) {
                if (declaration.name.kind !== SyntaxKind.Identifier) continue;
                const whole = list.declarations.length === 1 ? node : declaration;
                if (isFunctionValue(declaration.initializer)) add(declaration.name, "function", whole);
                else add(declaration.name, "const", whole, false);
              }
              break;
            }
            default:
              break;
          }
        }
      };
      walk(source.statements);
      result.set(file, out);
    }
  } finally {
    api.close();
    fs.rmSync(project, { recursive: true, force: true });
  }
  return result;
}

// ---- comparison ----

function compare(listed, reference) {
  const used = new Set();
  const pairs = [];
  // Narrowest references first, so a method takes its own symbol before its class could.
  const order = reference.map((r, i) => i).sort((a, b) => reference[a].end - reference[a].start - (reference[b].end - reference[b].start));
  const matchedRef = new Set();
  for (const i of order) {
    const r = reference[i];
    let best = -1;
    let bestScore = -1;
    listed.forEach((s, j) => {
      if (used.has(j) || s.start < r.start || s.start > r.end) return;
      const score = (s.name === r.name ? 2 : 0) + (s.start === r.start ? 1 : 0);
      if (score > bestScore && score > 0) {
        best = j;
        bestScore = score;
      }
    });
    if (best >= 0) {
      used.add(best);
      matchedRef.add(i);
      pairs.push({ listed: listed[best], reference: r });
    }
  }
  const required = reference.filter((r) => r.required);
  const found = reference.filter((r, i) => r.required && matchedRef.has(i)).length;
  const strays = listed.filter((s, j) => !used.has(j));
  const missing = reference.filter((r, i) => r.required && !matchedRef.has(i));
  return { required: required.length, found, listed: listed.length, declarations: used.size, pairs, strays, missing };
}

function percent(part, whole) {
  return whole === 0 ? "  n/a " : `${((100 * part) / whole).toFixed(1).padStart(5)} %`;
}

async function main() {
  const all = filesUnder(root).filter((f) => !path.basename(f).startsWith("."));
  const rows = [];
  for (const language of LANGUAGES) {
    const files = all.filter((f) => language.extensions.includes(path.extname(f)));
    if (files.length === 0) continue;
    let references;
    if (language.reference === "python") {
      const out = execFileSync("python3", [path.join(here, "reference_python.py"), ...files], { encoding: "utf8" });
      references = new Map(Object.entries(JSON.parse(out)));
    } else if (language.reference === "typescript") {
      references = await typescriptDeclarations(files);
    } else {
      references = new Map();
      for (const f of files) references.set(f, await treeSitterDeclarations(language.grammar, fs.readFileSync(f, "utf8")));
    }
    const total = { required: 0, found: 0, listed: 0, declarations: 0, pairs: 0, names: 0, kinds: 0, first: 0, last: 0, early: 0, lines: 0 };
    for (const file of files) {
      const text = fs.readFileSync(file, "utf8");
      total.lines += text.split("\n").length - (text.endsWith("\n") ? 1 : 0);
      const c = compare(listedSymbols(file), references.get(file));
      total.required += c.required;
      total.found += c.found;
      total.listed += c.listed;
      total.declarations += c.declarations;
      total.pairs += c.pairs.length;
      for (const { listed, reference } of c.pairs) {
        total.names += listed.name === reference.name ? 1 : 0;
        total.kinds += listed.kind === reference.kind ? 1 : 0;
        total.first += listed.start === reference.start ? 1 : 0;
        total.last += listed.end === reference.end ? 1 : 0;
        total.early += listed.end < reference.end ? 1 : 0;
      }
      if (verbose) {
        const rel = path.relative(root, file);
        for (const r of c.missing) console.log(`  ${rel}: missing ${r.kind} ${r.name} ${r.start}-${r.end}`);
        for (const s of c.strays) console.log(`  ${rel}: not a declaration: ${s.kind} ${s.name} ${s.start}-${s.end}`);
        for (const { listed, reference } of c.pairs) {
          if (listed.name !== reference.name || listed.kind !== reference.kind || listed.start !== reference.start || listed.end !== reference.end) {
            console.log(`  ${rel}: listed ${listed.kind} ${listed.name} ${listed.start}-${listed.end}, is ${reference.kind} ${reference.name} ${reference.start}-${reference.end}`);
          }
        }
      }
    }
    rows.push({ language: language.name, files: files.length, ...total });
  }

  const header = ["language", "files", "lines", "found of all", "listed are decl.", "names exact", "kinds exact", "first lines", "last lines", "ends early"];
  console.log(header.map((h, i) => (i < 3 ? h.padEnd(i === 0 ? 11 : 6) : h.padStart(17))).join(""));
  for (const r of rows) {
    console.log(
      [
        r.language.padEnd(11),
        String(r.files).padEnd(6),
        String(r.lines).padEnd(6),
        `${r.found}/${r.required} ${percent(r.found, r.required)}`.padStart(17),
        `${r.declarations}/${r.listed} ${percent(r.declarations, r.listed)}`.padStart(17),
        percent(r.names, r.pairs).padStart(17),
        percent(r.kinds, r.pairs).padStart(17),
        percent(r.first, r.pairs).padStart(17),
        percent(r.last, r.pairs).padStart(17),
        String(r.early).padStart(17),
      ].join(""),
    );
  }
  console.log("targets: found ≥ 97 %, listed are declarations ≥ 99 %, names 100 %, last lines ≥ 97 % and none early");
}

await main();
