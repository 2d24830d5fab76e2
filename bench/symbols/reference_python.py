#!/usr/bin/env python3
"""Declarations of Python files as Python's own parser sees them, for the symbols bench.

Prints one JSON object mapping each file given to its declarations: functions and classes of the
module and of classes (also inside if/try/with/for/while blocks at those levels), each with its
name, kind, the line of its "def"/"class" keyword and the last line of its body. Functions inside
functions are locals and are left out."""

import ast
import json
import sys


def walk(statements, out):
    for node in statements:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            out.append({"name": node.name, "kind": "function", "start": node.lineno, "end": node.end_lineno, "required": True})
        elif isinstance(node, ast.ClassDef):
            out.append({"name": node.name, "kind": "class", "start": node.lineno, "end": node.end_lineno, "required": True})
            walk(node.body, out)
        elif hasattr(ast, "TypeAlias") and isinstance(node, ast.TypeAlias):
            out.append({"name": node.name.id, "kind": "type", "start": node.lineno, "end": node.end_lineno, "required": True})
        else:
            for field in ("body", "orelse", "finalbody"):
                walk(getattr(node, field, []) or [], out)
            for handler in getattr(node, "handlers", []) or []:
                walk(handler.body, out)


def main():
    result = {}
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read(), filename=path)
        out = []
        walk(tree.body, out)
        result[path] = out
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
