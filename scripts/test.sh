#!/usr/bin/env bash
# Sets everything up, builds, and runs every test twice: a normal build and an
# AddressSanitizer/UBSan build; then builds and checks the Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for variant in release asan; do
  dir=build/$variant
  # The normal build without debug information: it builds and links faster.
  extra=(-DCMAKE_BUILD_TYPE=Release)
  # The sanitizer build keeps line tables only (-g1): its reports still name
  # file and line, and it compiles faster than with full debug information.
  [ "$variant" = asan ] && extra=(-DVANTORLY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1
    -DVANTORLY_BUILD_BENCH=OFF)
  cmake -S . -B "$dir" -G Ninja "${extra[@]}"
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
# The Debian packages from the release build: built, checked and installed
# into a scratch root (tests/packaging/check-packages.sh says what is checked).
tests/packaging/check-packages.sh build/release
