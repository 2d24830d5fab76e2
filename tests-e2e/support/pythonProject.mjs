// A source tree shaped like a real Python package, for the window roads: a package whose 2,000-line
// app.py has a module docstring and class docstrings written in sentences ("This class is used
// to …", "registered later (…)", "sorted by (…)") that a textual extractor could take for
// declarations, `__init__`, a def whose body holds a dict literal spanning lines, nested defs, `#`
// comments and triple-quoted strings of both kinds, one of them opened and closed on one line; and
// a helpers.py with a `timedelta | int | None` signature. The line numbers the roads cite are
// exported beside it, so a test states what it expects.

import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

export const APP_FILE = "quill/app.py";
export const APP_FILE_LINES = 2_000;
export const HELPERS_FILE = "quill/helpers.py";

// Words of the docstrings and comments that are no declarations of the package.
export const DOCSTRING_WORDS = ["is", "to", "by", "later", "used", "built", "called", "converted"];

// Builds app.py line by line and notes where each declaration begins and ends.
function appSource() {
  const lines = [];
  const at = {};
  const push = (...more) => lines.push(...more);
  const mark = (name) => (at[name] = lines.length + 1);
  const close = (name) => (at[`${name}:end`] = lines.length);
  push(
    '"""Quill: a small web framework.',
    "",
    "This class is used to route requests to views and to render their replies.",
    "Handlers are registered later (after the app is configured) and sorted by (name, order).",
    "The class is built to be subclassed; see Quill for the details.",
    '"""',
    "from __future__ import annotations",
    "",
    "import os",
    "from datetime import timedelta",
    "",
    "# This class is used to keep state per request; it is not thread safe.",
    "# Call it to (re)load the config, sorted by (priority) first.",
    "",
    "DEFAULTS = {",
    '    "DEBUG": False,',
    '    "SECRET_KEY": None,',
    "}",
    "",
    "",
  );
  mark("class");
  push(
    "class Quill:",
    "    '''The application object.",
    "",
    "    This class is used to hold the configuration, the URL map and the view functions.",
    "    A view is bound to (a rule) by route(); to rebind it later call add_url_rule().",
    "    '''",
    "",
  );
  mark("init");
  push(
    '    def __init__(self, import_name: str, static_folder: str | None = "static") -> None:',
    '        """Create the application.',
    "",
    "        The name is used to (find) resources by (path) later.",
    '        """',
    "        self.import_name = import_name",
    "        self.static_folder = static_folder",
    "        # The configuration starts from a copy of the defaults.",
    "        self.config = dict(DEFAULTS)",
    "        self.view_functions = {}",
  );
  close("init");
  push("");
  mark("makeConfig");
  push(
    "    def make_config(self, instance_relative: bool = False) -> dict:",
    '        """Build the configuration mapping."""',
    "        root = self.root_path",
    "        if instance_relative:",
    '            root = os.path.join(root, "instance")',
    "        defaults = {",
    '            "ENV": "production",',
    '            "DEBUG": False,',
    '            "TESTING": False,',
    '            "PERMANENT_SESSION_LIFETIME": timedelta(days=31),',
    "        }",
    '        return {"root": root, **defaults}',
  );
  close("makeConfig");
  push("");
  mark("route");
  push(
    "    def route(self, rule: str, **options):",
    "        '''Register a view function for a URL rule.",
    "",
    "        It is called to (bind) the decorated function.",
    "        '''",
    "        def decorator(f):",
    '            endpoint = options.pop("endpoint", f.__name__)',
    "",
    "            def wrapped(*args, **kwargs):",
    "                # Forward to (the view) as is.",
    "                return f(*args, **kwargs)",
    "",
    "            self.view_functions[endpoint] = wrapped",
    "            return f",
    "",
    "        return decorator",
  );
  close("route");
  push("", "");
  // Small views, each with a one-line docstring, up to the last function.
  for (let n = 1; lines.length < APP_FILE_LINES - 8; n += 1) {
    if (n === 300) mark("handler300");
    push(`def handler_${n}(request):`, `    """Answer request ${n}."""`, `    return request.reply(${n})`);
    if (n === 300) close("handler300");
    push("");
  }
  while (lines.length < APP_FILE_LINES - 6) push("");
  mark("lifetime");
  push(
    "def session_lifetime(app: Quill) -> timedelta:",
    '    """Answer how long a permanent session lives."""',
    '    value = app.config["PERMANENT_SESSION_LIFETIME"]',
    "    if isinstance(value, int):",
    "        return timedelta(seconds=value)",
    "    return value",
  );
  close("lifetime");
  return { text: `${lines.join("\n")}\n`, at };
}

const app = appSource();
const range = (path, from, to) => ({ path, startLine: app.at[from], endLine: app.at[`${to ?? from}:end`] });

// `Quill.__init__` from its def line to its last line.
export const INIT_METHOD = range(APP_FILE, "init");
// `make_config`: its body holds a dict literal whose closing brace stands on the line before the
// def's last line.
export const MAKE_CONFIG = range(APP_FILE, "makeConfig");
// `route` with its nested `decorator` and `wrapped`.
export const ROUTE_METHOD = range(APP_FILE, "route");
export const HANDLER_300 = range(APP_FILE, "handler300");
export const SESSION_LIFETIME = range(APP_FILE, "lifetime");
export const CLASS_LINE = app.at.class;

const HELPERS = [
  '"""Helpers for timing.',
  "",
  "This class is used to convert durations to (seconds) later.",
  '"""',
  "from datetime import timedelta",
  "",
  "",
  "def get_send_file_max_age(value: timedelta | int | None) -> int | None:",
  '    """Answer the max age in seconds.',
  "",
  "    A value is converted to (seconds) by (total_seconds) when it is a timedelta.",
  '    """',
  "    if value is None:",
  "        return None",
  "    if isinstance(value, timedelta):",
  "        return int(value.total_seconds())",
  "    return value",
  "",
].join("\n");
export const MAX_AGE = { path: HELPERS_FILE, startLine: 8, endLine: 17 };

export const PYTHON_PROJECT_FILES = {
  "quill/__init__.py": () => 'from .app import Quill\n\n__all__ = ["Quill"]\n',
  [APP_FILE]: () => app.text,
  [HELPERS_FILE]: () => HELPERS,
  "README.md": () => "# quill\n\nA small web framework.\n",
};

/** Writes the tree into a new folder under the system's temporary folder and answers the folder. */
export function makePythonProject(prefix) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  for (const [path, text] of Object.entries(PYTHON_PROJECT_FILES)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text());
  }
  return root;
}
