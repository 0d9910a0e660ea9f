#!/usr/bin/env bash
# Builds the two Debian packages, vantorly (the client) and vantorly-server,
# into build/packages/ with CPack from a release build: build/release, or the
# build folder given as the first argument (configured and built when
# missing; an up-to-date build is not built again).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
out=$PWD/build/packages
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
if grep -q '^VANTORLY_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is a sanitizer build; package a release build" >&2
  exit 1
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}"
mkdir -p "$out"
rm -rf "$out/.cpack"
rm -f "$out"/vantorly_*.deb "$out"/vantorly-server_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$out/.cpack" >"$out/cpack.log" || { cat "$out/cpack.log" >&2; exit 1; }
mv "$out"/.cpack/*.deb "$out"/
rm -rf "$out/.cpack"
ls "$out"/*.deb
