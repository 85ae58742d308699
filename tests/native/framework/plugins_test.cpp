// The framework's plugins as a page of ours uses them, with real windows (under Xvfb).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_harness.hpp"
#include "framework/builder.hpp"
#include "framework/plugins.hpp"
#include "framework/scripted_dialogs.hpp"

using namespace qv::framework;
using nlohmann::json;
using qv::test::page_context;
using qv::test::page_running;
using qv::test::reporting_to;
using qv::test::run_app;
using qv::test::window_on;

namespace {

// Every command the page below calls, granted to every window.
void grant_all(ApplicationContext& context) {
  // The list must hold every command the page of AnswerThePageAsTheDesktopAllows calls, plus
  // plugin:process|exit for the exit test; the other tests grant their own shorter lists through
  // qv::test::grant instead.
  qv::test::grant(context,
                  {"plugin:app|name", "plugin:app|version", "plugin:app|framework_version", "plugin:app|register_listener",
                   "plugin:app|supports_multiple_windows", "plugin:path|join", "plugin:path|normalize",
                   "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename", "plugin:path|is_absolute",
                   "plugin:path|resolve_directory", "plugin:image|new", "plugin:image|size", "plugin:image|rgba",
                   "plugin:image|from_path", "plugin:image|from_bytes", "plugin:resources|close", "plugin:menu|new",
                   "plugin:menu|append", "plugin:menu|items", "plugin:menu|text", "plugin:menu|set_text",
                   "plugin:menu|get", "plugin:menu|set_as_window_menu", "plugin:menu|set_as_app_menu",
                   "plugin:menu|is_checked", "plugin:menu|set_checked", "plugin:tray|new", "plugin:tray|get_by_id",
                   "plugin:tray|remove_by_id", "plugin:tray|set_temp_dir_path", "plugin:tray|set_icon",
                   "plugin:tray|set_icon_as_template", "plugin:window|get_all_windows", "plugin:window|inner_size",
                   "plugin:window|title", "plugin:window|is_decorated", "plugin:window|is_resizable",
                   "plugin:window|activity_name", "plugin:webview|get_all_webviews",
                   "plugin:webview|internal_toggle_devtools", "plugin:webview|create_webview_window",
                   "plugin:shell|open", "plugin:process|exit"});
}

}  // namespace

