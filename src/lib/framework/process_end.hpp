#pragma once
// How the program ends: with its exit status, or started anew (the process plugin's
// restart, after an update replaced the executable).

#include "framework/result.hpp"

namespace qv::framework {

// The exit status when a restart was asked for but the executable could not be started.
inline constexpr int kRestartFailedStatus = 1;

// Whether a restart can start the executable recorded at start: it is still there and
// may be run. The error is the text for the page.
Result<void> check_restart();

// Ends the process with `code` without running static destructors, which could race the
// worker threads. With `restart`, the executable recorded at start replaces this process
// instead (no arguments, the same environment); when that fails, the reason goes to
// standard error and the process ends with kRestartFailedStatus.
[[noreturn]] void end_process(int code, bool restart);

}  // namespace qv::framework
