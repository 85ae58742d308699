#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test layer:
#   native   GoogleTest programs under ctest
#   logic    the page's pure modules under node --test
#   browser  the page in Debian's Chromium, driven by playwright-core
#   e2e      the real program, each test file on an X server (Xvfb) of its own
#   fuzz     every fuzz target for a few seconds (QV_FUZZ_SECONDS, default 2), so they keep building
# Each layer prints "<layer>: N passed, N failed"; the last line adds them up.
# Every layer runs even when an earlier one failed; the exit status is non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
# The end-to-end tests drive the program and trust their stand-ins through the test seams.
QV_TEST_SEAMS=ON scripts/build.sh || exit 1

build_dir=$(realpath "${QV_BUILD_DIR:-build}")
output_dir="$build_dir/test-output"
mkdir -p "$output_dir"
export QV_BUILD_DIR="$build_dir" QV_TEST_OUTPUT="$output_dir" QV_BINARY="$build_dir/qiro-vantor"
jobs=$(nproc)

total_passed=0
total_failed=0
report() {  # layer passed failed
  echo "$1: $2 passed, $3 failed"
  total_passed=$((total_passed + $2))
  total_failed=$((total_failed + $3))
}

run_native() {
  local log="$output_dir/native.log"
  ctest --test-dir "$build_dir" --parallel "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$log"
  local line passed=0 failed=0
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n "$line" ]]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$(( $(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line") - failed ))
  else
    failed=1
  fi
  report native "$passed" "$failed"
}

run_node_layer() {  # layer folder [command prefix...]
  local layer=$1 folder=$2
  shift 2
  local files=("$folder"/*.test.mjs)
  if [[ ! -e "${files[0]}" ]]; then report "$layer" 0 0; return; fi
  local log="$output_dir/$layer.log" status
  "$@" node --test --test-reporter=tap --test-concurrency=2 "${files[@]}" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local passed failed
  passed=$(grep -aE '^# pass [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  failed=$(grep -aE '^# fail [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || echo 1)
  [[ $status -ne 0 && $failed -eq 0 ]] && failed=1
  report "$layer" "${passed:-0}" "${failed:-0}"
}

run_fuzz() {
  local log="$output_dir/fuzz.log" started=$SECONDS
  scripts/fuzz.sh "${QV_FUZZ_SECONDS:-2}" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]} passed failed
  # A target's line: name, runs, executions per second, findings.
  passed=$(awk '$2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ && $4 == "0"' "$log" | wc -l)
  failed=$(awk '$2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ && $4 != "0"' "$log" | wc -l)
  [[ $status -ne 0 && $failed -eq 0 ]] && failed=1
  echo "[fuzz] $((SECONDS - started)) s, set-up and build included"
  report fuzz "$passed" "$failed"
}

run_native
run_node_layer logic tests/page/logic
run_node_layer browser tests/page/browser
run_node_layer e2e tests/e2e
run_fuzz

echo "total: $total_passed passed, $total_failed failed"
[[ $total_failed -eq 0 ]]
