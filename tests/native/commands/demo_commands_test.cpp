#include "commands/demo_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/json_rules.hpp"
#include "framework/builder.hpp"

using nlohmann::json;
using qv::framework::Answer;

namespace {

Answer invoke(const char* name) {
  static qv::framework::App app = [] {
    qv::framework::ApplicationContext context;
    context.configuration.identity = {"Test", "1.0.0", "com.example.demo"};
    context.assets = [](const std::string&) { return qv::framework::AssetResponse{}; };
    return std::move(*qv::framework::Builder().build(std::move(context)));
  }();
  Answer answer{false, "no answer"};
  qv::framework::Call call{name, json::object(), app.handle(), "main",
                           qv::framework::Responder([&](Answer given) { answer = std::move(given); }, name)};
  EXPECT_TRUE(qv::commands::invoke_handler(call)) << name;
  return answer;
}

std::string committed_file() {
  std::ifstream in(QV_SOURCE_DIR "/src/lib/commands/demo_session.json", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

TEST(DemoSession, TheProgramCarriesTheCommittedBytes) {
  const std::string committed = committed_file();
  ASSERT_EQ(committed.size(), 783922u);
  EXPECT_EQ(qv::commands::demonstration_session_text(), committed);
}

TEST(DemoSession, LoadDemoDataAnswersTheTextAsOneStringEveryTime) {
  const Answer first = invoke("load_demo_data");
  const Answer second = invoke("load_demo_data");
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(first.value.is_string());
  EXPECT_EQ(first.value.get<std::string>(), qv::commands::demonstration_session_text());
  EXPECT_EQ(first, second);

  auto session = qv::commands::parse_json(first.value.get<std::string>());
  ASSERT_TRUE(session.has_value()) << session.error();
  std::vector<std::string> members;
  for (const auto& [key, value] : session->items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"bikes", "cols", "race", "source"}));
  EXPECT_EQ((*session)["cols"]["n"].size(), 8283u);
  EXPECT_EQ((*session)["bikes"].size(), 50u);
}
