/*
 * Starts `/bin/sh` or `/bin/sleep` through `run_child` and `start_child`, then checks from inside
 * the child what it inherited: its open descriptors, its signal dispositions and mask, and its
 * address-space limit. Other tests check how an ending is reported (exit code, killing signal or
 * time limit), that a large output is gathered whole, that arguments arrive unchanged, and the
 * exact error texts of a failed start. After the tests that start children, `no_child_left` uses
 * `waitid` to confirm each child was reaped, whether or not anyone waited for it.
 */
#include "commands/child_process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "temporary_folder.hpp"

using namespace qv::commands;
using namespace std::chrono_literals;

namespace {

// Runs a shell line (the shell is the program under test here, not a way of starting one).
ChildRequest shell(std::string line) { return {.program = "/bin/sh", .arguments = {"-c", std::move(line)}}; }

// No child of this process is left, running or unreaped; a zombie stays for the caller.
bool no_child_left() {
  siginfo_t info{};
  // `WNOHANG` with `WNOWAIT` only looks: an exited child stays waitable, so the check never reaps
  // a zombie itself. Only `-1` with `ECHILD` means no child exists at all; a return of 0 means
  // some child is still there.
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

// Polls every 10 ms for children that are reaped in the background rather than by the test, and
// gives false once the limit passes with a child still present.
bool no_child_left_within(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!no_child_left()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A descriptor of ours that a careless start would hand on: not close-on-exec.
class LeakyDescriptor {
 public:
  // While 0 to 2 are open, `open` returns the lowest free number, which is 3 or above. Without
  // `O_CLOEXEC` the descriptor survives an `exec` unless the starter closes it.
  LeakyDescriptor() : number_(::open("/dev/null", O_RDONLY)) {}
  ~LeakyDescriptor() { ::close(number_); }
  LeakyDescriptor(const LeakyDescriptor&) = delete;
  LeakyDescriptor& operator=(const LeakyDescriptor&) = delete;
  int number() const { return number_; }

 private:
  int number_;
};

}  // namespace

TEST(ChildProcess, TheChildHasOnlyTheStandardDescriptorsAndTheOutputAskedFor) {
  LeakyDescriptor leaky;
  // A number below 3 would coincide with a standard descriptor, and the listing could not tell a
  // leak from one of those.
  ASSERT_GE(leaky.number(), 3);
  // `ls` runs as the shell's own child, so the list is the shell's: the descriptors it was
  // started with (a redirection of a single command would make the shell keep a copy of
  // its output while it runs; `exec` moves it for good instead).
  struct Case {
    std::string line;
    std::optional<int> output;
    bool discard;
    std::string listed;
  };
  // Case one writes the output to 1 and keeps standard output: the shell sees only 0 to 2, and its
  // stdin is `/dev/null`. Case two writes to 3 and discards standard output, so stdin and stdout
  // both read back as `/dev/null`. Case three writes to 7: only 7 appears above 2, so no
  // descriptor of ours, including `leaky`, was handed on.
  const Case cases[] = {
      {"ls /proc/$$/fd; readlink /proc/$$/fd/0", 1, false, "0\n1\n2\n/dev/null\n"},
      {"t=$(readlink /proc/$$/fd/0 /proc/$$/fd/1); exec >&3; ls /proc/$$/fd; echo \"$t\"", 3, true,
       "0\n1\n2\n3\n/dev/null\n/dev/null\n"},
      {"exec >&7; ls /proc/$$/fd", 7, false, "0\n1\n2\n7\n"},
  };
  for (const Case& c : cases) {
    ChildRequest request = shell(c.line);
    request.output_descriptor = c.output;
    request.discard_standard_output = c.discard;
    const auto ended = run_child(request);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended->kind, ChildEnd::Kind::exited) << c.line;
    EXPECT_EQ(ended->output, c.listed) << c.line;
  }
  // `run_child` waits for each child, so every shell from the loop must already be reaped.
  EXPECT_TRUE(no_child_left());
}

TEST(ChildProcess, TheChildStartsWithDefaultSignalActionsAndNothingBlocked) {
  // What a program like ours sets for itself: broken pipes ignored, a signal blocked on
  // the starting thread.
  struct sigaction ignore {};
  // SIGPIPE is set to ignored and SIGUSR1 is blocked before the start, then both are restored. The
  // child's `SigIgn` and `SigBlk` lines then show whether the starter resets what it inherited.
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ::sigaction(SIGPIPE, &ignore, &saved);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);

