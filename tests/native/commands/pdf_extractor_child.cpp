// The PDF extractor child for the import's tests: the program's own extractor, except
// for files named to make it crash, hang, end without a word, or ask for more memory
// than any document needs.
#include <csignal>
#include <cstddef>
#include <new>
#include <string_view>
#include <unistd.h>

#include "commands/pdf_text_extractor.hpp"

int main(int argc, char** argv) {
  if (argc == 3) {
    const std::string_view path = argv[2];
    if (path.ends_with("crash.pdf")) std::raise(SIGSEGV);
    if (path.ends_with("hang.pdf"))
      for (;;) ::pause();
    if (path.ends_with("silent.pdf")) return 0;
    if (path.ends_with("greedy.pdf")) {
      void* volatile block = ::operator new(std::size_t{3} << 30);
      return block ? 0 : 1;
    }
  }
  return qv::commands::run_pdf_extractor(argc, argv);
}
