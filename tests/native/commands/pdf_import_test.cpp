/*
 * Tests importing a PDF through a separate extractor process: the text or error it answers, how a
 * child that crashes, hangs, ends silently or over-allocates is answered, and the file dialog
 * step. Each test calls extract_pdf_in_child or import_champ_pdf with options naming the test
 * extractor, and file names such as crash.pdf or hang.pdf pick the misbehaviour. Most tests end by
 * checking that no child process is left running or unreaped.
 */
#include "commands/pdf_import.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <future>

#include "pdf_builder.hpp"
#include "temporary_folder.hpp"

using namespace qv::commands;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path kData = QV_SOURCE_DIR "/tests/native/commands/data/pdf";
// These are the exact answers for an extraction that stopped abruptly and for one that left no
// result before the deadline.
constexpr const char* kAborted = "Lecture du PDF impossible (format non supporté).";
constexpr const char* kTooLong = "Lecture du PDF trop longue, abandon après 20 s (fichier illisible ?).";

// The deadline defaults to the 20 s named in kTooLong; only the hang test shortens it.
PdfImportOptions test_options(std::chrono::milliseconds deadline = 20s) {
  return {.extractor = QV_TEST_PDF_EXTRACTOR, .deadline = deadline};
}

// No child of this process is left, neither running nor unreaped.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(PdfImport, GivesTheExpectedTextOfEachStandingsFixture) {
  for (const char* name : {"standings_general", "standings_categories"}) {
    const auto text = extract_pdf_in_child(kData / (std::string(name) + ".pdf"), test_options());
    ASSERT_TRUE(text) << name << ": " << text.error();
    EXPECT_EQ(*text, *file_text(kData / (std::string(name) + ".txt"))) << name;
  }
  EXPECT_TRUE(no_child_left());
}

TEST(PdfImport, AnswersTheTextsOfFailures) {
  TemporaryFolder folder;
  // Keeping only the first 40 bytes keeps the header but drops every object and the trailer, which
  // is expected as a parser error rather than an abort.
  put_file(folder / "damaged.pdf", make_pdf({{"BT /F1 12 Tf (AB) Tj ET"}}).substr(0, 40));
  // Tj with no Tf before it: text shown before any font.
  put_file(folder / "no-font.pdf", make_pdf({{"BT 72 720 Td (AB) Tj ET"}}));
  // These two need only the right name endings, which the extractor child acts on before reading
  // any bytes.
  for (const char* name : {"crash.pdf", "silent.pdf"}) put_file(folder / name, "%PDF-1.7\n");

  const auto damaged = extract_pdf_in_child(folder / "damaged.pdf", test_options());
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().starts_with("PDF illisible : PDF error: ")) << damaged.error();

  const auto missing = extract_pdf_in_child(folder / "gone.pdf", test_options());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "PDF illisible : PDF error: IO error: No such file or directory (os error 2)");

  // A document the extractor stops on, and an extractor that crashes, answer alike and
  // leave the program standing.
  EXPECT_EQ(extract_pdf_in_child(folder / "no-font.pdf", test_options()).error(), kAborted);
  EXPECT_EQ(extract_pdf_in_child(folder / "crash.pdf", test_options()).error(), kAborted);
  // An extractor that ends without a word left no result, as if time had run out.
  EXPECT_EQ(extract_pdf_in_child(folder / "silent.pdf", test_options()).error(), kTooLong);

  // The program named here does not exist, so the failure comes from starting the child and lacks
  // the extractor's "PDF error: " prefix.
  const auto unstartable = extract_pdf_in_child(folder / "damaged.pdf", {.extractor = folder / "no-such-program"});
  ASSERT_FALSE(unstartable);
  EXPECT_EQ(unstartable.error(), "PDF illisible : IO error: No such file or directory (os error 2)");
  EXPECT_TRUE(no_child_left());
}

TEST(PdfImport, KillsAnExtractorThatHangsAtTheDeadlineWhileOthersGoOn) {
  TemporaryFolder folder;
  put_file(folder / "hang.pdf", "%PDF-1.7\n");
  const auto start = std::chrono::steady_clock::now();
  // Run on its own thread so that the main thread's import of a real file proceeds while the hung
  // child waits out its 300 ms deadline.
  auto hung = std::async(std::launch::async, [&] { return extract_pdf_in_child(folder / "hang.pdf", test_options(300ms)); });
  // Another import started meanwhile gets its own child and its own answer.
  const auto other = extract_pdf_in_child(kData / "standings_categories.pdf", test_options());
  const auto answer = hung.get();
  // The 5 s bound holds only if the hung child is ended at its own 300 ms deadline rather than the
  // 20 s default.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kTooLong);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(*other, *file_text(kData / "standings_categories.txt"));
  EXPECT_TRUE(no_child_left());
}

TEST(PdfImport, AnExtractorThatAsksForTooMuchMemoryStopsAbruptly) {
  if (!kPdfExtractorAddressSpace) GTEST_SKIP() << "this build runs the extractor without an address-space limit";
  TemporaryFolder folder;
  put_file(folder / "greedy.pdf", "%PDF-1.7\n");
  // greedy.pdf asks for 3 GiB (3 << 30 bytes) at once; under the address-space limit the
  // allocation throws, and the child dies with no answer, which reads as aborted.
  EXPECT_EQ(extract_pdf_in_child(folder / "greedy.pdf", test_options()).error(), kAborted);
  // Without the limit the same child gets its memory and ends without a word.
  PdfImportOptions unlimited = test_options();
  unlimited.address_space_limit = std::nullopt;
  // Without the limit the allocation succeeds and the child returns 0 with no result written,
  // which gets the same answer as a timeout.
  EXPECT_EQ(extract_pdf_in_child(folder / "greedy.pdf", unlimited).error(), kTooLong);
  EXPECT_TRUE(no_child_left());
}

TEST(PdfImport, AsksForOnePdfAndAnswersAnnuleWhenNoneIsChosen) {
  std::vector<qv::framework::FileDialogRequest> asked;
  const auto cancelled = import_champ_pdf(
      [&](qv::framework::FileDialogRequest request) {
        asked.push_back(std::move(request));
        // An empty outcome stands for a dialog closed without a choice.
        return qv::framework::FileDialogOutcome{};
      },
      test_options());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Annulé");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, qv::framework::FileDialogKind::pick_one);
  ASSERT_EQ(asked[0].file_types.size(), 1u);
  EXPECT_EQ(asked[0].file_types[0].name, "PDF");
  EXPECT_EQ(asked[0].file_types[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_FALSE(asked[0].suggested_name);
  EXPECT_TRUE(asked[0].title.empty());
  EXPECT_TRUE(asked[0].parent_label.empty());

  const auto chosen = import_champ_pdf(
      [](qv::framework::FileDialogRequest) { return qv::framework::FileDialogOutcome{kData / "standings_general.pdf"}; },
      test_options());
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_TRUE(chosen->starts_with("\n\nChampionnat de France d'Endurance 2025\n"));
}

}  // namespace
