// A project fixture served by real git over loopback HTTP: a work tree committed once, cloned bare
// and prepared for git's "dumb" HTTP protocol, and a static file server on 127.0.0.1 for it.

import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, normalize, sep } from "node:path";

export const FIXTURE_AUTHOR = ["-c", "user.name=Fixture", "-c", "user.email=fixture@example.invalid"];

export const git = (cwd, ...args) => execFileSync("git", args, { cwd, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

// Serves a folder of static files; enough for git's "dumb" HTTP protocol.
export function serveFolder(folder) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const file = normalize(join(folder, path));
    if (!file.startsWith(folder + sep)) return void response.writeHead(403).end();
    try {
      if (!statSync(file).isFile()) throw new Error("not a file");
      response.writeHead(200, { "Content-Type": "application/octet-stream" }).end(readFileSync(file));
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// Commits `files` (path -> text) in a new repository below `root` and answers the folder that
// serves its bare clone as `<name>.git`.
export function makeBareRepository(root, files, name) {
  const work = join(root, "work");
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(work, path, ".."), { recursive: true });
    writeFileSync(join(work, path), text);
  }
  git(work, "init", "-q", "-b", "main");
  git(work, ...FIXTURE_AUTHOR, "add", ".");
  git(work, ...FIXTURE_AUTHOR, "commit", "-q", "-m", "fixture");
  const served = join(root, "served");
  mkdirSync(served);
  git(root, "clone", "-q", "--bare", work, join(served, `${name}.git`));
  git(join(served, `${name}.git`), "update-server-info");
  return served;
}
