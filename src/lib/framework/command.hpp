#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "framework/asset_protocol.hpp"
#include "framework/authority.hpp"
#include "framework/payload.hpp"
#include "framework/result.hpp"

namespace qv::framework {

// One answer to the page: success or error, each with a JSON value (an error's value
// is a text).
struct Answer {
  bool ok = true;
  nlohmann::json value;
  bool operator==(const Answer&) const = default;
};

// The one-shot sink of a call's answer. It may be answered, moved and dropped on any
// thread; the first answer goes to the page and later ones are ignored. Dropped without
// an answer, it answers an error itself, so that a page never waits forever.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  Responder(Sink sink, std::string command_name);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(nlohmann::json value);
  void reject(std::string text);
  // Success with the value, or error with the text.
  void answer(Result<nlohmann::json> result);
  // True while an answer can still be given.
  explicit operator bool() const { return static_cast<bool>(sink_); }

 private:
  void send(Answer answer);
  Sink sink_;
  std::string command_name_;
};

// One call of the page, as the command channel hands it on. Who called is stated by the
// native side from the calling web view, never taken from the message.
struct Call {
  std::string name;
  Payload payload;
  AppHandle app;       // the application of the calling web view
  std::string window;  // label of the calling window (its one web view has the same label)
  Responder responder;
  std::string origin = kAppOrigin;   // address of the calling page
  std::vector<CommandGrant> grants{};  // the capability's grants that allowed a plugin call
};

// The application's command handler. Returns true when it took the call (answered it, or
// will answer it from a task). Returns false, leaving the responder alone, when the name
// is not one of its commands: the channel then answers "Command <name> not found".
using CommandHandler = std::function<bool(Call& call)>;

// The channel's answer to a name that nobody handles.
std::string command_not_found(std::string_view name);

}  // namespace qv::framework
