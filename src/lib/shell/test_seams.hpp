#pragma once
// The settings through which the end-to-end tests take hold of the program: WebDriver
// automation (QV_AUTOMATION=1), dialogs answered from files (QV_SCRIPTED_DIALOGS), and a
// proxy with one more trusted certificate for the web views (QV_TEST_PROXY,
// QV_TEST_CERTIFICATE, QV_TEST_CERTIFICATE_HOST), and printing to a file without the dialog (QV_PRINT_TO_FILE). Each lets something outside the program
// drive it or vouch for a server, so they are read only in a build configured with
// QV_TEST_SEAMS=ON (the tests' and benchmarks' builds); the build that ships has no way
// to turn them on.

#include <string>

#include "framework/builder.hpp"

namespace qv::shell {

struct TestSeams {
  bool allow_automation = false;  // lets a WebDriver session drive the window
  std::string scripted_dialogs;   // a folder whose files stand in for the dialogs (automation only)
  framework::TestNetwork test_network;  // the web views' proxy and extra certificate (automation only)
  std::string print_to_file;            // a PDF file every print goes to, without the dialog (automation only)
};

// Whether this build reads the seams at all.
bool test_seams_built_in();

// The seams that the environment sets. A build without them gives none and, when one of
// the variables is set all the same, says once on stderr that it is ignored.
TestSeams read_test_seams();

}  // namespace qv::shell
