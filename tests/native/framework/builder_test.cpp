/*
 * Checks the builder that turns an ApplicationContext into a running application. minimal_context
 * gives a context the builder accepts. RecordingPlugin writes each initialise call into a shared
 * vector and can be told to fail. The first test covers success: managed state holds one value per
 * type, is read back through the handle, and plugins start in the order they were added. The
 * second runs a table of spoiled contexts and plugin sets, each of which must yield no application
 * and an exact error text.
 */
#include "framework/builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::framework;

namespace {

// The smallest context build() accepts here: a non-empty identifier, one window on a relative page
// (the duplicate-window case below expects its default label to be « main »), and an asset source
// that answers every path with an empty response.
ApplicationContext minimal_context() {
  ApplicationContext context;
  context.configuration.identity = {"Test", "1.0.0", "com.example.test"};
  WindowConfig main;
  main.url = "index.html";
  context.configuration.windows.push_back(main);
  context.assets = [](const std::string&) { return AssetResponse{}; };
  return context;
}

// When initialised, the plugin appends its name to the borrowed log, so the log records start
// order; with fails set it still logs, then returns a failure that build() must prefix with the
// plugin's name. The log vector must outlive the plugin, and handle claims no command.
class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>& log, bool fails = false)
      : name_(std::move(name)), log_(log), fails_(fails) {}
  std::string_view name() const override { return name_; }
  qv::Result<void> initialize(AppHandle) override {
    log_.push_back(name_);
    if (fails_) return qv::failure("refuse de démarrer");
    return {};
  }
  bool handle(std::string_view, Call&) override { return false; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool fails_;
};

// A plain type used only as a key for per-type managed state.
struct Counter {
  int value;
};

}  // namespace

TEST(Builder, ManagesOneValuePerTypeAndInitialisesPluginsInOrder) {
  std::vector<std::string> log;
  Builder builder;
  // The first value of a type is accepted and the second Counter is refused, so the handle must
  // still return 1 and not 2.
  EXPECT_TRUE(builder.manage<Counter>(1));
  EXPECT_FALSE(builder.manage<Counter>(2));
  EXPECT_TRUE(builder.manage<std::string>("text"));
  builder.plugin(std::make_unique<RecordingPlugin>("updater", log))
      .plugin(std::make_unique<RecordingPlugin>("fs", log))
      .plugin(std::make_unique<RecordingPlugin>("dialog", log));

  // build consumes the context; on failure, error() holds the readable message that the ASSERT
  // streams.
  auto app = builder.build(minimal_context());
  ASSERT_TRUE(app.has_value()) << app.error();
  AppHandle handle = app->handle();
  const Counter* counter = handle.state<Counter>();
  const std::string* text = handle.state<std::string>();
  EXPECT_EQ(counter ? counter->value : 0, 1);
  EXPECT_EQ(text ? *text : "", "text");
  // A type that was never managed gives nullptr rather than a default value.
  EXPECT_EQ(handle.state<double>(), nullptr);
  // Initialisation order equals insertion order: updater, fs, dialog.
  EXPECT_EQ(log, (std::vector<std::string>{"updater", "fs", "dialog"}));
  EXPECT_EQ(handle.context().configuration.identity.identifier, "com.example.test");
}

TEST(Builder, RefusesAnUnusableContextWithAReadableError) {
  struct Case {
    const char* what;
    std::function<void(ApplicationContext&, Builder&, std::vector<std::string>&)> spoil;
    std::string error;
  } cases[] = {
      {"no content", [](auto& c, auto&, auto&) { c.assets = nullptr; }, "le contexte ne fournit aucun contenu à servir"},
      {"no identifier", [](auto& c, auto&, auto&) { c.configuration.identity.identifier.clear(); },
       "l'identifiant de l'application est vide"},
      {"two windows main",
       [](auto& c, auto&, auto&) { c.configuration.windows.push_back(c.configuration.windows.front()); },
       "deux fenêtres de la configuration portent l'étiquette « main »"},
      {"window on the web", [](auto& c, auto&, auto&) { c.configuration.windows.front().url = "https://example.com/"; },
       "fenêtre « main » : Adresse refusée : une fenêtre de l'application n'affiche que son propre contenu "
       "(https://example.com/)"},
      {"plugin twice",
       [](auto&, auto& b, auto& log) {
         b.plugin(std::make_unique<RecordingPlugin>("fs", log)).plugin(std::make_unique<RecordingPlugin>("fs", log));
       },
       "le module « fs » est ajouté deux fois"},
      {"plugin fails",
       [](auto&, auto& b, auto& log) { b.plugin(std::make_unique<RecordingPlugin>("shell", log, true)); },
       "module « shell » : refuse de démarrer"},
  };
  // Each case gets a fresh log, context and builder, so one spoil cannot leak into the next; a
  // spoil may damage the context, add plugins, or both.
  for (auto& c : cases) {
    std::vector<std::string> log;
    ApplicationContext context = minimal_context();
    Builder builder;
    c.spoil(context, builder, log);
    auto app = builder.build(std::move(context));
    ASSERT_FALSE(app.has_value()) << c.what;
    EXPECT_EQ(app.error(), c.error) << c.what;
  }
}
