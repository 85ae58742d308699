#pragma once
// `import_champ_pdf`: the text of a championship standings PDF that the user picks.
// Each extraction runs in a child process of its own, the extractor program beside this
// one (pdf_text_extractor.hpp), killed at the deadline, so that a document that crashes
// or hangs the PDF library never takes the program down and never keeps a thread or a
// process behind.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "commands/command_handler.hpp"
#include "commands/file_asker.hpp"
#include "framework/result.hpp"

namespace qv::commands {

// The extractor program installed beside the running program.
inline constexpr const char* kPdfExtractorProgram = "qiro-vantor-pdf-text";
std::filesystem::path default_pdf_extractor();

// The extractor's address-space limit: reading a standings document takes a few tens of
// megabytes, so a document that makes the PDF library allocate without end is stopped
// (an abrupt stop) long before the machine runs short. AddressSanitizer reserves
// terabytes of address space at start, which no such limit admits, so the sanitizer
// build runs the extractor without one.
#ifdef QV_SANITIZERS
inline constexpr std::optional<std::uint64_t> kPdfExtractorAddressSpace = std::nullopt;
#else
inline constexpr std::optional<std::uint64_t> kPdfExtractorAddressSpace = std::uint64_t{1} << 30;
#endif

struct PdfImportOptions {
  std::filesystem::path extractor = default_pdf_extractor();
  // Counted from the moment the child has been started.
  std::chrono::milliseconds deadline = std::chrono::seconds(20);
  std::optional<std::uint64_t> address_space_limit = kPdfExtractorAddressSpace;
};

// Extracts the file's text in a child process; gives the text or the page's error text.
Result<std::string> extract_pdf_in_child(const std::filesystem::path& file, const PdfImportOptions& options = {});

// Asks for one file (waits for the dialog), then extracts its text.
Result<std::string> import_champ_pdf(const FileAsker& ask_file, const PdfImportOptions& options = {});

std::span<const CommandRow> pdf_import_commands();

}  // namespace qv::commands
