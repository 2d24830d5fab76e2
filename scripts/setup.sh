#!/usr/bin/env bash
# Installs what building and testing Lanternfly needs on a fresh Debian 12 machine (run as root or
# with sudo available), then the front end's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config git
  # back-end libraries
  nlohmann-json3-dev libre2-dev libicu-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libzip-dev
  libcurl4-openssl-dev libssl-dev libsecret-1-dev libbrotli-dev brotli libgtest-dev libgmock-dev libxxhash-dev
  libwebkit2gtk-4.1-dev
  # test harness: window under Xvfb, WebDriver, Secret Service, browser pages
  xvfb xauth webkit2gtk-driver gnome-keyring libsecret-tools dbus dbus-x11 libglib2.0-bin
  chromium fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji python3-selenium zip unzip curl x11-utils
  # validating exported EPUB packages (run as `java -jar /usr/share/java/epubcheck.jar`)
  epubcheck
  # opening folders in the desktop's file manager
  xdg-utils
  # fuzzing the parsers with libFuzzer (scripts/fuzz.sh)
  clang-14 libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
