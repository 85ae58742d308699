#!/usr/bin/env bash
# Configures (once) and builds everything into build/ (or $QV_BUILD_DIR).
# QV_TEST_SEAMS=ON or OFF sets whether the program reads the test seams (automation,
# scripted dialogs, the test proxy and certificate): scripts/test.sh asks for ON,
# scripts/run.sh for OFF. Unset, the folder keeps what it has (OFF when new). Switching
# re-configures in place and rebuilds the one file that reads them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QV_BUILD_DIR:-build}
seams=()
if [[ -n "${QV_TEST_SEAMS:-}" ]]; then
  case "$QV_TEST_SEAMS" in
    ON | OFF) seams=(-DQV_TEST_SEAMS="$QV_TEST_SEAMS") ;;
    *) echo "QV_TEST_SEAMS must be ON or OFF, not '$QV_TEST_SEAMS'" >&2; exit 2 ;;
  esac
fi
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${seams[@]}" "$@"
elif ((${#seams[@]})) && ! grep -qx "QV_TEST_SEAMS:BOOL=$QV_TEST_SEAMS" "$build_dir/CMakeCache.txt"; then
  cmake "$build_dir" "${seams[@]}" >/dev/null
fi
cmake --build "$build_dir" --parallel "$(nproc)"
