/*
 * Reads the end-to-end test settings from the environment when QV_TEST_SEAMS is 1; otherwise it
 * returns empty seams and gives one stderr notice naming whichever of the variables are set.
 */
#include "shell/test_seams.hpp"

// Defined on this file alone (src/lib/shell/CMakeLists.txt), so switching it rebuilds one object.
#ifndef QV_TEST_SEAMS
#error "QV_TEST_SEAMS must be defined to 0 or 1"
#endif

#include <cstdlib>

#if !QV_TEST_SEAMS
#include <cstdio>
#include <mutex>
#endif

namespace qv::shell {

bool test_seams_built_in() { return QV_TEST_SEAMS != 0; }

#if QV_TEST_SEAMS

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

TestSeams read_test_seams() {
  TestSeams seams;
  // Only the exact text "1" turns automation on; without it the other variables are never read, so
  // they stay empty.
  seams.allow_automation = variable("QV_AUTOMATION") == "1";
  if (!seams.allow_automation) return seams;
  seams.scripted_dialogs = variable("QV_SCRIPTED_DIALOGS");
  seams.test_network = {variable("QV_TEST_PROXY"), variable("QV_TEST_CERTIFICATE"),
                        variable("QV_TEST_CERTIFICATE_HOST")};
  seams.print_to_file = variable("QV_PRINT_TO_FILE");
  return seams;
}

#else

namespace {

constexpr const char* kVariables[] = {"QV_AUTOMATION", "QV_SCRIPTED_DIALOGS", "QV_TEST_PROXY", "QV_TEST_CERTIFICATE",
                                      "QV_TEST_CERTIFICATE_HOST", "QV_PRINT_TO_FILE"};

}  // namespace

TestSeams read_test_seams() {
  static std::once_flag told;
  std::string set;
  for (const char* name : kVariables) {
    // A variable set to an empty value still counts; two set variables read as "QV_TEST_PROXY,
    // QV_PRINT_TO_FILE".
    if (std::getenv(name) != nullptr) set += (set.empty() ? "" : ", ") + std::string(name);
  }
  if (!set.empty()) {
    // The notice is printed at most once per process, with the names found on the first call that
    // finds any.
    std::call_once(told, [&] {
      std::fprintf(stderr, "[démarrage] variables de test ignorées, cette version est construite sans elles : %s\n",
                   set.c_str());
    });
  }
  return {};
}

#endif

}  // namespace qv::shell
