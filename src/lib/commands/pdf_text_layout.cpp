#include "commands/pdf_text_layout.hpp"

#include <cmath>

namespace qv::commands {

void PdfTextLayout::start_page(double media_box_height) { page_height_ = media_box_height; }

void PdfTextLayout::start_run() { at_run_start_ = true; }

void PdfTextLayout::lay_out_character(const Transform& trm, double w0, double font_size, std::string_view chars) {
  const auto [a, b, c, d, e, f] = trm;
  // Through the page's flip [1 0 0 -1 0 h], y is measured downwards from the top.
  const double x = e;
  const double y = page_height_ - f;
  // The scaled size: the side of the square with the glyph box's area. The absolute
  // determinant keeps it a real number for rotated and mirrored text, and equals
  // font_size·sqrt(a·d) for upright text.
  const double size = std::fabs(font_size) * std::sqrt(std::fabs(a * d - b * c));
  if (at_run_start_) {
    const double rise = std::fabs(y - prev_y_);
    if (rise > 1.5 * size) text_ += '\n';
    if (rise > 0.5 * size && x < prev_end_x_) text_ += '\n';
    if (x > prev_end_x_ + 0.1 * size) text_ += ' ';
  }
  text_ += chars;
  at_run_start_ = false;
  prev_y_ = y;
  prev_end_x_ = x + w0 * size;
}

}  // namespace qv::commands
