/*
 * Starts the program by handing control straight to the shell.
 */
#include "shell/run.hpp"

int main() { qv::shell::run(); }
