#include "commands/pdf_text_extractor.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/GlobalParams.h>
#include <poppler/OutputDev.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>

#include "commands/pdf_text_layout.hpp"
#include "commands/utf8.hpp"

namespace qv::commands {
namespace {

// Set by the library's error reports during one extraction (one thread only: the
// extractor runs in a process of its own, or a fuzzing harness's single thread).
bool text_shown_without_font = false;

void on_library_error(ErrorCategory, Goffset, const char* message) {
  // The library skips a text-showing operator that comes before any font; such a
  // document is not one we can read faithfully.
  if (message && std::strncmp(message, "No font in ", 11) == 0) text_shown_without_font = true;
}

void initialise_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    setErrorCallback(on_library_error);
  });
}

// a × b: a applied first.
Transform multiply(const Transform& a, const Transform& b) {
  return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
          a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
          a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

Transform inverse(const Transform& m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0) return {1, 0, 0, 1, 0, 0};
  return {m[3] / det,
          -m[1] / det,
          -m[2] / det,
          m[0] / det,
          (m[2] * m[5] - m[3] * m[4]) / det,
          (m[1] * m[4] - m[0] * m[5]) / det};
}

// Receives the characters from the library's content interpreter in drawing order.
// The interpreter's transform includes its own device mapping (set up at each page's
// start); undoing it gives back the document's own user space.
class LayoutDevice final : public OutputDev {
 public:
  explicit LayoutDevice(PdfTextLayout& layout) : layout_(layout) {}

  bool upsideDown() override { return false; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return false; }
  bool needNonText() override { return false; }

  void startPage(int, GfxState* state, XRef*) override {
    const double* base = state->getCTM();
    device_to_user_ = inverse({base[0], base[1], base[2], base[3], base[4], base[5]});
  }

  void beginString(GfxState*, const GooString* string) override {
    run_ = string;
    run_offset_ = 0;
    layout_.start_run();
  }

  void drawChar(GfxState* state, double x, double y, double, double, double, double, CharCode, int bytes,
                const Unicode* unicode, int unicode_length) override {
    const GfxFont* font = state->getFont().get();
    // The glyph width comes from decoding the same bytes of the run again.
    double w0 = 0;
    if (font && run_ && run_offset_ < run_->getLength()) {
      CharCode code = 0;
      const Unicode* ignored = nullptr;
      int ignored_length = 0;
      double dx = 0, dy = 0, origin_x = 0, origin_y = 0;
      font->getNextChar(run_->c_str() + run_offset_, run_->getLength() - run_offset_, &code, &ignored, &ignored_length,
                        &dx, &dy, &origin_x, &origin_y);
      w0 = dx;
    }
    run_offset_ += bytes > 0 ? bytes : 1;

    // trm = [Th 0 0 1 0 rise] × Tm × CTM; the interpreter already applied Tm and the rise
    // to the position it hands over.
    const double* tm = state->getTextMat();
    const double th = state->getHorizScaling();
    const double* ctm_device = state->getCTM();
    const Transform ctm = multiply({ctm_device[0], ctm_device[1], ctm_device[2], ctm_device[3], ctm_device[4],
                                    ctm_device[5]},
                                   device_to_user_);
    const Transform text_space = {th * tm[0], th * tm[1], tm[2], tm[3], x, y};
    const Transform trm = multiply(text_space, ctm);

    std::string chars;
    for (int i = 0; i < unicode_length; ++i) append_utf8(chars, static_cast<char32_t>(unicode[i]));
    layout_.lay_out_character(trm, w0, state->getFontSize(), chars);
  }

 private:
  PdfTextLayout& layout_;
  Transform device_to_user_{1, 0, 0, 1, 0, 0};
  const GooString* run_ = nullptr;
  int run_offset_ = 0;
};

// A page box as the document states it, looked up through the page tree's parents.
enum class BoxState { missing, short_of_numbers, present };
BoxState page_box(XRef* xref, Object node, const char* name, double* height) {
  for (int depth = 0; depth < 64 && node.isDict(); ++depth) {
    Object box = node.dictLookup(name);
    if (box.isArray()) {
      if (box.arrayGetLength() < 4) return BoxState::short_of_numbers;
      double numbers[4];
      for (int i = 0; i < 4; ++i) {
        Object number = box.arrayGet(i);
        if (!number.isNum()) return BoxState::short_of_numbers;
        numbers[i] = number.getNum();
      }
      if (height) *height = numbers[3] - numbers[1];
      return BoxState::present;
    }
    if (!box.isNull()) return BoxState::short_of_numbers;
    node = node.dictLookup("Parent");
  }
  (void)xref;
  return BoxState::missing;
}

std::string describe_document_error(int code) {
  switch (code) {
    case errEncrypted:
      return "PDF error: the document is encrypted and needs a password";
    case errBadCatalog:
      return "PDF error: the document's catalog cannot be read";
    default:
      return "PDF error: the file cannot be parsed as a PDF document";
  }
}

bool stop_requested(void* data) { return *static_cast<bool*>(data); }

PdfExtraction extract(std::string_view bytes) {
  initialise_library();
  text_shown_without_font = false;
  // The stream reads the bytes in place; they outlive the document.
  auto* stream = new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
  PDFDoc document(stream);
  if (!document.isOk()) return {PdfExtraction::Kind::failed, describe_document_error(document.getErrorCode())};

  PdfTextLayout layout;
  LayoutDevice device(layout);
  XRef* xref = document.getXRef();
  const int pages = document.getNumPages();
  for (int number = 1; number <= pages; ++number) {
    Page* page = document.getPage(number);
    if (!page) return {PdfExtraction::Kind::failed, "PDF error: page " + std::to_string(number) + " cannot be read"};
    Object page_object = xref->fetch(page->getRef());
    double height = 0;
    if (page_box(xref, page_object.copy(), "MediaBox", &height) != BoxState::present) return {};
    if (page_box(xref, page_object.copy(), "ArtBox", nullptr) == BoxState::short_of_numbers) return {};
    layout.start_page(height);
    document.displayPage(&device, number, 72, 72, 0, true, false, false, stop_requested, &text_shown_without_font,
                         [](Annot*, void*) { return false; }, nullptr);
    if (text_shown_without_font) return {};
  }
  return {PdfExtraction::Kind::text, layout.take_text()};
}

void put_length(std::string& out, std::uint64_t length) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
}

}  // namespace

PdfExtraction extract_pdf_text(std::string_view document) {
  try {
    return extract(document);
  } catch (...) {
    return {};
  }
}

std::string encode_pdf_extraction(const PdfExtraction& extraction) {
  std::string message(1, static_cast<char>(extraction.kind));
  put_length(message, extraction.content.size());
  message += extraction.content;
  return message;
}

std::optional<PdfExtraction> decode_pdf_extraction(std::string_view message) {
  if (message.size() < 9) return std::nullopt;
  const char kind = message[0];
  if (kind != 'T' && kind != 'F' && kind != 'A') return std::nullopt;
  std::uint64_t length = 0;
  for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(message[1 + static_cast<std::size_t>(i)]);
  if (message.size() - 9 != length) return std::nullopt;
  return PdfExtraction{static_cast<PdfExtraction::Kind>(kind), std::string(message.substr(9))};
}

}  // namespace qv::commands
