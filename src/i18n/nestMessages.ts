// Turns a flat message table ("namespace.name" keys) into the nested tree i18next reads.

export type MessageTable = Record<string, string>;

type Tree = { [name: string]: string | Tree };

/** "a.b.c": "x" becomes { a: { b: { c: "x" } } }. */
export function nestMessages(table: MessageTable): Tree {
  const root: Tree = {};
  for (const [key, text] of Object.entries(table)) {
    const names = key.split(".");
    let node = root;
    names.slice(0, -1).forEach((name) => {
      const next = node[name];
      if (typeof next === "object") {
        node = next;
      } else {
        const created: Tree = {};
        node[name] = created;
        node = created;
      }
    });
    node[names[names.length - 1]!] = text;
  }
  return root;
}
