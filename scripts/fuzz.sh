#!/usr/bin/env bash
# Builds the fuzz targets (clang 16 with libc++, libFuzzer, AddressSanitizer, UBSan) in
# their own folder and runs each for a budget, from its committed seeds (fuzz/corpus/<name>)
# and what earlier runs found (<build>/corpus/<name>). Prints per target the runs, the
# executions per second and the findings; a finding (crash, leak, timeout, out of memory)
# is kept in <build>/findings/<name>/ and makes the exit status non-zero. The page's
# parsers of outside files run beside them as targets named page_* (a node script,
# tests/page/fuzz/fuzz.mjs), printed in the same columns.
#   scripts/fuzz.sh [seconds per target, default 60] [target...]   (default: every target)
#   QV_FUZZ_RUNS=N stops a target after N runs; QV_FUZZ_DIR names the build folder (build-fuzz).
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))

packages=(clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev)
missing=()
for package in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "[fuzz] installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq || exit 1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || exit 1
fi

build_dir=${QV_FUZZ_DIR:-build-fuzz}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DQV_FUZZ=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null || exit 1
fi
cmake --build "$build_dir" --parallel "$(nproc)" >"$build_dir/build.log" 2>&1 || { tail -n 30 "$build_dir/build.log"; exit 1; }

targets=()
page_targets=()
for target in "$@"; do
  if [[ $target == page_* ]]; then page_targets+=("$target"); else targets+=("$target"); fi
done
every_page_target=0
if (($# == 0)); then
  for program in "$build_dir"/fuzz/fuzz_*; do targets+=("${program##*/fuzz_}"); done
  every_page_target=1
fi

failed=0
printf '%-20s %12s %10s  %s\n' target runs execs/s findings
for target in "${targets[@]}"; do
  program="$build_dir/fuzz/fuzz_$target"
  corpus="$build_dir/corpus/$target"
  findings="$build_dir/findings/$target"
  log="$build_dir/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  [[ -x "$program" ]] || { echo "[fuzz] no target $target"; failed=1; continue; }
  runs_limit=()
  [[ -n "${QV_FUZZ_RUNS:-}" ]] && runs_limit=("-runs=$QV_FUZZ_RUNS")
  # New inputs go to the first folder; the committed seeds are only read.
  "$program" -max_total_time="$seconds" "${runs_limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  rate=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  found=$(find "$findings" -type f | wc -l)
  if ((status != 0 || found > 0)); then
    failed=1
    printf '%-20s %12s %10s  %s (see %s)\n' "$target" "${runs:-0}" "${rate:-0}" "$found" "$log"
    grep -m 3 -E 'ERROR|expectation failed|SUMMARY' "$log" | sed 's/^/    /'
  else
    printf '%-20s %12s %10s  %s\n' "$target" "${runs:-0}" "${rate:-0}" 0
  fi
done

if ((every_page_target || ${#page_targets[@]})); then
  page_runs=()
  [[ -n "${QV_FUZZ_RUNS:-}" ]] && page_runs=(--runs "$QV_FUZZ_RUNS")
  node tests/page/fuzz/fuzz.mjs --seconds "$seconds" "${page_runs[@]}" --findings "$build_dir/findings" "${page_targets[@]}" || failed=1
fi
exit $failed