// The page runs every call in turn and wraps each in settle, so a refused call lands in results as
// an object with an error key instead of stopping the script. It then sends results through the
// report command, and the C++ side compares them with the value and error shapes built below.
// Order matters: appdata is resolved before the from_path calls build paths from it, the image is
// sized before it is closed, and the menu bar is installed before the window's inner size is read.
TEST(CorePlugins, AnswerThePageAsTheDesktopAllows) {
  // Each call is awaited before the next, so the indexes checked below follow the order of the
  // array literals.
  const std::string page = page_running(R"js(
  const native = window.__QV_NATIVE__;
  const call = (name, args) => settle(native.invoke(name, args));
  results.app = [await call('plugin:app|name'), await call('plugin:app|version'),
                 await call('plugin:app|framework_version'), await call('plugin:app|supports_multiple_windows'),
                 await call('plugin:app|register_listener', { event: 'x', handler: 1 })];
  results.paths = [await call('plugin:path|join', { paths: ['a', '', 'b/../c', 'd/'] }),
                   await call('plugin:path|normalize', { path: '/x//y/./z/..' }),
                   await call('plugin:path|dirname', { path: '/x/y.json' }),
                   await call('plugin:path|dirname', { path: 'y.json' }),
                   await call('plugin:path|extname', { path: 'race.tar.gz' }),
                   await call('plugin:path|extname', { path: 'README' }),
                   await call('plugin:path|basename', { path: '/x/race.json', ext: '.json' }),
                   await call('plugin:path|is_absolute', { path: 'x/y' }),
                   await call('plugin:path|join', { paths: 'a' })];
  const appdata = (await call('plugin:path|resolve_directory', { directory: 'appdata' })).value;
  results.appdata_tail = appdata.split('/').slice(-1)[0];
  results.log_folder = await call('plugin:path|resolve_directory', { directory: 'log' });

  const image = (await call('plugin:image|new', { rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1 })).value;
  results.image = [await call('plugin:image|size', { rid: image }), await call('plugin:image|rgba', { rid: image }),
                   await call('plugin:image|new', { rgba: [1, 2, 3], width: 2, height: 1 }),
                   await call('plugin:image|from_bytes', { bytes: [1, 2, 3] })];
  results.outside = [await call('plugin:image|from_path', { path: '/etc/hostname' }),
                     await call('plugin:image|from_path', { path: appdata + '/../../../etc/hostname' }),
                     await call('plugin:image|from_path', { path: 'relative.png' })];
  results.inside = await call('plugin:image|from_path', { path: appdata + '/icon.png' });
  results.closed = [await call('plugin:resources|close', { rid: image }), await call('plugin:image|size', { rid: image })];

  const [item] = (await call('plugin:menu|new', { kind: 'MenuItem', options: { id: 'save', text: '_Enregistrer', accelerator: 'CmdOrCtrl+S' } })).value;
  const [check] = (await call('plugin:menu|new', { kind: 'Check', options: { id: 'live', text: 'En direct', checked: true } })).value;
  const [menu] = (await call('plugin:menu|new', { kind: 'Menu', options: { items: [] } })).value;
  const [sub] = (await call('plugin:menu|new', { kind: 'Submenu', options: { text: '_Fichier', items: [item, check] } })).value;
  await call('plugin:menu|append', { rid: menu, items: [sub] });
  await call('plugin:menu|set_text', { rid: item, text: '_Sauver' });
  results.menu = [await call('plugin:menu|text', { rid: item }), await call('plugin:menu|items', { rid: sub }),
                  await call('plugin:menu|get', { rid: menu, id: 'live' }), await call('plugin:menu|is_checked', { rid: check }),
                  await call('plugin:menu|set_checked', { rid: item, checked: true }),
                  await call('plugin:menu|set_as_window_menu', { rid: menu }),
                  await call('plugin:menu|set_as_app_menu', { rid: menu }),
                  await call('plugin:menu|new', { kind: 'Predefined', options: { item: 'services' } }),
                  await call('plugin:menu|new', { kind: 'MenuItem', options: { accelerator: 'Ctrl+Nope+Q' } })];
  results.inner_after_menu = await call('plugin:window|inner_size');

  const tray = (await call('plugin:tray|new', { id: 'pit', tooltip: 'Stand' })).value;
  results.tray = [tray.id, (await call('plugin:tray|get_by_id', { id: 'pit' })).value === tray.rid,
                  typeof (await call('plugin:tray|get_by_id', { id: 'main' })).value,
                  await call('plugin:tray|new', { id: 'pit' }),
                  await call('plugin:tray|set_temp_dir_path', { rid: tray.rid, path: '/tmp' }),
                  await call('plugin:tray|set_temp_dir_path', { rid: tray.rid, path: appdata }),
                  await call('plugin:tray|set_icon', { rid: tray.rid, icon: '/usr/share/icons/x.png' }),
                  await call('plugin:tray|set_icon_as_template', { rid: tray.rid, asTemplate: true }),
                  await call('plugin:tray|remove_by_id', { id: 'pit' }),
                  await call('plugin:tray|get_by_id', { id: 'pit' })];

  results.window = [await call('plugin:window|get_all_windows'), await call('plugin:window|title'),
                    await call('plugin:window|is_decorated'), await call('plugin:window|is_resizable'),
                    await call('plugin:window|title', { label: 'w_none' }), await call('plugin:window|activity_name'),
                    await call('plugin:webview|get_all_webviews'), await call('plugin:webview|internal_toggle_devtools')];
  results.created = await call('plugin:webview|create_webview_window',
                               { options: { label: 'w_side', url: '/plain.html', title: 'Side', width: 320, height: 200 } });
  results.windows_after = await call('plugin:window|get_all_windows');
  results.side_size = await call('plugin:window|inner_size', { label: 'w_side' });
  results.opened = [await call('plugin:shell|open', { path: 'https://example.com/x' }),
                    await call('plugin:shell|open', { path: 'mailto:pit@example.com' }),
                    await call('plugin:shell|open', { path: 'tel:0612345678' }),
                    await call('plugin:shell|open', { path: 'https://' }),
                    await call('plugin:shell|open', { path: 'ftp://example.com/x' }),
                    await call('plugin:shell|open', { path: '/etc/passwd' }),
                    await call('plugin:shell|open', { path: 'https://example.com/x', with: 'firefox' })];
  await native.invoke('report', results);
  )js");

  // Two pages are served: plugins.html for the main window and plain.html, which the w_side window
  // created by the page loads.
  ApplicationContext context = page_context("com.example.plugins", {{"/plugins.html", page}, {"/plain.html", "<p>x</p>"}},
                                            {window_on("main", "plugins.html")});
  // The package names the program Essai with version parts 2, 3 and 4, which plugin:app|version
  // reports as "2.3.4"; the two empty strings add nothing to that text.
  context.package = {"Essai", {2, 3, 4, "", ""}, "", "", ""};
  // The single configured tray icon, which the page's get_by_id for "main" resolves to a number.
  context.configuration.tray.push_back({"icons/icon.ico", true});
  grant_all(context);
  // An image inside the application's data folder.
  const auto data_folder = std::filesystem::temp_directory_path() / ("qv-framework-test-" + std::to_string(getpid())) /
                           "data" / "com.example.plugins";
  // The folder name carries the process id, so concurrent runs write to different places. It ends
  // with the identifier given to page_context, which is also the last name of the appdata folder
  // the page resolves. The icon written below must end up at appdata + '/icon.png' for the inside
  // check to get a value.
  std::filesystem::create_directories(data_folder);
  {
    // A 1 x 1 PNG.
    const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                                 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                                 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // Written before run_app starts the page, so the image exists when from_path asks for it; the
    // temporary stream is flushed and closed at the end of this statement.
    std::ofstream(data_folder / "icon.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
  }
  // Records the addresses the shell plugin hands to the launcher below; the last expectation shows
  // that only accepted addresses arrive here.
  std::vector<std::string> launched;
  json report;
  Builder builder;
  // This launcher takes the place of the desktop's opener, so the test records addresses instead
  // of opening them; returning an empty result is success, which the page sees as a null value.
  builder.plugin(shell_plugin([&](const std::string& address) -> qv::Result<void> {
    launched.push_back(address);
    return {};
  }));
  // The report command fills report with the page's results; run_app's exit status and this object
  // are all the test reads afterwards.
  builder.invoke_handler(reporting_to(report));
  // On failure, the whole report is printed, which shows which call went astray.
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  const json& r = report;
  // Helpers for the two shapes a settled call takes: {"value": v} for success and {"error": text}
  // for a refusal.
  const auto value = [](json v) { return json{{"value", std::move(v)}}; };
  const auto error = [](std::string text) { return json{{"error", std::move(text)}}; };

  // The framework version 1.0.0 does not come from the package set above, and register_listener is
  // refused on Linux with its reason rather than accepted and left silent.
  EXPECT_EQ(r["app"], (json{value("Essai"), value("2.3.4"), value("1.0.0"), value(true),
                            error("La commande plugin:app|register_listener n'est pas prise en charge sous Linux : "
                                  "le bureau ne transmet aucun événement propre à l'application.")}));
  // Traced: join of 'a', '', 'b/../c', 'd/' skips the empty part, folds b/.. away and drops the
  // trailing separator, giving a/c/d. '/x//y/./z/..' normalizes to /x/y. A bare file name's
  // dirname is '.'. extname keeps only the last suffix without its dot, so race.tar.gz gives gz
  // and README gives the empty string. basename removes the given .json. A single string where a
  // list is expected fails argument parsing.
  EXPECT_EQ(r["paths"], (json{value("a/c/d"), value("/x/y"), value("/x"), value("."), value("gz"), value(""),
                              value("race"), value(false),
                              error("invalid args `paths` for command `join`: expected a sequence of strings")}));
  // Only the last name is compared, since the full folder depends on the machine running the test.
  EXPECT_EQ(r["appdata_tail"], "com.example.plugins");
  // An unknown directory name is an error, not a fallback folder.
  EXPECT_EQ(r["log_folder"], error("Dossier « log » inconnu sur ce poste."));

  // Two points by one point need 2 × 1 × 4 = 8 bytes, which the eight given values fill exactly,
  // and rgba hands them back unchanged.
  EXPECT_EQ(r["image"][0], value({{"width", 2}, {"height", 1}}));
  EXPECT_EQ(r["image"][1], value({1, 2, 3, 4, 5, 6, 7, 8}));
  // Three bytes for the same 2 × 1 size fall short of the eight needed, so the image is refused.
  EXPECT_EQ(r["image"][2], error("Image refusée : il faut quatre octets par point, largeur × hauteur points."));
  // Only the start of the message is checked, leaving the rest of the text free.
  EXPECT_TRUE(r["image"][3]["error"].get<std::string>().starts_with("Image illisible")) << r["image"][3];
  // All three are refused alike: an absolute path elsewhere, a path that starts in appdata but
  // climbs out through .. segments, and a relative path, which lies inside no folder.
  for (const json& refused : r["outside"]) {
    EXPECT_TRUE(refused["error"].get<std::string>().starts_with("Chemin refusé (hors des dossiers de l'application) : "))
        << refused;
  }
  // The PNG written before the run sits directly in appdata, so this read succeeds.
  EXPECT_TRUE(r["inside"].contains("value")) << r["inside"];
  // Closing answers null, and the same resource id then fails because the resource is gone.
  EXPECT_EQ(r["closed"][0], value(nullptr));
  EXPECT_TRUE(r["closed"][1]["error"].get<std::string>().ends_with("inconnue ou d'un autre type.")) << r["closed"];

  // Menu indexes follow the page's array: text, items, get, is_checked, set_checked, window menu,
  // app menu, predefined entry, bad accelerator.
  const json& menu = r["menu"];
  // set_text keeps the mnemonic underscore in the text it stores.
  EXPECT_EQ(menu[0], value("_Sauver"));
  // The submenu holds the plain item, then the check, in the order given to menu|new.
  ASSERT_EQ(menu[1]["value"].size(), 2u) << menu[1];
  EXPECT_EQ(menu[1]["value"][0]["kind"], "MenuItem");
  EXPECT_EQ(menu[1]["value"][1]["id"], "live");
  // get searches from the top menu down through the submenu to find the check by its id.
  EXPECT_EQ(menu[2]["value"]["kind"], "Check");
  // The check was created with checked: true.
  EXPECT_EQ(menu[3], value(true));
  // Only a check entry takes a checked state, so set_checked on the plain save item is refused.
  EXPECT_EQ(menu[4], error("Seule une entrée à cocher se coche."));
  EXPECT_EQ(menu[5], value(nullptr)) << "no menu bar before";
  // App menus and the services entry are macOS roles, so both are refused with the reason spelled
  // out.
  EXPECT_EQ(menu[6], error("La commande plugin:menu|set_as_app_menu n'est pas prise en charge sous Linux : "
                           "ce rôle de menu n'existe que sur macOS."));
  EXPECT_EQ(menu[7], error("L'entrée prédéfinie « services » n'existe pas sous Linux."));
  // Nope is no known key name, so the whole accelerator is refused and quoted back.
  EXPECT_EQ(menu[8], error("Raccourci illisible « Ctrl+Nope+Q »."));
  // The menu bar takes its place inside the window, above the page.
  EXPECT_EQ(r["inner_after_menu"], value({{"width", 800}, {"height", 600}}));

  // Tray indexes follow the page: id, same rid, type for main, duplicate, two temp folders, icon,
  // template, removal, lookup after removal.
  const json& tray = r["tray"];
  EXPECT_EQ(tray[0], "pit");
  // get_by_id returns the same resource id that tray|new gave.
  EXPECT_EQ(tray[1], true);
  EXPECT_EQ(tray[2], "number") << "the configured icon is \"main\", tray host or not";
  // Ids are unique among tray icons, so a second pit is refused while the first exists.
  EXPECT_EQ(tray[3], error("Une icône de notification « pit » existe déjà."));
  // The temp folder must lie inside an application folder too: /tmp is refused, while appdata
  // itself, checked next, is accepted with null.
  EXPECT_EQ(tray[4], error("Chemin refusé (hors des dossiers de l'application) : /tmp"));
  EXPECT_EQ(tray[5], value(nullptr));
  EXPECT_EQ(tray[6], error("Chemin refusé (hors des dossiers de l'application) : /usr/share/icons/x.png"));
  EXPECT_EQ(tray[7], error("La commande plugin:tray|set_icon_as_template n'est pas prise en charge sous Linux : "
                           "les icônes « modèle » n'existent que sur macOS."));
  // Index 8, the removal itself, is not checked; the lookup after it answers null, showing pit is
  // gone.
  EXPECT_EQ(tray[9], value(nullptr));

  const json& window = r["window"];
  // Called without a label, the window commands act on the calling window, main.
  EXPECT_EQ(window[0], value({"main"}));
  EXPECT_EQ(window[1], value("Test main"));
  EXPECT_EQ(window[2], value(true));
  EXPECT_EQ(window[3], value(true));
  // A label naming no window is an error, not a null value.
  EXPECT_EQ(window[4], error("Fenêtre « w_none » introuvable."));
  EXPECT_TRUE(window[5]["error"].get<std::string>().starts_with("La commande plugin:window|activity_name n'est pas"));
  // Each webview is listed with its own label and the label of the window holding it.
  EXPECT_EQ(window[6], value(json::array({{{"label", "main"}, {"windowLabel", "main"}}})));
  EXPECT_EQ(window[7], error("Les outils de développement ne sont pas disponibles dans cette version du programme."));
  // The new window takes the label and size the page asked for, and is listed after main.
  EXPECT_EQ(r["created"], value({{"label", "w_side"}}));
  EXPECT_EQ(r["windows_after"], value({"main", "w_side"}));
  EXPECT_EQ(r["side_size"], value({{"width", 320}, {"height", 200}}));

  const json refused_scheme = "Ouverture refusée : seules les adresses http://, https://, mailto: et tel: s'ouvrent (";
  // Naming a program through with is refused even for an address that opens without it.
  EXPECT_EQ(r["opened"], (json{value(nullptr), value(nullptr), value(nullptr),
                               error(refused_scheme.get<std::string>() + "https://)."),
                               error(refused_scheme.get<std::string>() + "ftp://example.com/x)."),
                               error(refused_scheme.get<std::string>() + "/etc/passwd)."),
                               error("Ouverture refusée : le programme ne lance aucune application nommée par la page.")}));
  // Only the three accepted addresses, in page order, ever reached the launcher.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.com/x", "mailto:pit@example.com", "tel:0612345678"}));
}

// Only w_second opens at first; it listens for go, then invokes ready, and the handler answers
// before opening main. main drops its first ping listener at once and keeps the second, which
// reports after two pings: the broadcast ping whose payload claims main as its source, and the
// direct ping carrying the two refused emits. Both must name w_second as source, whatever the
// payload says.
TEST(CorePlugins, EventsGoToTheListeningPagesWithTheirTrueSender) {
  const std::string listener = qv::test::script_running(R"js(
  const native = window.__QV_NATIVE__;
  const label = location.search.slice(1);
  const heard = [];
  if (label === 'main') {
    const stop = await native.listen('ping', (message) => heard.push(['stopped', message]));
    stop();
    await native.listen('ping', (message) => {
      heard.push(message);
      if (heard.length === 2) native.invoke('report', { heard });
    });
    await native.invoke('plugin:event|emit_to', { target: 'w_second', event: 'go', payload: null });
  } else {
    await native.listen('go', async () => {
      // What the page claims about itself is payload; who sent it is the native side's word.
      await native.invoke('plugin:event|emit', { event: 'ping', payload: { source: { window: 'main' } } });
      const missing = await settle(native.invoke('plugin:event|emit_to', { target: 'w_none', event: 'ping' }));
      const badName = await settle(native.invoke('plugin:event|emit', { event: 'a b' }));
      await native.invoke('plugin:event|emit_to', { target: 'main', event: 'ping', payload: [missing, badName] });
    });
    await native.invoke('ready');
  }
  )js");
  // The script is served as its own file because the content policy admits only scripts from the
  // page's origin, not inline ones; the query string tells each window its label.
  ApplicationContext context = page_context(
      "com.example.plugin-events",
      {{"/listen.html", "<!DOCTYPE html><script src=\"/listen.js\"></script>"}, {"/listen.js", listener}},
      {window_on("w_second", "listen.html?w_second")}, "default-src 'none'; script-src 'self'");
  json report;
  Builder builder;
  // Returns false for every call but ready; for ready it resolves first, so the second page's
  // await completes, and then opens main.
  builder.invoke_handler(reporting_to(report, [](Call& call) {
    if (call.name != "ready") return false;
    call.responder.resolve(nullptr);
    // The main window opens once the second one listens.
    (void)call.app.create_window(window_on("main", "listen.html?main"));
    return true;
  }));
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  // The sender pairs the window label with the page's origin under the custom scheme.
  const json sender = {{"window", "w_second"}, {"origin", "qiro://localhost"}};
  // No ['stopped', message] entry appears, and the order follows the order in which w_second sent
  // the two pings.
  EXPECT_EQ(report["heard"],
            (json{{{"event", "ping"}, {"payload", {{"source", {{"window", "main"}}}}}, {"source", sender}},
                  {{"event", "ping"},
                   {"payload",
                    {{{"error", "Fenêtre « w_none » introuvable."}},
                     {{"error", "Nom d'événement invalide « a b » : lettres, chiffres, « - », « / », « : » et « _ » seulement."}}}},
                   {"source", sender}}}));
}

// The page asks to exit with code 5, and run_app returns that status instead of 0; process_plugin
// is added to the builder here, and grant_all covers plugin:process|exit.
TEST(CorePlugins, ProcessExitEndsTheProgramWithTheStatusThePageGave) {
  ApplicationContext context = page_context(
      "com.example.plugin-exit",
      {{"/exit.html", page_running("await window.__QV_NATIVE__.invoke('plugin:process|exit', { code: 5 });")}},
      {window_on("main", "exit.html")});
  grant_all(context);
  Builder builder;
  builder.plugin(process_plugin());
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 5);
}

