// The permission catalogue and the capability the build resolved against it, as the
// context carries them, and the check every plugin command of a page goes through.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sstream>

#include "context/app_context.hpp"

namespace {

using qv::framework::Capability;
using qv::framework::CapabilityTable;
using qv::framework::CommandGrant;
using qv::framework::RuntimeAuthority;

// Builds the application context on the first call and keeps its authority in a function-local
// static, so every test reads the same catalogue and capability without rebuilding the context. A
// failed build is recorded as a test failure.
const RuntimeAuthority& authority() {
  static const RuntimeAuthority carried = [] {
    auto context = qv::context::build_app_context();
    EXPECT_TRUE(context) << context.error();
    return context->authority;
  }();
  return carried;
}

// Reads the golden file one line at a time as a command key and a grant count, skipping blank
// lines and lines that start with '#'. For example, "plugin:window|close 1" becomes
// table["plugin:window|close"] = 1. A repeated key keeps its last count, and a file that cannot be
// opened gives an empty map.
std::map<std::string, std::size_t> golden_table() {
  std::ifstream file(QV_SOURCE_DIR "/tests/native/context/capability.golden");
  std::map<std::string, std::size_t> table;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key;
    std::size_t grants = 0;
    fields >> key >> grants;
    table[key] = grants;
  }
  return table;
}

// Compares only how many grants each command key resolved to. The contents of every grant are then
// checked against the single expected grant.
TEST(Capability, ResolvesToTheReviewedTableOfAllowedCommands) {
  const CapabilityTable& table = authority().capability;
  std::map<std::string, std::size_t> resolved;
  for (const auto& [key, grants] : table.allowed) resolved[key] = grants.size();
  const auto golden = golden_table();
  // Guards against a golden file that is missing or cut short, since either would make the
  // comparison below meaningless.
  ASSERT_EQ(golden.size(), 108u);
  EXPECT_EQ(resolved, golden);
  // Every grant is the one local grant for the main window and the secondary ones.
  const CommandGrant expected{true, "", {"main", "w_*"}, {}, std::nullopt};
  for (const auto& [key, grants] : table.allowed) {
    for (const CommandGrant& grant : grants) EXPECT_EQ(grant, expected) << key;
  }
  // The capability only allows commands: nothing is denied, no scopes are attached and no
  // application access list is set.
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_FALSE(table.application_access_list);
}

TEST(Capability, GrantsEachPluginItsShareOfCommands) {
  std::map<std::string, int> per_plugin;
  for (const auto& [key, grants] : authority().capability.allowed) {
    // Keys have the form "plugin:<name>|<command>", so cutting the 7 characters of "plugin:" and
    // stopping at '|' leaves the plugin name. For example, "plugin:window|close" gives "window".
    per_plugin[key.substr(7, key.find('|') - 7)] += 1;
  }
  // These counts add up to 108, the size of the golden table, so every allowed key is attributed
  // to one of these plugins.
  const std::map<std::string, int> expected = {{"app", 8},      {"dialog", 3}, {"event", 4},   {"image", 5},
                                               {"menu", 22},    {"path", 8},   {"process", 2}, {"resources", 1},
                                               {"shell", 1},    {"tray", 12},  {"updater", 4}, {"webview", 5},
                                               {"window", 33}};
  EXPECT_EQ(per_plugin, expected);
}

