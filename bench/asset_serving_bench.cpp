#include <benchmark/benchmark.h>

#include <brotli/decode.h>

#include <string>

#include "context/app_context.hpp"
#include "context/asset_table.hpp"

namespace {

const qv::framework::ApplicationContext& context() {
  static const qv::framework::ApplicationContext built = *qv::context::build_app_context();
  return built;
}

// A request answered through the context's resolver: lookup, one decode, MIME, policy.
void serve(benchmark::State& state, const std::string& uri) {
  const auto& assets = context().assets;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = assets(uri);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The floor: Brotli alone, into a fresh buffer of the right size, as any answer needs.
void bare_decode(benchmark::State& state, const std::string& key) {
  const auto& table = qv::context::embedded_assets();
  const auto stream = qv::context::entry_stream(table, *qv::context::find_entry(table, key));
  const std::size_t size = qv::context::find_asset(table, key)->size();
  for (auto _ : state) {
    std::string output(size, '\0');
    std::size_t written = output.size();
    BrotliDecoderDecompress(stream.size(), stream.data(), &written, reinterpret_cast<std::uint8_t*>(output.data()));
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_ServeApplicationPage(benchmark::State& state) { serve(state, "qiro://localhost/ewc_dashboard.html"); }
void BM_DecodeApplicationPage(benchmark::State& state) { bare_decode(state, "/ewc_dashboard.html"); }
void BM_ServeAppScript(benchmark::State& state) { serve(state, "qiro://localhost/app.js"); }
void BM_DecodeAppScript(benchmark::State& state) { bare_decode(state, "/app.js"); }
// A large script, where the decode dominates and the ratio shows best.
void BM_ServeChartScript(benchmark::State& state) { serve(state, "qiro://localhost/vendor/chart.umd.min.js"); }
void BM_DecodeChartScript(benchmark::State& state) { bare_decode(state, "/vendor/chart.umd.min.js"); }

void BM_LookupAppScript(benchmark::State& state) {
  const auto& table = qv::context::embedded_assets();
  for (auto _ : state) benchmark::DoNotOptimize(qv::context::find_entry(table, "/app.js"));
}

void BM_LookupMiss(benchmark::State& state) {
  const auto& table = qv::context::embedded_assets();
  for (auto _ : state) benchmark::DoNotOptimize(qv::context::find_entry(table, "/docs/fr/nowhere.html"));
}

}  // namespace

BENCHMARK(BM_ServeApplicationPage);
BENCHMARK(BM_DecodeApplicationPage);
BENCHMARK(BM_ServeAppScript);
BENCHMARK(BM_DecodeAppScript);
BENCHMARK(BM_ServeChartScript);
BENCHMARK(BM_DecodeChartScript);
BENCHMARK(BM_LookupAppScript);
BENCHMARK(BM_LookupMiss);
