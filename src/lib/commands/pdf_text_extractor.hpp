#pragma once
// Reading the text of a PDF document, in the process that does it: the extractor program
// qiro-vantor-pdf-text (pdf_import.hpp starts it for each import) or a fuzzing harness. A damaged document may
// crash or hang the PDF library, which is why the program never reads one in its own process.

#include <optional>
#include <string>
#include <string_view>

namespace qv::commands {

struct PdfExtraction {
  enum class Kind : char {
    text = 'T',     // `content` is the document's text
    failed = 'F',   // `content` describes the failure ("PDF error: ...", "IO error: ...")
    aborted = 'A',  // the extraction stopped abruptly; `content` is empty
  };
  Kind kind = Kind::aborted;
  std::string content;
};

// Lays out the text of the document held in the bytes (pdf_text_layout.hpp).
PdfExtraction extract_pdf_text(std::string_view document);

// The same for a file, read whole first.
PdfExtraction extract_pdf_file(const std::string& path);

// The child's message: the kind's letter, the content's length as 8 bytes (least
// significant first), then the content. Nothing is decoded from a message cut short.
std::string encode_pdf_extraction(const PdfExtraction& extraction);
std::optional<PdfExtraction> decode_pdf_extraction(std::string_view message);

// The extractor program, started as `<program> --pdf-text-extractor <path>`, reads the
// file and writes one message describing the outcome to file descriptor 3.
inline constexpr std::string_view kPdfExtractorFlag = "--pdf-text-extractor";
inline constexpr int kPdfExtractorResultDescriptor = 3;
bool is_pdf_extractor_invocation(int argc, char** argv);
// Runs the child's whole work and gives its exit status.
int run_pdf_extractor(int argc, char** argv);

}  // namespace qv::commands
