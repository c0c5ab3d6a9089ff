#!/usr/bin/env bash
# scripts/test-deb-chroot without --deb checks the .deb that scripts/package made, whatever else
# scripts/package prints after it (the Windows installer, build lines). Its first stage runs from
# a copy of the script beside a stand-in scripts/package, with stand-ins for cmake and for the
# unshare that starts the second stage, which notes the package it was handed.
#
#   test_deb_chroot_test.sh REPO
set -euo pipefail
repo=$1
((EUID == 0)) || {
  echo "the script needs root: skipped"
  exit 77
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/bin" "$work/cache/zv-launcher"
cp "$repo/scripts/test-deb-chroot" "$work/scripts/"
out=$work/build/release/package
cat >"$work/scripts/package" <<SCRIPT
#!/bin/sh
mkdir -p "$out"
touch "$out/zv-emu-launcher_0.1.11_amd64.deb" "$out/zv-emu-launcher-0.1.11-setup.exe"
echo "$out/zv-emu-launcher_0.1.11_amd64.deb"
echo "[1/2] Building CXX object launcher/main.cpp.obj"
echo "$out/zv-emu-launcher-0.1.11-setup.exe"
SCRIPT
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\necho "$deb" >"%s"\n' "$work/handed" >"$work/bin/unshare"
chmod +x "$work/scripts/"* "$work/bin/"*
# A base system already made, so no debootstrap runs.
tar -cf "$work/cache/zv-launcher/debian12-root.tar" -T /dev/null

if ! PATH="$work/bin:$PATH" XDG_CACHE_HOME="$work/cache" "$work/scripts/test-deb-chroot" \
  >"$work/output" 2>&1; then
  cat "$work/output"
  echo "test-deb-chroot failed with stand-ins for what it calls"
  exit 1
fi
handed=$(cat "$work/handed")
if [[ $handed != "$out/zv-emu-launcher_0.1.11_amd64.deb" ]]; then
  cat "$work/output"
  echo "the second stage was handed '$handed', not the .deb"
  exit 1
fi
echo "the second stage was handed the .deb"
