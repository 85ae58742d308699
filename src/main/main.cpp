#include "shell/run.hpp"

int main() { return qv::shell::run(); }
