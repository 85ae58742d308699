#include "shell/run.hpp"

#include "commands/app_info.hpp"
#include "context/identity.hpp"
#include "framework/window.hpp"

namespace qv::shell {

int run() {
  framework::WindowDescription main_window;
  main_window.title = std::string(context::kProductName);
  main_window.width = 1600;
  main_window.height = 960;
  main_window.html = "<!doctype html><meta charset=utf-8><title>Qiro Vantor</title><h1>Qiro Vantor " +
                     commands::app_version() + "</h1>";
  return framework::run_single_window(main_window);
}

}  // namespace qv::shell
