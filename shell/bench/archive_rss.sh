#!/usr/bin/env bash
# The built-in archive stays in the executable's file-backed read-only pages:
# resident memory after start-up must not grow with the archive's size.
# Builds two tiny programs with the real archive step, one around a small
# front end and one around 64 MiB of incompressible files (so the stored blob
# is as large), each touching its whole index and reading the start page, and
# prints both VmRSS figures and their ratio. Fails when the ratio passes 1.25.
#
#   shell/bench/archive_rss.sh [build-dir]   (needs the vlt_mkarchive target built)
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
tool=$(find "$build" -name vlt_mkarchive -type f -perm -u+x -print -quit 2>/dev/null || true)
if [ -z "$tool" ]; then
  echo "archive_rss: no vlt_mkarchive under $build (cmake --build $build --target vlt_mkarchive)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/main.cpp" <<'EOF'
#include <cstdio>
#include <fstream>
#include <string>

#include "lib/archive.h"

int main() {
    const vlt::Archive archive(vlt::builtin_archive());
    unsigned long long touched = 0;
    for (const auto& e : archive.tables().entries) touched += e.key.size() + e.offset + e.size;
    auto page = vlt::archive_get(archive, "/index.html");
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) std::printf("%ld\n", std::stol(line.substr(6)));
    return page && touched ? 0 : 1;
}
EOF

# make_front DIR FILES KIB: a start page and FILES files of KIB random KiB.
make_front() {
  mkdir -p "$1/build"
  echo '<!doctype html><html><body><div id="main"></div></body></html>' >"$1/index.html"
  for i in $(seq 1 "$2"); do head -c "$(($3 * 1024))" /dev/urandom >"$1/build/asset-$i.bin"; done
}

measure() {  # NAME FILES KIB
  make_front "$work/$1-front" "$2" "$3"
  "$tool" --quality 1 "$work/$1-front" "$work/gen" "$1" >/dev/null
  c++ -std=c++20 -O2 -I"$root/shell/src" "$work/main.cpp" "$root/shell/src/lib/archive.cpp" \
    "$work/gen/$1.cpp" "$work/gen/$1.S" $(pkg-config --libs libbrotlidec) -o "$work/$1"
  local rss size
  rss=$("$work/$1")
  size=$(stat -c %s "$work/gen/$1.blob")
  echo "$1 archive: $size bytes stored, executable $(stat -c %s "$work/$1") bytes, VmRSS $rss kB" >&2
  echo "$rss"
}

small=$(measure small 4 16)
large=$(measure large 256 256)
ratio=$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }')
echo "VmRSS small $small kB, large $large kB, ratio large/small $ratio"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.25) }' || { echo "archive_rss: resident memory grows with the archive" >&2; exit 1; }