// The scripted service answers from two queues in order, one for message boxes and one for file
// dialogs, and records each request. The Maybe call fails argument parsing and the directory open
// is refused before either reaches the service, so two message answers and four file answers serve
// the six calls that do.
TEST(DialogPlugin, AsksTheDialogServiceForTheCallingWindow) {
  const std::string page = page_running(R"js(
  const call = (command, args) => settle(window.__QV_NATIVE__.invoke(`plugin:dialog|${command}`, args));
  results.answers = [
    await call('message', { message: 'Relais enregistré.' }),
    await call('message', { message: 'Arrêter le direct ?', title: 'Direct', kind: 'warning', buttons: 'OkCancel',
                            okLabel: 'Arrêter' }),
    await call('message', { message: 'x', buttons: 'Maybe' }),
    await call('open', { filters: [{ name: 'Fichiers JSON', extensions: ['json', '.JSON'] }] }),
    await call('open', { multiple: true, title: 'Séances' }),
    await call('open', {}),
    await call('open', { directory: true }),
    await call('save', { defaultPath: '/etc/cron.d/course.json' }),
  ];
  await window.__QV_NATIVE__.invoke('report', results);
  )js");
  ApplicationContext context = page_context("com.example.dialog-plugin", {{"/dialogs.html", page}},
                                            {window_on("main", "dialogs.html")});
  qv::test::grant(context, {"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save"});
  ScriptedDialogs dialogs;
  // True, then false: the first and second valid message calls receive these answers.
  dialogs.queue_message(true);
  dialogs.queue_message(false);
  dialogs.queue_file({"/home/pit/course.json"});
  dialogs.queue_file({"/a.json", "/b.json"});
  // An empty choice, the answer to open({}), reaches the page as null.
  dialogs.queue_file({});
  // Consumed by save, not by the refused directory open.
  dialogs.queue_file({"/home/pit/course.json"});
  json report;
  Builder builder;
  builder.plugin(dialog_plugin()).dialog_service(dialogs.service()).invoke_handler(reporting_to(report));
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;

  const auto value = [](json v) { return json{{"value", std::move(v)}}; };
  EXPECT_EQ(report["answers"],
            (json{value(true), value(false),
                  {{"error", "invalid args `buttons` for command `message`: unknown variant `Maybe`, expected one of "
                             "`Ok`, `OkCancel`, `YesNo`"}},
                  value("/home/pit/course.json"), value({"/a.json", "/b.json"}), value(nullptr),
                  {{"error", "La commande plugin:dialog|open n'est pas prise en charge sous Linux pour choisir un "
                             "dossier : seuls des fichiers se choisissent ici."}},
                  value("/home/pit/course.json")}));
  const auto messages = dialogs.message_requests();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].title, "Test main") << "a box without a title carries its window's";
  EXPECT_EQ(messages[0].message, "Relais enregistré.");
  EXPECT_EQ(messages[0].buttons, MessageButtons::ok);
  EXPECT_EQ(messages[0].parent_label, "main");
  EXPECT_EQ(messages[1].title, "Direct");
  EXPECT_EQ(messages[1].kind, MessageKind::warning);
  EXPECT_EQ(messages[1].buttons, MessageButtons::ok_cancel);
  EXPECT_EQ(messages[1].ok_label, "Arrêter");
  const auto files = dialogs.file_requests();
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].kind, FileDialogKind::pick_one);
  ASSERT_EQ(files[0].file_types.size(), 1u);
  // The leading dot is stripped from '.JSON' while its case is kept.
  EXPECT_EQ(files[0].file_types[0].extensions, (std::vector<std::string>{"json", "JSON"}));
  EXPECT_EQ(files[1].kind, FileDialogKind::pick_several);
  EXPECT_EQ(files[1].title, "Séances");
  // Index 3 is the save request, because the directory open never made a request.
  EXPECT_EQ(files[3].kind, FileDialogKind::save);
  EXPECT_EQ(files[3].suggested_name, "course.json") << "only the name of a path the page gives";
  EXPECT_EQ(files[3].parent_label, "main");
}

