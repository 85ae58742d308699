#!/usr/bin/env bash
# Builds and runs every benchmark (native, page, start-up); not part of the tests. Each
# ratio benchmark prints its figure, its floor measured in the same run, and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
QV_BUILD_DIR=${QV_BENCH_DIR:-build-bench}
export QV_BUILD_DIR
# The program's own optimisation (scripts/build.sh), so the figures are those of what ships;
# the test seams are in, since the start-up benchmark drives the window as the tests do.
cmake -S . -B "$QV_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_BENCHMARKS=ON -DQV_BUILD_TESTS=OFF \
  -DQV_TEST_SEAMS=ON >/dev/null
cmake --build "$QV_BUILD_DIR" --parallel "$(nproc)"
for program in "$QV_BUILD_DIR"/bench/bench_*; do
  [[ -x "$program" ]] && "$program"
done
node bench/page/run.mjs
node bench/page/race_state.mjs
node bench/page/replay.mjs
node bench/page/poll.mjs
node bench/page/national.mjs
node bench/page/alerts.mjs
node bench/page/dashboard.mjs
node bench/page/help_search.mjs
# Start to first paint of the real program, beside a minimal WebKitGTK program of our own.
bench_dir=$(realpath "$QV_BUILD_DIR")
QV_BINARY="$bench_dir/qiro-vantor" QV_MINIMAL_WEBVIEW="$bench_dir/bench/minimal_webview" \
  QV_TEST_OUTPUT="$bench_dir/bench-output" xvfb-run -a -s "-screen 0 1920x1200x24" node bench/first_paint/run.mjs
# The help window's first paint after F1, beside the same minimal program on the help page.
QV_BINARY="$bench_dir/qiro-vantor" QV_MINIMAL_WEBVIEW="$bench_dir/bench/minimal_webview" \
  QV_TEST_OUTPUT="$bench_dir/bench-output" xvfb-run -a -s "-screen 0 1920x1200x24" node bench/first_paint/help_window.mjs
# Memory with a 24-hour race loaded and every view opened, beside the same minimal program.
QV_BINARY="$bench_dir/qiro-vantor" QV_MINIMAL_WEBVIEW="$bench_dir/bench/minimal_webview" \
  QV_TEST_OUTPUT="$bench_dir/bench-output" xvfb-run -a -s "-screen 0 1920x1200x24" node bench/memory/run.mjs
# A 5-second poll of a 24-hour race followed live, in the main window alone and reaching
# three detached panels' windows; then a x3600 replay the three windows follow.
QV_BINARY="$bench_dir/qiro-vantor" QV_TEST_OUTPUT="$bench_dir/bench-output" xvfb-run -a -s "-screen 0 1920x1200x24" node bench/windows/run.mjs
# The race report of a 24-hour race from the click to the print dialog, beside a static
# document of the same page count through the same print window.
QV_BINARY="$bench_dir/qiro-vantor" QV_TEST_OUTPUT="$bench_dir/bench-output" node bench/report/run.mjs
