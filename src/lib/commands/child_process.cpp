#include "commands/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/file_io.hpp"

extern char** environ;

namespace qv::commands {
namespace {

// The pidfd calls go straight to the system: this C library's header declares them
// without C linkage.
int open_process_descriptor(pid_t process) { return static_cast<int>(::syscall(SYS_pidfd_open, process, 0)); }
void kill_through(int process_descriptor) { ::syscall(SYS_pidfd_send_signal, process_descriptor, SIGKILL, nullptr, 0); }

// Descriptors above this are refused as the output's place: the child closes everything
// else, and a place so far up is no convention any program follows.
constexpr int kHighestOutputDescriptor = 255;

class Descriptor {
 public:
  explicit Descriptor(int number = -1) : number_(number) {}
  Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      number_ = std::exchange(other.number_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return number_; }
  void reset() {
    if (number_ >= 0) ::close(number_);
    number_ = -1;
  }

 private:
  int number_;
};

// Everything the child needs is made before the fork: afterwards the child may only make
// system calls, since another thread of ours may have held the allocator's lock.
struct Plan {
  std::string program;
  std::vector<std::string> texts;
  std::vector<char*> arguments;
  char** environment = nullptr;
  int output_place = -1;
  bool discard_standard_output = false;
  std::optional<std::uint64_t> address_space_limit;
};

// A failing step of the child sends its error number through the report pipe (closed
// on exec, so that silence there means the program runs).
[[noreturn]] void report_and_end(int report_end, int code) {
  while (::write(report_end, &code, sizeof code) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// The child's side, up to exec.
[[noreturn]] void become_child(const Plan& plan, int output_end, int report_end) {
  const auto fail = [&](int code) { report_and_end(report_end, code); };

  // Every signal blocked (the parent forked so) while the actions go back to their
  // defaults, so that no handler of ours ever runs in the child; ignored signals would
  // otherwise stay ignored across exec.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) {
    if (number != SIGKILL && number != SIGSTOP) ::sigaction(number, &default_action, nullptr);
  }

  // The two descriptors to keep move above the output's place first, so that nothing
  // set up below can land on them.
  const int above = std::max(3, plan.output_place + 1);
  report_end = ::fcntl(report_end, F_DUPFD_CLOEXEC, above);
  if (report_end < 0) ::_exit(127);
  if (output_end >= 0) {
    output_end = ::fcntl(output_end, F_DUPFD_CLOEXEC, above);
    if (output_end < 0) fail(errno);
  }

  // `from` becomes `to` without close-on-exec.
  const auto place = [&](int from, int to) {
    if (from == to) {
      if (::fcntl(to, F_SETFD, 0) < 0) fail(errno);
    } else if (::dup2(from, to) < 0) {
      fail(errno);
    }
  };
  const auto place_null = [&](int to, int mode) {
    const int null = ::open("/dev/null", mode | O_CLOEXEC);
    if (null < 0) fail(errno);
    place(null, to);
  };
  place_null(0, O_RDONLY);
  if (plan.discard_standard_output) place_null(1, O_WRONLY);
  if (output_end >= 0) place(output_end, plan.output_place);

  // Nothing of ours beyond 0, 1, 2 and the output: descriptors another thread opened
  // without close-on-exec, or before the program started, stay here.
  const auto close_between = [](int first, int last) {
    if (first > last) return;
    if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
    for (int number = first; number <= last; ++number) ::close(number);
  };
  const int kept_below = plan.output_place >= 3 ? plan.output_place : 2;
  if (plan.output_place >= 3) close_between(3, plan.output_place - 1);
  close_between(kept_below + 1, report_end - 1);
  ::closefrom(report_end + 1);

  if (plan.address_space_limit) {
    const rlimit limit{*plan.address_space_limit, *plan.address_space_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) fail(errno);
  }

  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program.c_str(), plan.arguments.data(), plan.environment);
  report_and_end(report_end, errno);
}

// A child that has started: its process id (never reaped by anyone but us), a
// descriptor that reads as ready once it has ended, and the output's reading end.
struct Started {
  pid_t process = -1;
  Descriptor ended;
  Descriptor output;
};

Result<Started> start(const ChildRequest& request) {
  if (!request.program.is_absolute()) return failure("program path not absolute");
  if (request.output_descriptor) {
    const int place = *request.output_descriptor;
    if (place == 0 || place == 2 || place < 0 || place > kHighestOutputDescriptor) {
      return failure("invalid output descriptor");
    }
  }

  Plan plan;
  plan.program = request.program.string();
  plan.texts.reserve(request.arguments.size() + 1);
  plan.texts.push_back(plan.program);
  plan.texts.insert(plan.texts.end(), request.arguments.begin(), request.arguments.end());
  for (auto& text : plan.texts) plan.arguments.push_back(text.data());
  plan.arguments.push_back(nullptr);
  plan.environment = environ;
  plan.output_place = request.output_descriptor.value_or(-1);
  plan.discard_standard_output = request.discard_standard_output;
  plan.address_space_limit = request.address_space_limit;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failure(io_error_text(errno));
  Descriptor report_read(ends[0]);
  Descriptor report_write(ends[1]);
  Descriptor output_read;
  Descriptor output_write;
  if (request.output_descriptor) {
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return failure(io_error_text(errno));
    output_read = Descriptor(ends[0]);
    output_write = Descriptor(ends[1]);
    // Only our end is read without waiting; the child's end blocks as programs expect.
    ::fcntl(output_write.get(), F_SETFL, 0);
  }

  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t process = ::fork();
  if (process == 0) become_child(plan, output_write.get(), report_write.get());
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  report_write.reset();
  output_write.reset();
  if (process < 0) return failure(io_error_text(fork_error));

  const auto reap = [process] {
    int status = 0;
    while (::waitpid(process, &status, 0) < 0 && errno == EINTR) {
    }
  };
  int child_error = 0;
  ssize_t count;
  while ((count = ::read(report_read.get(), &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  if (count > 0) {
    reap();
    return failure(io_error_text(child_error));
  }

  // Nobody else in the program waits for any child, so the id stays this child's until
  // it is reaped here.
  Descriptor ended(open_process_descriptor(process));
  if (ended.get() < 0) {
    const int error = errno;
    ::kill(process, SIGKILL);
    reap();
    return failure(io_error_text(error));
  }
  return Started{process, std::move(ended), std::move(output_read)};
}

// Reads what is there without waiting; false once the writers have all closed.
bool read_available(int output, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(output, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && errno == EAGAIN;
  }
}

ChildEnd wait_for_end(Started& child, std::optional<std::chrono::steady_clock::time_point> deadline) {
  ChildEnd end;
  bool output_open = child.output.get() >= 0;
  bool killed = false;
  for (;;) {
    int wait_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill_through(child.ended.get());
        killed = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 60'000));
    }
    pollfd watched[2] = {{child.ended.get(), POLLIN, 0}, {output_open ? child.output.get() : -1, POLLIN, 0}};
    const int ready = ::poll(watched, 2, wait_ms);
    if (ready < 0 && errno != EINTR) {
      // Waiting cannot go on: the child must not outlive our interest in it.
      kill_through(child.ended.get());
      killed = true;
      break;
    }
    if (ready <= 0) continue;
    if (output_open && watched[1].revents != 0) output_open = read_available(child.output.get(), end.output);
    if (watched[0].revents != 0) break;
  }
  // What the child wrote before it ended is still in the pipe; a descendant that kept the
  // pipe open is not waited for.
  if (output_open && !killed) read_available(child.output.get(), end.output);

  int status = 0;
  while (::waitpid(child.process, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    end.kind = ChildEnd::Kind::exited;
    end.status = WEXITSTATUS(status);
  } else {
    end.status = WTERMSIG(status);
    end.kind = killed && end.status == SIGKILL ? ChildEnd::Kind::timed_out : ChildEnd::Kind::killed_by_signal;
  }
  return end;
}

std::optional<std::chrono::steady_clock::time_point> deadline_of(const ChildRequest& request) {
  if (!request.time_limit) return std::nullopt;
  return std::chrono::steady_clock::now() + *request.time_limit;
}

}  // namespace

Result<ChildEnd> run_child(const ChildRequest& request) {
  auto started = start(request);
  if (!started) return failure(std::move(started.error()));
  return wait_for_end(*started, deadline_of(request));
}

Result<void> start_child(const ChildRequest& request) {
  if (request.output_descriptor) return failure("invalid output descriptor");
  auto started = start(request);
  if (!started) return failure(std::move(started.error()));
  const auto deadline = deadline_of(request);
  auto child = std::make_shared<Started>(std::move(*started));
  try {
    std::thread([child, deadline] { wait_for_end(*child, deadline); }).detach();
  } catch (const std::system_error& error) {
    // Without a thread to wait for it, the child cannot be left running.
    kill_through(child->ended.get());
    wait_for_end(*child, std::nullopt);
    return failure(io_error_text(error.code().value()));
  }
  return {};
}

}  // namespace qv::commands
