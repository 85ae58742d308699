/*
 * Checks that a Responder delivers exactly one answer to a page. Recorder's callback appends each
 * Answer, so each test compares everything that arrived. The tests cover answering once, the error
 * sent when a live responder is dropped unanswered, JSON values and failures becoming success or
 * error, and answering from another thread.
 */
#include "framework/command.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using qv::framework::Answer;
using qv::framework::Responder;

namespace {
struct Recorder {
  std::vector<Answer> answers;
  Responder responder(std::string name = "probe") {
    return Responder([this](Answer answer) { answers.push_back(std::move(answer)); }, std::move(name));
  }
};
}  // namespace

TEST(Responder, AnswersExactlyOnce) {
  Recorder recorder;
  Responder responder = recorder.responder();
  responder.resolve("first");
  responder.reject("second");
  responder.answer(nlohmann::json("third"));
  // The later reject and answer are dropped, and the spent responder then tests false.
  EXPECT_EQ(recorder.answers, (std::vector<Answer>{{true, "first"}}));
  EXPECT_FALSE(responder);
}

TEST(Responder, DroppedUnansweredAnswersAnErrorSoThePageNeverWaits) {
  Recorder recorder;
  {
    Responder responder = recorder.responder("save_stock");
    Responder moved = std::move(responder);  // only the live one answers
  }
  // The moved-from responder stays silent, so exactly one error is recorded, naming save_stock.
  EXPECT_EQ(recorder.answers, (std::vector<Answer>{{false, "La commande save_stock s'est terminée sans réponse."}}));
}

TEST(Responder, CarriesResultsAsSuccessOrError) {
  Recorder recorder;
  recorder.responder().answer(nlohmann::json(true));
  recorder.responder().answer(qv::failure("Annulé"));
  EXPECT_EQ(recorder.answers, (std::vector<Answer>{{true, true}, {false, "Annulé"}}));
}

TEST(Responder, MayBeAnsweredFromAnotherThread) {
  Recorder recorder;
  Responder responder = recorder.responder();
  std::thread worker([responder = std::move(responder)]() mutable { responder.resolve(nullptr); });
  worker.join();
  EXPECT_EQ(recorder.answers, (std::vector<Answer>{{true, nullptr}}));
}
