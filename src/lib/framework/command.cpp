/*
 * Implements the one-shot answer path of a call. Every way a Responder answers goes through send,
 * which empties the sink before calling it. A Responder still holding a sink when dropped or
 * overwritten answers an error naming its command.
 */
#include "framework/command.hpp"

#include <utility>

namespace qv::framework {

Responder::Responder(Sink sink, std::string command_name)
    : sink_(std::move(sink)), command_name_(std::move(command_name)) {}

// The source is left without a sink, so its destructor sends nothing.
Responder::Responder(Responder&& other) noexcept
    : sink_(std::exchange(other.sink_, nullptr)), command_name_(std::move(other.command_name_)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // A pending answer of the overwritten responder is settled as an error before it takes the
    // other's sink.
    if (sink_) send({false, "La commande " + command_name_ + " s'est terminée sans réponse."});
    sink_ = std::exchange(other.sink_, nullptr);
    command_name_ = std::move(other.command_name_);
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) send({false, "La commande " + command_name_ + " s'est terminée sans réponse."});
}

void Responder::resolve(nlohmann::json value) { send({true, std::move(value)}); }

void Responder::reject(std::string text) { send({false, std::move(text)}); }

void Responder::answer(Result<nlohmann::json> result) {
  if (result) {
    resolve(std::move(*result));
  } else {
    reject(std::move(result.error()));
  }
}

void Responder::send(Answer answer) {
  // The sink is taken out first, so an answer can never be given twice.
  Sink sink = std::exchange(sink_, nullptr);
  if (sink) sink(std::move(answer));
}

std::string command_not_found(std::string_view name) {
  std::string text = "Command ";
  text += name;
  text += " not found";
  return text;
}

}  // namespace qv::framework
