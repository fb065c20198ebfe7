#!/usr/bin/env bash
# Installs the desktop integration into a staging prefix and checks it as the
# desktop would read it: the entry validates, and the MIME database built
# from our package maps figure and construction files to our types, which
# the entry claims.
set -euo pipefail
cmake_bin=$1 build=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

"$cmake_bin" --install "$build" --prefix "$stage/prefix" --component desktop >/dev/null
share=$stage/prefix/share
export XDG_DATA_DIRS=$share XDG_DATA_HOME=$stage/home XDG_CONFIG_HOME=$stage/home XDG_CONFIG_DIRS=$stage/home
desktop-file-validate "$share/applications/veltrisca.desktop"
update-mime-database "$share/mime"
update-desktop-database "$share/applications"
for size in 16 24 32 48 64 256; do
  test -f "$share/icons/hicolor/${size}x${size}/apps/veltrisca.png" || { echo "missing icon $size"; exit 1; }
done

mkdir -p "$stage/files" "$stage/home" "$stage/bin"
# An empty file is sniffed as text: give each some content.
echo '{}' >"$stage/files/figure.vtj"
echo '{}' >"$stage/files/Figure.VTC"
echo 'x' >"$stage/files/notes.txt"
# GIO lists an entry only when its program is on PATH; the program itself may
# not be built, and this test is about the entry.
printf '#!/bin/sh\n' >"$stage/bin/veltrisca"
chmod +x "$stage/bin/veltrisca"
export PATH=$stage/bin:$PATH
type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }

fail=0
check() {  # name, expected, actual
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; fail=1; fi
}
check "a .vtj file" application/x-veltrisca "$(type_of "$stage/files/figure.vtj")"
check "a .VTC file, in upper case" application/x-veltrisca-construction "$(type_of "$stage/files/Figure.VTC")"
check "another file is not ours" text/plain "$(type_of "$stage/files/notes.txt")"
claims() {  # whether GIO lists our entry for a MIME type
  local apps
  apps=$(gio mime "$1")
  case $apps in *veltrisca.desktop*) echo yes ;; *) echo no ;; esac
}
check "the entry opens figures" yes "$(claims application/x-veltrisca)"
check "the entry opens constructions" yes "$(claims application/x-veltrisca-construction)"
exit $fail
