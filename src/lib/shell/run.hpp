#pragma once

namespace qv::shell {

// Starts the program and runs it until its last window closes or the page asks the
// process to exit or restart; never returns. A fatal start-up failure ends the process
// with its message on standard error and exit status 101.
[[noreturn]] void run();

struct StartupSteps;
// The same with the steps given (tests replace some of them).
[[noreturn]] void run(const StartupSteps& steps);

}  // namespace qv::shell
