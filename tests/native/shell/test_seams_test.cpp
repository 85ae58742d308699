/*
 * Tests how startup reads the test-only environment variables, with one test compiled per build
 * depending on QV_TEST_SEAMS. With the seams built in, every variable is read only when
 * QV_AUTOMATION is exactly "1", and reading prints nothing. Without them, every value comes back
 * empty, and the first read that finds any variable set prints one tagged line naming them all,
 * while later reads stay silent.
 */
#include "shell/test_seams.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Built twice, once with the seams and once without, as the tests' build and the build
// that ships read them.

namespace {

// Every variable the seams read; both helpers clear all of them so no value from an earlier case
// carries over.
const char* const kAll[] = {"QV_AUTOMATION", "QV_SCRIPTED_DIALOGS", "QV_TEST_PROXY", "QV_TEST_CERTIFICATE",
                            "QV_TEST_CERTIFICATE_HOST"};

// What the end-to-end tests' launcher puts in the program's environment.
void set_test_environment(const char* automation) {
  for (const char* name : kAll) unsetenv(name);
  // A null automation value leaves QV_AUTOMATION unset, which is the "(unset)" case; the other
  // four are always set.
  if (automation != nullptr) setenv("QV_AUTOMATION", automation, 1);
  setenv("QV_SCRIPTED_DIALOGS", "/tmp/qv-dialogs", 1);
  setenv("QV_TEST_PROXY", "http://127.0.0.1:9", 1);
  setenv("QV_TEST_CERTIFICATE", "/tmp/server.pem", 1);
  setenv("QV_TEST_CERTIFICATE_HOST", "timing.example", 1);
}

void clear_test_environment() {
  for (const char* name : kAll) unsetenv(name);
}

#if QV_TEST_SEAMS

TEST(TestSeams, AreReadOnlyWithAutomationSwitchedOn) {
  EXPECT_TRUE(qv::shell::test_seams_built_in());
  struct Case {
    const char* automation;
    bool read;
  } cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"true", false}, {"1", true}};
  for (const Case& c : cases) {
    set_test_environment(c.automation);
    testing::internal::CaptureStderr();
    const auto seams = qv::shell::read_test_seams();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string label = c.automation == nullptr ? "(unset)" : c.automation;
    EXPECT_EQ(seams.allow_automation, c.read) << label;
    EXPECT_EQ(seams.scripted_dialogs, c.read ? "/tmp/qv-dialogs" : "") << label;
    EXPECT_EQ(seams.test_network.proxy_uri, c.read ? "http://127.0.0.1:9" : "") << label;
    EXPECT_EQ(seams.test_network.certificate_file, c.read ? "/tmp/server.pem" : "") << label;
    EXPECT_EQ(seams.test_network.certificate_host, c.read ? "timing.example" : "") << label;
  }
  clear_test_environment();
}

#else

TEST(TestSeams, AreIgnoredWithOneNoticeInABuildWithoutThem) {
  EXPECT_FALSE(qv::shell::test_seams_built_in());
  clear_test_environment();
  testing::internal::CaptureStderr();
  qv::shell::read_test_seams();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing set, nothing said";

  std::vector<std::string> said;
  // Two reads with the same environment: the notice is expected on the first and silence on the
  // second.
  for (int start = 0; start < 2; ++start) {
    set_test_environment("1");
    testing::internal::CaptureStderr();
    const auto seams = qv::shell::read_test_seams();
    said.push_back(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(seams.allow_automation);
    EXPECT_EQ(seams.scripted_dialogs, "");
    EXPECT_EQ(seams.test_network.proxy_uri, "");
    EXPECT_EQ(seams.test_network.certificate_file, "");
    EXPECT_EQ(seams.test_network.certificate_host, "");
  }
  EXPECT_EQ(said[0],
            "[démarrage] variables de test ignorées, cette version est construite sans elles : QV_AUTOMATION, "
            "QV_SCRIPTED_DIALOGS, QV_TEST_PROXY, QV_TEST_CERTIFICATE, QV_TEST_CERTIFICATE_HOST\n");
  EXPECT_EQ(said[1], "") << "said once only";
  clear_test_environment();
}

#endif

}  // namespace
