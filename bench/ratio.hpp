#pragma once
// Measures a body against its floor in one run: the two are timed in turns, so that both
// meet the same machine (other programs, the disk's cache, the clock's speed), and the
// medians are compared.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qv::bench {

struct Ratio {
  double measured_ms = 0;
  double floor_ms = 0;
  double ratio() const { return floor_ms > 0 ? measured_ms / floor_ms : 0; }
};

// What a timing counts: the wall clock (for work that waits on the disk), or the CPU
// time of the calling thread (for work that only computes: a busy machine that takes the
// processor away then changes nothing).
enum class Clock { wall, thread_cpu };

inline double now_ms(Clock clock) {
  if (clock == Clock::wall) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

// Milliseconds per call of `body`, timed over `repeat` calls in a row.
template <typename Body>
double time_ms(Body& body, int repeat, Clock clock = Clock::wall) {
  const double start = now_ms(clock);
  for (int i = 0; i < repeat; ++i) body();
  return (now_ms(clock) - start) / repeat;
}

inline double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// `rounds` turns of floor and body, each call repeated `repeat` times (for bodies too
// quick to time alone); the order swaps every turn, so neither always runs on what the
// other left behind; one warm-up turn first.
template <typename Measured, typename Floor>
Ratio compare(Measured&& measured, Floor&& floor, int rounds, int repeat = 1, Clock clock = Clock::wall) {
  (void)time_ms(floor, repeat, clock);
  (void)time_ms(measured, repeat, clock);
  std::vector<double> measured_times, floor_times;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) floor_times.push_back(time_ms(floor, repeat, clock));
    measured_times.push_back(time_ms(measured, repeat, clock));
    if (round % 2 == 1) floor_times.push_back(time_ms(floor, repeat, clock));
  }
  return {median(measured_times), median(floor_times)};
}

// "name: 4.102 ms against floor-name 3.501 ms = 1.17× (goal ≤ 1.5×)"
inline void print(std::string_view name, std::string_view floor_name, const Ratio& ratio, double goal) {
  std::printf("%-44.*s %9.4f ms   %-28.*s %9.4f ms   ratio %.2f×  (goal ≤ %.1f×)%s\n", static_cast<int>(name.size()),
              name.data(), ratio.measured_ms, static_cast<int>(floor_name.size()), floor_name.data(), ratio.floor_ms,
              ratio.ratio(), goal, ratio.ratio() <= goal ? "" : "  ABOVE GOAL");
}

}  // namespace qv::bench
