// The PDF text extraction on any bytes, in process (the program runs it in a child of its
// own): every outcome is one of the three kinds, a failure is described as the import
// expects, the text is valid UTF-8, and the outcome survives the trip to the program.
#include "check.hpp"
#include "commands/pdf_text_extractor.hpp"
#include "commands/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using Kind = qv::commands::PdfExtraction::Kind;
  const auto result = qv::commands::extract_pdf_text(qv::fuzz::text_of(data, size));
  switch (result.kind) {
    case Kind::text:
      QV_FUZZ_CHECK(qv::commands::is_valid_utf8(result.content));
      break;
    case Kind::failed:
      QV_FUZZ_CHECK(result.content.starts_with("PDF error: "));
      break;
    case Kind::aborted:
      QV_FUZZ_CHECK(result.content.empty());
      break;
  }
  const auto received = qv::commands::decode_pdf_extraction(qv::commands::encode_pdf_extraction(result));
  QV_FUZZ_CHECK(received && received->kind == result.kind && received->content == result.content);
  return 0;
}