// The page builds bar → file → export → pdf, csv and bar → view, plus a six-level chain level0 → …
// → level5, then tries seven insertions that would put a submenu inside itself or a Menu inside
// anything. Each one must be refused, naming the inserted entry, and the lookups and listings
// afterwards show the menus unchanged and still answering.
TEST(MenuPlugin, RefusesToPlaceAMenuInsideItselfAndKeepsAnswering) {
  const std::string page = page_running(R"js(
  const call = (command, args) => settle(window.__QV_NATIVE__.invoke(`plugin:menu|${command}`, args));
  const make = async (kind, options) => (await call('new', { kind, options })).value[0];
  const pdf = await make('MenuItem', { id: 'pdf', text: 'PDF' });
  const csv = await make('MenuItem', { id: 'csv', text: 'CSV' });
  const exportMenu = await make('Submenu', { id: 'export', text: '_Exporter', items: [pdf, csv] });
  const file = await make('Submenu', { id: 'file', text: '_Fichier', items: [exportMenu] });
  const view = await make('Submenu', { id: 'view', text: '_Affichage', items: [] });
  const bar = await make('Menu', { items: [file, view] });
  await call('set_as_window_menu', { rid: bar });
  // A chain of nested submenus, the deepest last.
  const chain = [];
  for (let i = 0; i < 6; i += 1) chain.push(await make('Submenu', { id: `level${i}`, text: `Niveau ${i}`, items: [] }));
  for (let i = 1; i < chain.length; i += 1) await call('append', { rid: chain[i - 1], items: [chain[i]] });
  // The same item in two menus is no cycle.
  results.shared = await call('append', { rid: view, items: [pdf] });

  const cases = [
    ['itself', 'append', { rid: file, items: [file] }],
    ['itself among others', 'prepend', { rid: view, items: [csv, view] }],
    ['its parent', 'append', { rid: exportMenu, items: [file] }],
    ['a submenu holding it', 'insert', { rid: exportMenu, items: [file], position: 1 }],
    ['the top of a deep chain', 'insert', { rid: chain[5], items: [chain[0]], position: 0 }],
    ['the middle of a deep chain', 'prepend', { rid: chain[4], items: [chain[2]] }],
    ['the menu bar itself', 'append', { rid: bar, items: [bar] }],
  ];
  results.cases = [];
  for (const [name, command, args] of cases) results.cases.push([name, await call(command, args)]);

  results.after = [await call('get', { rid: bar, id: 'nowhere' }), await call('get', { rid: file, id: 'csv' }),
                   await call('get', { rid: chain[0], id: 'nowhere' }), await call('get', { rid: chain[0], id: 'level5' }),
                   await call('items', { rid: exportMenu }), await call('items', { rid: view }),
                   await call('popup', { rid: file }), await call('popup', { rid: chain[0] }),
                   await call('set_as_window_menu', { rid: bar })];
  await window.__QV_NATIVE__.invoke('report', results);
  )js");
  ApplicationContext context = page_context("com.example.menu-cycles", {{"/menus.html", page}},
                                            {window_on("main", "menus.html")});
  qv::test::grant(context, {"plugin:menu|new", "plugin:menu|append", "plugin:menu|prepend", "plugin:menu|insert",
                            "plugin:menu|get", "plugin:menu|items", "plugin:menu|popup",
                            "plugin:menu|set_as_window_menu"});
  json report;
  Builder builder;
  builder.invoke_handler(reporting_to(report));
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  const auto value = [](json v) { return json{{"value", std::move(v)}}; };
  // Names the entry being inserted, the one that would contain itself: chain[0] put under chain[5]
  // names level0.
  const auto inside_itself = [](std::string id) {
    return json{{"error", "Entrée de menu refusée : « " + id + " » se retrouverait à l'intérieur d'elle-même."}};
  };
  EXPECT_EQ(report["shared"], value(nullptr));
  const json expected = json::array({
      json::array({"itself", inside_itself("file")}),
      json::array({"itself among others", inside_itself("view")}),
      json::array({"its parent", inside_itself("file")}),
      json::array({"a submenu holding it", inside_itself("file")}),
      json::array({"the top of a deep chain", inside_itself("level0")}),
      json::array({"the middle of a deep chain", inside_itself("level2")}),
      json::array({"the menu bar itself", {{"error", "Un menu ne se range pas dans un autre ; un sous-menu, si."}}}),
  });
  EXPECT_EQ(report["cases"], expected);

  const json& after = report["after"];
  ASSERT_EQ(after.size(), 9u) << report;
  // get answers null for an id found nowhere, and finds csv two levels down under file and level5
  // five levels down under level0.
  EXPECT_EQ(after[0], value(nullptr));
  EXPECT_EQ(after[1]["value"]["id"], "csv");
  EXPECT_EQ(after[2], value(nullptr));
  EXPECT_EQ(after[3]["value"]["id"], "level5");
  // A refused insertion leaves the menu as it was, even the part before the culprit.
  ASSERT_EQ(after[4]["value"].size(), 2u) << after[4];
  EXPECT_EQ(after[4]["value"][1]["id"], "csv");
  // view holds only pdf, from the shared append made earlier.
  ASSERT_EQ(after[5]["value"].size(), 1u) << after[5];
  EXPECT_EQ(after[5]["value"][0]["id"], "pdf");
  // popup answers null for both file and the top of the chain.
  EXPECT_EQ(after[6], value(nullptr));
  EXPECT_EQ(after[7], value(nullptr));
  EXPECT_TRUE(after[8]["value"].is_number()) << "the bar replaced itself: " << after[8];
}