TEST(PermissionCatalogue, HoldsTheFifteenManifestsWithTheirPermissionsAndSets) {
  // One expected line per manifest: distinct commands named, permissions, members of the default
  // set, and permission sets.
  struct Row {
    std::size_t commands, permissions, default_members, sets;
  };
  const std::map<std::string, Row> expected = {
      {"core", {0, 0, 9, 0}},          {"core:app", {15, 30, 8, 0}},   {"core:event", {4, 8, 4, 0}},
      {"core:image", {5, 10, 5, 0}},   {"core:menu", {22, 44, 22, 0}}, {"core:path", {8, 16, 8, 0}},
      {"core:resources", {1, 2, 1, 0}}, {"core:tray", {12, 24, 12, 0}}, {"core:webview", {18, 36, 4, 0}},
      {"core:window", {78, 156, 28, 0}}, {"dialog", {3, 10, 3, 0}},     {"fs", {27, 140, 3, 151}},
      {"process", {2, 4, 2, 0}},       {"shell", {5, 10, 1, 0}},       {"updater", {4, 8, 4, 0}}};
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : authority().manifests) {
    keys.push_back(key);
    // Collects into a set, so a command named by several permissions counts once. For example,
    // allow-write-file and deny-write-file both name write_file.
    std::set<std::string> commands;
    for (const auto& [identifier, permission] : manifest.permissions) {
      // Each permission is stored under its own identifier.
      EXPECT_EQ(permission.identifier, identifier);
      commands.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
      commands.insert(permission.denied_commands.begin(), permission.denied_commands.end());
    }
    // Every manifest must carry a default set; without one, the dereferences below would be
    // invalid, so the test stops here.
    ASSERT_TRUE(manifest.default_set) << key;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    const Row row{commands.size(), manifest.permissions.size(), manifest.default_set->members.size(),
                  manifest.permission_sets.size()};
    const Row& want = expected.at(key);
    // Row has no equality operator, so std::tie compares all four counts at once.
    EXPECT_EQ(std::tie(row.commands, row.permissions, row.default_members, row.sets),
              std::tie(want.commands, want.permissions, want.default_members, want.sets))
        << key;
  }
  // The expected list is in lexicographic order ("core" before "core:app" before "dialog"). This
  // therefore also checks that manifests are visited in key order.
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window", "dialog",
                                            "fs", "process", "shell", "updater"}));
  const auto& fs = authority().manifests.at("fs");
  EXPECT_EQ(fs.permission_sets.at("allow-video-read-recursive").members,
            (std::vector<std::string>{"read-all", "scope-video-recursive"}));
  EXPECT_EQ(*fs.permissions.at("scope-download-recursive").allowed_scope,
            (std::vector<nlohmann::json>{{{"path", "$DOWNLOAD"}}, {{"path", "$DOWNLOAD/**"}}}));
  EXPECT_EQ(fs.permissions.at("allow-write-file").allowed_commands, (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(fs.permissions.at("deny-write-file").denied_commands, (std::vector<std::string>{"write_file"}));
}

// What a few identifiers expand to, through the carried catalogue.
std::map<std::string, std::size_t> expansion(std::vector<std::string> identifiers) {
  // Resolves a throwaway capability that names only the given identifiers against the carried
  // manifests. The resulting allowed table is then reduced to a grant count per command key.
  auto table = qv::framework::resolve_capability(authority().manifests,
                                                 Capability{"probe", true, {}, {"main"}, {}, std::move(identifiers)});
  EXPECT_TRUE(table) << table.error();
  std::map<std::string, std::size_t> grants;
  for (const auto& [key, list] : table->allowed) grants[key] = list.size();
  return grants;
}

TEST(PermissionCatalogue, DefaultSetsExpandAsTheCapabilityRelies) {
  // The core default set alone reaches 92 command keys.
  EXPECT_EQ(expansion({"core:default"}).size(), 92u);
  // Three separate dialog permissions all allow the same message command, so they merge into one
  // key with three grants. The access check later reports this key as "3 grants".
  EXPECT_EQ(expansion({"dialog:allow-ask", "dialog:allow-confirm", "dialog:allow-message"}),
            (std::map<std::string, std::size_t>{{"plugin:dialog|message", 3}}));
  // The shell default set grants open and nothing else.
  EXPECT_EQ(expansion({"shell:default"}), (std::map<std::string, std::size_t>{{"plugin:shell|open", 1}}));
  EXPECT_TRUE(expansion({"fs:default"}).contains("plugin:fs|mkdir"));
  // An identifier that its manifest does not define makes the whole resolution fail, rather than
  // being skipped. The error names both the permission and the manifest.
  auto unknown = qv::framework::resolve_capability(authority().manifests,
                                                   Capability{"probe", true, {}, {"main"}, {}, {"shell:allow-run"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "permission inconnue « shell:allow-run » dans « shell »");
}

// The grant allows "main" and "w_*". So "w_" passes because '*' may match nothing, while "W_x" and
// "aw_" fail on case and on the anchored start. A non-local origin is refused, and so is
// "localhost.example.com", because the host must match exactly. Unknown plugins and wrong-case
// plugin names are refused, and a command without the "plugin:" form is answered with no grants at
// all.
TEST(CommandAccess, TheCapabilityAnswersEachCallerAsGranted) {
  constexpr std::string_view kOurs = "qiro://localhost/ewc_dashboard.html";
  struct Case {
    std::string_view command, window, origin;
    std::string answer;  // the number of grants kept, or the refusal
  } cases[] = {
      {"plugin:window|inner_size", "main", kOurs, "1 grant"},
      {"plugin:window|inner_size", "w_x", kOurs, "1 grant"},
      {"plugin:window|inner_size", "w_", kOurs, "1 grant"},
      {"plugin:window|inner_size", "x", kOurs, "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size", "W_x", kOurs, "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size", "aw_", kOurs, "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|close", "w_panel-2", kOurs, "1 grant"},
      {"plugin:window|set_size", "main", kOurs, "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:fs|read_text_file", "main", kOurs, "Command plugin:fs|read_text_file not allowed by ACL"},
      {"plugin:shell|execute", "main", kOurs, "Command plugin:shell|execute not allowed by ACL"},
      {"plugin:shell|open", "main", kOurs, "1 grant"},
      {"plugin:nowhere|open", "main", kOurs, "Command plugin:nowhere|open not allowed by ACL"},
      {"plugin:Window|inner_size", "main", kOurs, "Command plugin:Window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size", "main", "https://example.com/ewc_dashboard.html",
       "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:window|inner_size", "main", "qiro://localhost.example.com/", "Command plugin:window|inner_size not allowed by ACL"},
      {"plugin:dialog|message", "main", kOurs, "3 grants"},
      // The application's own commands are not checked, whoever calls.
      {"app_version", "x", "https://example.com/", "0 grants"},
  };
  for (const Case& c : cases) {
    auto grants = qv::framework::check_command_access(authority().capability, {c.command, c.window, c.window, c.origin});
    // Folds both outcomes into one string so that each case compares a single answer. For example,
    // three kept grants read "3 grants" and a refusal reads as its error text.
    const std::string answer =
        grants ? std::to_string(grants->size()) + (grants->size() == 1 ? " grant" : " grants") : grants.error();
    EXPECT_EQ(answer, c.answer) << c.command << " from " << c.window << " at " << c.origin;
  }
}

// Globs must match the whole label and are case-sensitive, and '*' matches any run, including an
// empty one. "a*b*c" refuses "abcb" because the text must end in 'c'. A '*' inside the text, as in
// "w_a*b", is an ordinary character that the pattern's '*' absorbs.
TEST(CommandAccess, GlobsMatchWholeLabelsCaseIncluded) {
  struct Case {
    std::string_view pattern, text;
    bool matches;
  } cases[] = {{"w_*", "w_", true},   {"w_*", "w_a*b", true}, {"w_*", "W_a", false}, {"w_*", "aw_", false},
               {"*", "", true},       {"a*b*c", "abbc", true}, {"a*b*c", "abcb", false}, {"main", "main2", false},
               {"*_x", "w_x", true},  {"", "", true}};
  for (const Case& c : cases) EXPECT_EQ(qv::framework::glob_matches(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

}  // namespace
