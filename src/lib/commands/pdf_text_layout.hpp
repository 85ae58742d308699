#pragma once
// Turns the characters of a PDF document, in drawing order, into plain text: line breaks
// and spaces come from where each run of text starts against where the previous one
// ended. The standings reader of the page relies on these exact rules.

#include <array>
#include <string>
#include <string_view>

namespace qv::commands {

// An affine transform [a b c d e f], mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
using Transform = std::array<double, 6>;

class PdfTextLayout {
 public:
  // At the start of every page, with its media box height (top minus bottom).
  void start_page(double media_box_height);
  // At the start of every run: the string of one text-showing operator, or one string
  // of a TJ array.
  void start_run();
  // For every character code of a run: the text rendering matrix without the font size,
  // the glyph's width in text space (thousandths / 1000), the font size, and the Unicode
  // text the code maps to (possibly empty).
  void lay_out_character(const Transform& trm, double w0, double font_size, std::string_view chars);

  const std::string& text() const { return text_; }
  std::string take_text() { return std::move(text_); }

 private:
  std::string text_;
  double prev_end_x_ = 100000;
  double prev_y_ = 0;
  bool at_run_start_ = false;
  double page_height_ = 0;
};

}  // namespace qv::commands
