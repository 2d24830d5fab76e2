#!/usr/bin/env bash
# Prints how long the API-key commands of lanternfly-invoke take against the Secret Service:
# on a private session bus with nothing providing org.freedesktop.secrets (the command must fail
# well within a second), and with an unlocked gnome-keyring on that bus.
# Usage: bench/secret_service_latency.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-10}"
invoke="$(cd "$build" && pwd)/backend/lanternfly-invoke"
work="$(mktemp -d)"
bus_pid=""
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/services" "$work/home"
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
started="$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1)"
bus="$(sed -n 1p <<<"$started")"
bus_pid="$(sed -n 2p <<<"$started")"

source "$(dirname "$0")/lib/measure.sh"
measure_env=(HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
  DBUS_SESSION_BUS_ADDRESS="$bus")

key='{"apiKey":"sk-bench-0123456789"}'
measure "set_api_key, no Secret Service on the bus" set_api_key "$key"
measure "get_api_key_status, no Secret Service" get_api_key_status

printf 'bench' | env HOME="$work/keyring" XDG_DATA_HOME="$work/keyring/data" XDG_RUNTIME_DIR="$work" \
  DBUS_SESSION_BUS_ADDRESS="$bus" gnome-keyring-daemon --unlock --components=secrets >/dev/null
measure "set_api_key, unlocked gnome-keyring" set_api_key "$key"
measure "get_api_key_status, unlocked gnome-keyring" get_api_key_status
measure "get_llm_config, unlocked gnome-keyring" get_llm_config
