/*
 * Runs the extractor child's whole job: it checks for the flag and one path, asks to be killed
 * with its parent, extracts the file, and writes the encoded result to descriptor 3, retrying
 * short and interrupted writes.
 */
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "commands/file_io.hpp"
#include "commands/pdf_text_extractor.hpp"

namespace qv::commands {

PdfExtraction extract_pdf_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return {PdfExtraction::Kind::failed, "PDF error: IO error: " + bytes.error().text};
  return extract_pdf_text(*bytes);
}

bool is_pdf_extractor_invocation(int argc, char** argv) {
  return argc == 3 && argv[1] == kPdfExtractorFlag;
}

int run_pdf_extractor(int argc, char** argv) {
  if (!is_pdf_extractor_invocation(argc, argv)) return 2;
  // The child never outlives the program that waits for it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent id of 1 means the parent ended before the death signal was requested, so nobody is
  // left to read the result.
  if (::getppid() == 1) return 1;
  const std::string message = encode_pdf_extraction(extract_pdf_file(argv[2]));
  std::size_t written = 0;
  while (written < message.size()) {
    const ssize_t count = ::write(kPdfExtractorResultDescriptor, message.data() + written, message.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return 1;
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace qv::commands
