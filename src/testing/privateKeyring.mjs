// A session bus of its own with an unlocked gnome-keyring on it, for tests whose back end keeps
// secrets (keys, sign-in tokens) in the Secret Service: what one test stores is never seen by
// another running beside it, nor by the user's own keyring. Shared by the Vitest shell over the
// real back end and the headless-Chromium checks.

import { execFileSync, spawnSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";

function hasProgram(name) {
  return spawnSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" }).status === 0;
}

/**
 * Starts the bus and the keyring under `root` (a throwaway folder). Undefined when dbus-daemon or
 * gnome-keyring-daemon is not installed or the keyring does not come up.
 */
export async function startPrivateKeyring(root) {
  if (!hasProgram("dbus-daemon") || !hasProgram("gnome-keyring-daemon")) return undefined;
  const folder = join(root, "bus");
  await mkdir(join(folder, "services"), { recursive: true });
  await mkdir(join(folder, "runtime"), { recursive: true, mode: 0o700 });
  await writeFile(
    join(folder, "bus.conf"),
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=${folder}</listen>
  <servicedir>${join(folder, "services")}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const started = execFileSync("dbus-daemon", [`--config-file=${join(folder, "bus.conf")}`, "--fork", "--print-address=1", "--print-pid=1"], {
    encoding: "utf8",
    timeout: 10_000,
  }).split("\n");
  const address = started[0]?.trim() ?? "";
  const pid = Number(started[1]);
  const stop = () => {
    // The keyring daemon leaves when its bus goes away.
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // already gone
    }
  };
  const keyringHome = join(folder, "keyring");
  await mkdir(join(keyringHome, "data"), { recursive: true });
  const keyringEnv = {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: keyringHome,
    XDG_DATA_HOME: join(keyringHome, "data"),
    XDG_RUNTIME_DIR: join(folder, "runtime"),
    DBUS_SESSION_BUS_ADDRESS: address,
  };
  const unlocked = spawnSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    input: "lanternfly-test",
    env: keyringEnv,
    timeout: 10_000,
    stdio: ["pipe", "ignore", "ignore"],
  });
  if (unlocked.status !== 0) {
    stop();
    return undefined;
  }
  // The daemon takes its bus name after the starter returns; wait (boundedly) until it answers.
  for (let attempt = 0; attempt < 200; attempt++) {
    const owner = spawnSync(
      "gdbus",
      ["call", "--address", address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
        "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"],
      { encoding: "utf8", timeout: 5000 },
    );
    if (owner.status === 0 && owner.stdout.includes("true")) return { address, stop };
    await new Promise((resolveWait) => setTimeout(resolveWait, 50));
  }
  stop();
  return undefined;
}
