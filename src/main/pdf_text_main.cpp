// qiro-vantor-pdf-text: reads one PDF document for the program, which starts it beside
// itself for each import so that a document that crashes or hangs the PDF library only
// ever ends this process. It links nothing of the window toolkit, so it starts quickly.
#include "commands/pdf_text_extractor.hpp"

int main(int argc, char** argv) { return qv::commands::run_pdf_extractor(argc, argv); }
