#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only what is missing:
# Debian packages with apt-get (as root, else through sudo), then npm ci in web/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libepoxy-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev libsodium-dev
  libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm python3
  minisign xvfb xauth xdotool openbox x11-utils chromium webkit2gtk-driver
  desktop-file-utils shared-mime-info dbus-x11 util-linux imagemagick
  clang libclang-rt-dev acl attr
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  openssl curl iproute2
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A Node.js and npm that did not come from Debian's packages count as present.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
