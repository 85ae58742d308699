#pragma once
// The one way the commands start another program (the PDF extractor, the desktop's
// folder handler), so that every child gets the same care: started by absolute path
// with its arguments as given (no shell reads them), standard input from /dev/null,
// no descriptor of ours beyond 0, 1 and 2 (and the one pipe asked for), default signal
// actions and nothing blocked, the resource limits asked for, killed at its time limit,
// and always reaped.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace qv::commands {

struct ChildRequest {
  // An absolute path, never searched for; a relative one is refused.
  std::filesystem::path program{};
  // What follows the program's own name in its argument list, handed over unchanged.
  std::vector<std::string> arguments{};
  // When set, the child's end of a pipe sits at this descriptor (1, or 3 and above) and
  // `run_child` gathers what the child writes there.
  std::optional<int> output_descriptor{};
  // The child's standard output goes to /dev/null instead of ours.
  bool discard_standard_output = false;
  // The child's address-space limit in bytes (RLIMIT_AS, soft and hard).
  std::optional<std::uint64_t> address_space_limit{};
  // Counted from the start: a child still running then is killed (SIGKILL).
  std::optional<std::chrono::milliseconds> time_limit{};
};

struct ChildEnd {
  enum class Kind { exited, killed_by_signal, timed_out };
  Kind kind = Kind::exited;
  int status = 0;      // the exit status, or the number of the signal that ended it
  std::string output{};  // what the child wrote to `output_descriptor`
};

// Starts the child and waits until it has ended (or was killed at its time limit),
// gathering its output meanwhile; the child has been reaped when this returns. The
// error is the system's text of why it could not start ("No such file or directory (os
// error 2)"), "program path not absolute" or "invalid output descriptor".
Result<ChildEnd> run_child(const ChildRequest& request);

// Starts the child without waiting for it: a thread of its own waits for its end, kills
// it at its time limit when one is set, and reaps it. An output descriptor is refused.
Result<void> start_child(const ChildRequest& request);

}  // namespace qv::commands
