#pragma once

namespace qv::shell {

// Starts the program and runs it until it ends; returns the process exit status.
int run();

}  // namespace qv::shell
