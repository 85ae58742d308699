// Serving each embedded asset against the floor of decoding its Brotli stream alone,
// into a fresh buffer of the right size as any answer needs. Usage: bench_asset_serving [rounds]
#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "context/asset_table.hpp"
#include "ratio.hpp"

namespace {

struct Measured {
  std::string key;
  qv::bench::Ratio ratio;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const auto context = qv::context::build_app_context();
  if (!context) return 1;
  const auto& table = qv::context::embedded_assets();

  std::vector<Measured> all;
  for (const auto& entry : table.assets) {
    const std::string key(qv::context::entry_key(table, entry));
    const auto stream = qv::context::entry_stream(table, entry);
    const std::string uri = "qiro://localhost" + key;
    auto serve = [&] {
      auto response = context->assets(uri);
      if (response.status != 200) std::abort();
    };
    auto decode = [&] {
      std::string output(static_cast<std::size_t>(entry.decoded_length), '\0');
      std::size_t written = output.size();
      BrotliDecoderDecompress(stream.size(), stream.data(), &written, reinterpret_cast<std::uint8_t*>(output.data()));
      if (written != output.size()) std::abort();
    };
    // Enough calls per timing to last about a fifth of a millisecond.
    const double once = qv::bench::time_ms(decode, 1, qv::bench::Clock::thread_cpu);
    const int repeat = std::clamp(static_cast<int>(0.2 / std::max(once, 1e-6)), 1, 2000);
    // Both only compute: their processor time is what they cost, whatever else runs.
    all.push_back({key, qv::bench::compare(serve, decode, rounds, repeat, qv::bench::Clock::thread_cpu)});
  }

  qv::bench::Ratio total;
  for (const auto& measured : all) {
    total.measured_ms += measured.ratio.measured_ms;
    total.floor_ms += measured.ratio.floor_ms;
  }
  std::printf("asset serving (%zu assets, %d rounds, medians of processor time)\n", all.size(), rounds);
  qv::bench::print("every asset, one request each", "bare Brotli decode", total, 1.2);
  for (const char* key : {"/ewc_dashboard.html", "/app.js", "/vendor/chart.umd.min.js"}) {
    for (const auto& measured : all) {
      if (measured.key == key) qv::bench::print(measured.key, "bare Brotli decode", measured.ratio, 1.2);
    }
  }
  std::sort(all.begin(), all.end(), [](const Measured& a, const Measured& b) { return a.ratio.ratio() > b.ratio.ratio(); });
  std::printf("highest ratios:\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(5, all.size()); ++i) {
    qv::bench::print(all[i].key, "bare Brotli decode", all[i].ratio, 1.2);
  }
  return 0;
}
