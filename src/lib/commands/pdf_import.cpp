/*
 * Serves the import_champ_pdf command. It asks the user for one PDF, then starts the extractor
 * program as a child with the flag and the file's path, a memory cap and a deadline. The one
 * message the child writes on descriptor 3 becomes the text or a French error text. A timeout, an
 * undecodable message or an abnormal end each map onto one of two fixed texts. The row runs on the
 * worker pool because the dialog and the child are both waited for.
 */
#include "commands/pdf_import.hpp"

#include "commands/child_process.hpp"
#include "commands/pdf_text_extractor.hpp"
#include "framework/executable_path.hpp"

namespace qv::commands {
namespace {

constexpr const char* kAbortedText = "Lecture du PDF impossible (format non supporté).";
constexpr const char* kTooLongText = "Lecture du PDF trop longue, abandon après 20 s (fichier illisible ?).";

}  // namespace

std::filesystem::path default_pdf_extractor() {
  const auto program = framework::executable_path();
  // When the running program's own path is unknown, the extractor is named bare instead of by the
  // folder beside it.
  if (!program) return kPdfExtractorProgram;
  return program->parent_path() / kPdfExtractorProgram;
}

Result<std::string> extract_pdf_in_child(const std::filesystem::path& file, const PdfImportOptions& options) {
  const auto ended = run_child({.program = options.extractor,
                                .arguments = {std::string(kPdfExtractorFlag), file.string()},
                                .output_descriptor = kPdfExtractorResultDescriptor,
                                .discard_standard_output = true,
                                .address_space_limit = options.address_space_limit,
                                .time_limit = options.deadline});
  if (!ended) return failure("PDF illisible : IO error: " + ended.error());
  // The timeout is checked before the output is looked at, so whatever the child wrote before it
  // was killed is ignored.
  if (ended->kind == ChildEnd::Kind::timed_out) return failure(kTooLongText);
  if (const auto message = decode_pdf_extraction(ended->output)) {
    switch (message->kind) {
      case PdfExtraction::Kind::text:
        return message->content;
      case PdfExtraction::Kind::failed:
        return failure("PDF illisible : " + message->content);
      case PdfExtraction::Kind::aborted:
        return failure(kAbortedText);
    }
  }
  // A child that crashed (or ran out of memory) stopped abruptly; one that ended quietly
  // without a word left no result, which reads as the deadline's answer.
  const bool abnormal = ended->kind == ChildEnd::Kind::killed_by_signal || ended->status != 0;
  // For example, exit status 0 with an empty or cut-short message gives the too-long text, while a
  // nonzero status or a signal gives the aborted text.
  return failure(abnormal ? kAbortedText : kTooLongText);
}

Result<std::string> import_champ_pdf(const FileAsker& ask_file, const PdfImportOptions& options) {
  framework::FileDialogRequest request;
  request.kind = framework::FileDialogKind::pick_one;
  request.file_types = {{"PDF", {"pdf"}}};
  const framework::FileDialogOutcome chosen = ask_file(std::move(request));
  // An empty outcome means the dialog was cancelled, so no child is started.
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