// Coordinates and sizes far beyond any screen are refused as arguments, both for
// monitor_from_point and for window options, and none of the six open calls leaves a w_panel
// behind, so only main is listed at the end. Each message quotes the number as JSON carried it:
// 1e10 arrives as the integer 10000000000, 1e300 as a floating point.
TEST(WindowPlugin, RefusesGeometryNoWindowCanHave) {
  const std::string page = page_running(R"js(
  const call = (name, args) => settle(window.__QV_NATIVE__.invoke(name, args));
  const open = (options) => call('plugin:webview|create_webview_window',
                                 { options: { label: 'w_panel', url: '/plain.html', ...options } });
  results.calls = [
    await call('plugin:window|monitor_from_point', { x: 1e300, y: 0 }),
    await call('plugin:window|monitor_from_point', { x: 0, y: -1e10 }),
    // The channel carries JSON: an infinite number arrives as null, a missing value.
    await call('plugin:window|monitor_from_point', { x: Infinity, y: 0 }),
    await open({ width: 1e10 }),
    await open({ height: -400 }),
    await open({ x: 1e300, y: 0 }),
    await open({ x: 0, y: -40000 }),
    await open({ minWidth: 1e20 }),
    await open({ maxHeight: -1 }),
  ];
  results.point = await call('plugin:window|monitor_from_point', { x: 10, y: 10 });
  results.windows = await call('plugin:window|get_all_windows');
  await window.__QV_NATIVE__.invoke('report', results);
  )js");
  ApplicationContext context = page_context("com.example.window-geometry", {{"/geometry.html", page}, {"/plain.html", "<p>x</p>"}},
                                            {window_on("main", "geometry.html")});
  qv::test::grant(context, {"plugin:window|monitor_from_point", "plugin:window|get_all_windows",
                            "plugin:webview|create_webview_window"});
  json report;
  Builder builder;
  builder.invoke_handler(reporting_to(report));
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  const auto error = [](std::string text) { return json{{"error", std::move(text)}}; };
  // A template shared by the x and y refusals; point_error swaps its single % for the key name.
  const std::string point = "invalid args `%` for command `monitor_from_point`: expected a number";
  const auto point_error = [&](std::string key) {
    std::string text = point;
    text.replace(text.find('%'), 1, key);
    return error(text);
  };
  // Optional fields such as x and minWidth say "a number or null", while required ones such as
  // width say "a number".
  EXPECT_EQ(report["calls"],
            (json{point_error("x"), point_error("y"),
                  error("invalid args `x` for command `monitor_from_point`: missing required key x"),
                  error("invalid type: integer `10000000000`, expected a number for field `width`"),
                  error("invalid type: integer `-400`, expected a number for field `height`"),
                  error("invalid type: floating point `1e+300`, expected a number or null for field `x`"),
                  error("invalid type: integer `-40000`, expected a number or null for field `y`"),
                  error("invalid type: floating point `1e+20`, expected a number or null for field `minWidth`"),
                  error("invalid type: integer `-1`, expected a number or null for field `maxHeight`")}));
  EXPECT_TRUE(report["point"]["value"].is_object()) << "a point on the screen still finds it: " << report["point"];
  EXPECT_EQ(report["windows"], (json{{"value", {"main"}}}));
}
