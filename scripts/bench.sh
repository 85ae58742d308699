#!/usr/bin/env bash
# Builds and runs every benchmark (native and page); not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
QV_BUILD_DIR=${QV_BENCH_DIR:-build-bench}
export QV_BUILD_DIR
if [[ ! -f "$QV_BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$QV_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=ON -DQV_BUILD_TESTS=OFF
fi
cmake --build "$QV_BUILD_DIR" --parallel "$(nproc)"
for program in "$QV_BUILD_DIR"/bench/bench_*; do
  [[ -x "$program" ]] && "$program"
done
node bench/page/run.mjs
node bench/page/race_state.mjs
node bench/page/replay.mjs
