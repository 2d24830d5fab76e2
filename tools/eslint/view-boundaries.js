// An ESLint rule that resolves every relative or src-rooted import and refuses one that crosses
// from a view area into another area, or from lib/ and components/ into views/ or the app root; and
// keeps lib/ free of React (React, its DOM renderer and the React binding of the query cache), so
// hooks and providers live beside the components, and free of the interface's language set-up
// (i18n/): lib code is handed the language by its caller. Lib tests may load the catalogue.
import path from "node:path";

// Packages whose imports make a module React code.
const REACT_PACKAGES = ["react", "react-dom", "@tanstack/react-query"];

function isReactPackage(specifier) {
  return REACT_PACKAGES.some((name) => specifier === name || specifier.startsWith(`${name}/`));
}

const TEST_FILE = /\.test\.(ts|tsx|mjs)$/;

function sourceRoot(filename) {
  const marker = `${path.sep}src${path.sep}`;
  const at = filename.lastIndexOf(marker);
  return at < 0 ? null : filename.slice(0, at + marker.length - 1);
}

// "views/reader/x.ts" -> { layer: "views", area: "reader" }; "lib/ai/x.ts" -> { layer: "lib" }.
function place(root, file) {
  const parts = path.relative(root, file).split(path.sep);
  if (parts[0] === "..") return null;
  return { layer: parts[0], area: parts[0] === "views" ? parts[1] : undefined };
}

export const viewBoundaries = {
  meta: {
    type: "problem",
    messages: {
      crossArea: "A view area never imports another area's files ({{from}} -> {{to}}); move what is shared to components/ or lib/.",
      upward: "{{from}} never depends on views or the app root.",
      reactInLib: "lib/ holds no React ({{specifier}}); hooks and providers go to components/.",
      i18nInLib: "lib/ never imports i18n/; take the language as an argument or return catalogue keys for the view to translate.",
    },
    schema: [],
  },
  create(context) {
    const filename = context.filename ?? context.getFilename();
    const root = sourceRoot(filename);
    if (!root) return {};
    const here = place(root, filename);
    const check = (node, specifier) => {
      if (typeof specifier !== "string") return;
      if (here?.layer === "lib" && isReactPackage(specifier)) {
        context.report({ node, messageId: "reactInLib", data: { specifier } });
        return;
      }
      let target;
      if (specifier.startsWith(".")) target = path.resolve(path.dirname(filename), specifier);
      else if (specifier.startsWith("src/")) target = path.join(path.dirname(root), specifier);
      else return;
      const there = place(root, target);
      if (!here || !there) return;
      if (here.layer === "views" && there.layer === "views" && there.area && there.area !== here.area) {
        context.report({ node, messageId: "crossArea", data: { from: here.area, to: there.area } });
      } else if ((here.layer === "lib" || here.layer === "components") && (there.layer === "views" || there.layer === "main")) {
        context.report({ node, messageId: "upward", data: { from: here.layer } });
      } else if (here.layer === "lib" && there.layer === "i18n" && !TEST_FILE.test(filename)) {
        context.report({ node, messageId: "i18nInLib" });
      }
    };
    return {
      ImportDeclaration: (node) => check(node, node.source.value),
      ExportNamedDeclaration: (node) => node.source && check(node, node.source.value),
      ExportAllDeclaration: (node) => check(node, node.source.value),
      ImportExpression: (node) => node.source.type === "Literal" && check(node, node.source.value),
    };
  },
};

export default { rules: { "view-boundaries": viewBoundaries } };
