#include <benchmark/benchmark.h>

#include "commands/app_info.hpp"

// The cheapest command of all: the floor against which the others are read.
static void BM_AppVersion(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::commands::app_version());
}
BENCHMARK(BM_AppVersion);
