#include "commands/pdf_import.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "commands/file_io.hpp"
#include "commands/pdf_text_extractor.hpp"
#include "framework/executable_path.hpp"

extern char** environ;

namespace qv::commands {
namespace {

constexpr const char* kAbortedText = "Lecture du PDF impossible (format non supporté).";
constexpr const char* kTooLongText = "Lecture du PDF trop longue, abandon après 20 s (fichier illisible ?).";

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// The child's end state: a decoded message, or how it ended without one.
struct ChildOutcome {
  std::optional<PdfExtraction> message;
  bool timed_out = false;
  bool ended_abnormally = false;  // a signal or a failure status
};

ChildOutcome wait_for_child(pid_t child, int results, std::chrono::steady_clock::time_point deadline) {
  ChildOutcome outcome;
  std::string received;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      break;
    }
    pollfd waiting{results, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t count = ::read(results, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;  // the child closed its end: it is ending
    received.append(buffer, static_cast<std::size_t>(count));
  }
  if (outcome.timed_out) ::kill(child, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(child, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == child) outcome.ended_abnormally = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  if (!outcome.timed_out) outcome.message = decode_pdf_extraction(received);
  return outcome;
}

}  // namespace

std::filesystem::path default_pdf_extractor() {
  const auto program = framework::executable_path();
  if (!program) return kPdfExtractorProgram;
  return program->parent_path() / kPdfExtractorProgram;
}

Result<std::string> extract_pdf_in_child(const std::filesystem::path& file, const PdfImportOptions& options) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failure("PDF illisible : IO error: " + io_error_text(errno));
  Descriptor results(ends[0]);
  Descriptor child_end(ends[1]);

  SpawnSettings spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, child_end.get(), kPdfExtractorResultDescriptor);
  // The child starts with no blocked signals and default actions, whatever this thread had.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &all);
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string program = options.extractor.string();
  const std::string flag(kPdfExtractorFlag);
  const std::string path = file.string();
  char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(flag.c_str()),
                       const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  const int error = ::posix_spawn(&child, program.c_str(), &spawn.actions, &spawn.attributes, arguments, environ);
  if (error != 0) return failure("PDF illisible : IO error: " + io_error_text(error));
  child_end.reset();  // so that the child's end closing is seen as the end of its message

  const auto outcome = wait_for_child(child, results.get(), std::chrono::steady_clock::now() + options.deadline);
  if (outcome.timed_out) return failure(kTooLongText);
  if (outcome.message) {
    switch (outcome.message->kind) {
      case PdfExtraction::Kind::text:
        return outcome.message->content;
      case PdfExtraction::Kind::failed:
        return failure("PDF illisible : " + outcome.message->content);
      case PdfExtraction::Kind::aborted:
        return failure(kAbortedText);
    }
  }
  // A child that crashed stopped abruptly; one that ended quietly without a word left
  // no result, which reads as the deadline's answer.
  return failure(outcome.ended_abnormally ? kAbortedText : kTooLongText);
}

Result<std::string> import_champ_pdf(const FileAsker& ask_file, const PdfImportOptions& options) {
  framework::FileDialogRequest request;
  request.kind = framework::FileDialogKind::pick_one;
  request.file_types = {{"PDF", {"pdf"}}};
  const framework::FileDialogOutcome chosen = ask_file(std::move(request));
  if (chosen.empty()) return failure("Annulé");
  return extract_pdf_in_child(chosen.front(), options);
}

namespace {

Result<nlohmann::json> answer_import_champ_pdf(const CommandInput& input) {
  auto text = import_champ_pdf(file_asker_of(input.app));
  if (!text) return failure(std::move(text.error()));
  return nlohmann::json(std::move(*text));
}

constexpr CommandRow kRows[] = {
    {.name = "import_champ_pdf", .runs = Runs::worker_pool, .body = answer_import_champ_pdf},
};

}  // namespace

std::span<const CommandRow> pdf_import_commands() { return kRows; }

}  // namespace qv::commands
