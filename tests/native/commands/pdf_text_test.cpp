/*
 * Tests the text layout rules and the in-process extractor on PDFs built by make_pdf. The cases
 * cover where blank lines, line breaks and spaces fall between runs, how state carries across
 * pages and into forms, which documents abort or fail, and the message encoding that carries an
 * extraction back. run_at and page_of_runs give each run its own text matrix, measured from the
 * top of a 792-high page.
 */
#include "commands/pdf_text_extractor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "commands/pdf_text_layout.hpp"
#include "pdf_builder.hpp"

using namespace qv::commands;
using Kind = PdfExtraction::Kind;

namespace {

// Fails the test when the result is not text, and prints the content that came back.
std::string text_of(const std::vector<PdfPage>& pages, std::string form = "(form) Tj") {
  const PdfExtraction result = extract_pdf_text(make_pdf(pages, std::move(form)));
  EXPECT_EQ(result.kind, Kind::text) << result.content;
  return result.content;
}

// Each run placed with its own text matrix; Helvetica's "AB" is 1.334 text units wide,
// so at size 12 it ends 16.008 to the right of where it starts.
std::string run_at(double x, double top_offset, const char* text = "AB") {
  // 792 - top_offset turns a distance from the top into a PDF y coordinate: top_offset 72 gives y
  // 720.
  return "1 0 0 1 " + std::to_string(x) + " " + std::to_string(792 - top_offset) + " Tm (" + text + ") Tj ";
}
std::string page_of_runs(const std::string& runs) { return "BT /F1 12 Tf " + runs + "ET"; }

// Worked gaps at size 12: a tenth of the size is 1.2, so a run starting 1.3 past AB's end gets a
// space and one starting 1.1 past does not. 14.4 lower is 1.2 sizes and gives a line break; 24
// lower is 2 sizes and gives a blank line.
TEST(PdfTextLayout, SeparatesRunsByWhereTheyStart) {
  struct Case {
    const char* what;
    std::string runs;
    std::string expected;
  } cases[] = {
      {"first run far below the top", run_at(72, 72), "\n\nAB"},
      {"first run within half a size of the top", run_at(72, 5), "AB"},
      {"same line, gap over a tenth of the size", run_at(72, 72) + run_at(72 + 16.008 + 1.3, 72, "CD"), "\n\nAB CD"},
      {"same line, gap under a tenth", run_at(72, 72) + run_at(72 + 16.008 + 1.1, 72, "CD"), "\n\nABCD"},
      {"same line, overlapping", run_at(72, 72) + run_at(80, 72, "CD"), "\n\nABCD"},
      {"1.2 sizes lower, starting left", run_at(72, 72) + run_at(72, 72 + 14.4, "CD"), "\n\nAB\nCD"},
      {"2 sizes lower, starting left", run_at(72, 72) + run_at(72, 72 + 24, "CD"), "\n\nAB\n\nCD"},
      {"1.2 sizes lower, starting right", run_at(72, 72) + run_at(100, 72 + 14.4, "CD"), "\n\nAB CD"},
      {"2 sizes higher, starting right", run_at(72, 72) + run_at(100, 72 - 24, "CD"), "\n\nAB\n CD"},
      {"one string spread by character spacing", "50 Tc " + run_at(72, 72, "abc"), "\n\nabc"},
      {"word spacing applies to the space code", "30 Tw " + run_at(72, 72, "a b"), "\n\na b"},
      {"TJ strings are runs: a wide gap", "1 0 0 1 72 720 Tm [(AB) -500 (CD)] TJ ", "\n\nAB CD"},
      {"TJ strings are runs: a narrow gap", "1 0 0 1 72 720 Tm [(AB) -50 (CD)] TJ ", "\n\nABCD"},
      {"WinAnsi accents", run_at(72, 72, "caf\\351 & cr\\350me"), "\n\ncafé & crème"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of({{page_of_runs(c.runs)}}), c.expected) << c.what;
}

TEST(PdfTextLayout, CarriesItsStateAcrossPages) {
  // Nothing marks the page boundary but the rules: the next page's first run is
  // compared with the previous page's last one.
  EXPECT_EQ(text_of({{page_of_runs(run_at(72, 72))}, {page_of_runs(run_at(72, 40, "CD"))}}), "\n\nAB\n\nCD");
  EXPECT_EQ(text_of({{page_of_runs(run_at(72, 72))}, {page_of_runs(run_at(200, 72, "CD"))}}), "\n\nAB CD");
  // Pages that draw no text give an empty result, with no leading newlines.
  EXPECT_EQ(text_of({{"0 0 1 rg 0 0 100 100 re f"}, {""}}), "");
}

TEST(PdfTextLayout, KeepsRotatedTextAndFormsInDrawingOrder) {
  // Text turned a quarter: its scaled size stays 12 (no NaN), so the runs after it are
  // laid out as usual.
  const std::string rotated = "0 1 -1 0 300 400 Tm (Up) Tj " + run_at(72, 72, "CD") + run_at(72, 100, "EF");
  EXPECT_EQ(text_of({{page_of_runs(rotated)}}), "\n\nUp\n\nCD\n\nEF");
  // A form's text comes where the form is painted, placed by the transform in force.
  EXPECT_EQ(text_of({{page_of_runs(run_at(72, 72)) + " q 1 0 0 1 0 -30 cm /Fm1 Do Q " + page_of_runs(run_at(72, 200, "CD"))}},
                    "1 0 0 1 72 720 Tm (form) Tj"),
            "\n\nAB\n\nform\n\nCD");
}

// Each start_run opens a new run, so x, y and z are laid out separately. The mirrored y with size
// -12 still gets an upright size of 12, and z's doubled matrix gives 24.
TEST(PdfTextLayout, FontSizeFromTheDeterminantIsTheUprightSizeAndNeverNaN) {
  PdfTextLayout layout;
  layout.start_page(792);
  layout.start_run();
  layout.lay_out_character({0, -1, 1, 0, 10, 10}, 0.5, 12, "x");  // quarter turn the other way
  layout.start_run();
  layout.lay_out_character({-1, 0, 0, 1, 20, 782}, 0.5, -12, "y");  // mirrored, negative size
  layout.start_run();
  layout.lay_out_character({2, 0, 0, 2, 100, 782}, 0.5, 12, "z");  // size 24
  EXPECT_EQ(layout.text(), "\n\nx\n y z");
}

// Each document parses but cannot be laid out, so the kind is aborted rather than failed.
TEST(PdfExtraction, StopsAbruptlyOnDocumentsItCannotLayOut) {
  struct Case {
    const char* what;
    std::string document;
  } cases[] = {
      {"text before any font", make_pdf({{"BT 72 720 Td (AB) Tj ET"}})},
      {"no media box anywhere", make_pdf({{page_of_runs(run_at(72, 72)), ""}})},
      {"a media box of three numbers", make_pdf({{page_of_runs(run_at(72, 72)), "/MediaBox [0 0 612]"}})},
      {"an art box of two numbers", make_pdf({{page_of_runs(run_at(72, 72)), "/MediaBox [0 0 612 792] /ArtBox [0 0]"}})},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_pdf_text(c.document).kind, Kind::aborted) << c.what;
  // A media box inherited from the page tree is the page's own.
  EXPECT_EQ(extract_pdf_text(make_pdf({{page_of_runs(run_at(72, 72)), ""}}, "", "/MediaBox [0 0 612 792]")).content,
            "\n\nAB");
}

// Empty bytes, a header with no body and 4096 bytes of filler all fail with the parser's message.
TEST(PdfExtraction, DescribesFilesThatAreNoDocument) {
  for (const std::string& bytes : {std::string(""), std::string("%PDF-1.7\nnot really"), std::string(4096, 'x')}) {
    const PdfExtraction result = extract_pdf_text(bytes);
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_TRUE(result.content.starts_with("PDF error: ")) << result.content;
  }
  // A missing path fails the same way and carries the OS error text.
  const PdfExtraction missing = extract_pdf_file("/nonexistent/standings.pdf");
  EXPECT_EQ(missing.kind, Kind::failed);
  EXPECT_EQ(missing.content, "PDF error: IO error: No such file or directory (os error 2)");
}

TEST(PdfExtraction, MessagesSurviveTheTripAndCutOnesAreRefused) {
  // The content holds a NUL and the two-byte é, so its six bytes are given by length; a C string
  // would stop at the NUL.
  const PdfExtraction sent{Kind::text, std::string("A\0B é", 6)};
  const std::string message = encode_pdf_extraction(sent);
  const auto received = decode_pdf_extraction(message);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->kind, Kind::text);
  EXPECT_EQ(received->content, sent.content);
  // A message cut by one byte, an empty message and one with a changed first byte must all be
  // refused rather than decoded.
  EXPECT_FALSE(decode_pdf_extraction(message.substr(0, message.size() - 1)));
  EXPECT_FALSE(decode_pdf_extraction(""));
  EXPECT_FALSE(decode_pdf_extraction("X" + message.substr(1)));
}

}  // namespace
