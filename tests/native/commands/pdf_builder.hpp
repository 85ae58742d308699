/*
 * Builds a whole PDF as a string from page content streams, so tests need no fixture files.
 * Objects get fixed numbers: 1 the catalog, 2 the page tree, 3 the font, 4 the form, then for page
 * i a page object 5 + 2i and its content stream 6 + 2i. A cross-reference table of byte offsets
 * and a trailer close the file.
 */
#pragma once
// Small hand-made PDF documents for the text layout tests: each page's content stream is
// given as text, with the font /F1 (Helvetica, WinAnsi) and the form /Fm1 available.

#include <string>
#include <vector>

struct PdfPage {
  std::string content;
  // An empty value leaves the page with no media box of its own.
  std::string entries = "/MediaBox [0 0 612 792]";  // further page dictionary entries
};

// pages_entries goes into the page tree dictionary, where an inherited /MediaBox can be put.
inline std::string make_pdf(const std::vector<PdfPage>& pages, std::string form_content = "(form) Tj",
                            std::string pages_entries = "") {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  const auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                    pages_entries + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const std::string form = "BT /F1 12 Tf " + form_content + " ET";
  objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Length " + std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R " + pages[i].entries +
                      " /Resources << /Font << /F1 3 0 R >> /XObject << /Fm1 4 0 R >> >> /Contents " +
                      std::to_string(6 + 2 * i) + " 0 R >>");
    objects.push_back(stream(pages[i].content));
  }
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Each offset points at the object's "n 0 obj" header, which the cross-reference table
    // requires.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Each table line is exactly 20 bytes: ten zero-padded offset digits (offset 9 becomes
  // 0000000009), then the generation and type; entry 0 is the head of the free list.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}
