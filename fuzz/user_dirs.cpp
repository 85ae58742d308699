// The desktop's "user-dirs.dirs", where the Documents folder (and so the sessions folder)
// is read from: any text, with and without a home folder. An answer is an absolute
// folder, the same twice; a text without the key names nothing.
#include <string>

#include "check.hpp"
#include "commands/folders.hpp"

namespace {

qv::commands::Environment environment_with(std::optional<std::string> home) {
  return qv::commands::Environment{
      [home](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return home;
        return std::nullopt;
      },
      [] { return std::optional<std::string>(); },
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = qv::fuzz::text_of(data, size);
  const auto with_home = environment_with("/home/pilote");
  const auto homeless = environment_with(std::nullopt);
  const auto documents = qv::commands::documents_folder_named(text, with_home);
  QV_FUZZ_CHECK(documents == qv::commands::documents_folder_named(text, with_home));
  if (text.find("XDG_DOCUMENTS_DIR") == std::string_view::npos) QV_FUZZ_CHECK(!documents);
  if (documents) QV_FUZZ_CHECK(documents->is_absolute());
  // Without a home folder only absolute entries count, so there is never more to find.
  if (const auto alone = qv::commands::documents_folder_named(text, homeless)) {
    QV_FUZZ_CHECK(documents && alone->is_absolute());
  }
  return 0;
}