  // `$$` is the shell, not `grep`, so the lines read are the shell's own. Both masks must be all
  // zeros.
  ChildRequest request = shell("grep -E '^Sig(Blk|Ign)' /proc/$$/status");
  request.output_descriptor = 1;
  const auto ended = run_child(request);

  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(SIGPIPE, &saved, nullptr);
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended->output, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(ChildProcess, SetsTheAddressSpaceLimitAskedFor) {
  struct Case {
    std::optional<std::uint64_t> limit;
    std::string shown;  // soft, then hard, in KiB
  };
  // `ulimit -v` reports KiB. So 1 << 30 bytes shows as 1048576 and 256 << 20 as 262144. Two equal
  // lines show that the soft and hard limits were both set.
  const Case cases[] = {
      {std::uint64_t{1} << 30, "1048576\n1048576\n"},
      {std::uint64_t{256} << 20, "262144\n262144\n"},
  };
  for (const Case& c : cases) {
    ChildRequest request = shell("ulimit -v; ulimit -H -v");
    request.output_descriptor = 1;
    request.address_space_limit = c.limit;
    const auto ended = run_child(request);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended->output, c.shown);
  }
  // Without one, the child has ours.
  rlimit ours{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &ours), 0);
  ChildRequest request = shell("ulimit -v");
  request.output_descriptor = 1;
  const auto ended = run_child(request);
  ASSERT_TRUE(ended) << ended.error();
  // An infinite soft limit prints as `unlimited`. Any other limit shows as its byte value divided
  // by 1024.
  EXPECT_EQ(ended->output, ours.rlim_cur == RLIM_INFINITY ? "unlimited\n" : std::to_string(ours.rlim_cur / 1024) + "\n");
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
  struct Case {
    ChildRequest request;
    ChildEnd::Kind kind;
    int status;
  };
  // `kill $$` makes the shell signal itself, so the end is `killed_by_signal` with the signal
  // number as status. A cut-off sleep must report `timed_out` with SIGKILL. A 0.05 s sleep inside
  // a 20 s limit must still read as a plain exit with 0.
  const Case cases[] = {
      {shell("exit 0"), ChildEnd::Kind::exited, 0},
      {shell("exit 3"), ChildEnd::Kind::exited, 3},
      {shell("kill -TERM $$"), ChildEnd::Kind::killed_by_signal, SIGTERM},
      {shell("kill -SEGV $$"), ChildEnd::Kind::killed_by_signal, SIGSEGV},
      {{.program = "/bin/sleep", .arguments = {"30"}, .time_limit = 200ms}, ChildEnd::Kind::timed_out, SIGKILL},
      {{.program = "/bin/sleep", .arguments = {"0.05"}, .time_limit = 20s}, ChildEnd::Kind::exited, 0},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto ended = run_child(c.request);
    ASSERT_TRUE(ended) << ended.error();
    // `arguments.back()` labels a failing case by its shell line or its sleep length.
    EXPECT_EQ(ended->kind, c.kind) << c.request.arguments.back();
    EXPECT_EQ(ended->status, c.status) << c.request.arguments.back();
    // The 200 ms limit must stop the 30 s sleep long before this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  EXPECT_TRUE(no_child_left());
}

TEST(ChildProcess, GathersAnOutputLargerThanThePipeHolds) {
  // A million bytes is far more than a pipe buffers. The output must therefore be read while the
  // child still writes, or the child blocks and never exits.
  ChildRequest request = shell("head -c 1000000 /dev/zero | tr '\\0' x");
  request.output_descriptor = 1;
  const auto ended = run_child(request);
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended->output, std::string(1000000, 'x'));
}

TEST(ChildProcess, HandsTheArgumentsOverAsGiven) {
  // With `-c`, the first argument after the script becomes `$0`. So `"sh"` fills that slot and
  // `"$@"` holds the rest. Each argument is printed followed by `|`, so the empty one shows as
  // `||`, and `$`, `;`, backticks and quotes must come back untouched.
  ChildRequest request = shell("printf '%s|' \"$@\"");
  request.arguments.insert(request.arguments.end(), {"sh", "a b", "$HOME", "", ";", "`id`", "'\""});
  request.output_descriptor = 1;
  const auto ended = run_child(request);
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended->output, "a b|$HOME||;|`id`|'\"|");
}

TEST(ChildProcess, AnswersWhyAChildCouldNotStart) {
  TemporaryFolder folder;
  put_file(folder / "not-executable", "#!/bin/sh\n");
  struct Case {
    ChildRequest request;
    std::string error;
  };
  // Failures of the program itself come back as the system message with its errno number. A
  // relative path and output descriptors 0 and 2 are refused with fixed texts.
  const Case cases[] = {
      {{.program = folder / "missing"}, "No such file or directory (os error 2)"},
      {{.program = folder / "not-executable"}, "Permission denied (os error 13)"},
      {{.program = "sh"}, "program path not absolute"},
      {{.program = "/bin/true", .output_descriptor = 2}, "invalid output descriptor"},
      {{.program = "/bin/true", .output_descriptor = 0}, "invalid output descriptor"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_child(c.request), qv::failure(c.error)) << c.request.program;
  // `start_child` reports the same failure even though it does not wait for the child.
  EXPECT_EQ(start_child({.program = folder / "missing"}), qv::failure("No such file or directory (os error 2)"));
  EXPECT_TRUE(no_child_left());
}

TEST(ChildProcess, AChildStartedWithoutWaitingIsReapedAndKilledAtItsLimit) {
  TemporaryFolder folder;
  const auto mark = folder / "ran";
  // The mark file proves the child ran. The following wait proves it was reaped with nobody
  // waiting on it.
  ASSERT_TRUE(start_child(shell("echo ran > '" + mark.string() + "'")));
  EXPECT_TRUE(no_child_left_within(5s));
  EXPECT_EQ(file_text(mark), "ran\n");

  const auto start = std::chrono::steady_clock::now();
  // The sleep is still present just after the start. It must be gone well before its 30 s, so the
  // time limit also applies to a child nobody waits for.
  ASSERT_TRUE(start_child({.program = "/bin/sleep", .arguments = {"30"}, .time_limit = 200ms}));
  EXPECT_FALSE(no_child_left());
  EXPECT_TRUE(no_child_left_within(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}
