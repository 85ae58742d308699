#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include <sodium.h>

#include <string>

#include "context/asset_table.hpp"
#include "context/identity.hpp"
#include "generated/context_configuration.hpp"

namespace {

using qv::framework::ApplicationContext;

class Context : public ::testing::Test {
 protected:
  ApplicationContext context = [] {
    auto built = qv::context::build_app_context();
    EXPECT_TRUE(built) << built.error();
    return std::move(*built);
  }();
};

TEST_F(Context, CarriesTheIdentityAndThePackageDetails) {
  const auto& identity = context.configuration.identity;
  EXPECT_EQ(identity.product_name, "Qiro Vantor");
  EXPECT_EQ(identity.version, "4.1.0");
  EXPECT_EQ(identity.identifier, "com.marlune.vantor");
  EXPECT_EQ(context.package.name, "Qiro Vantor");
  EXPECT_EQ(context.package.version, (qv::framework::SemanticVersion{4, 1, 0, "", ""}));
  EXPECT_EQ(context.package.authors, "Marlune");
  EXPECT_EQ(context.package.description, "Qiro Vantor Dashboard");
  EXPECT_EQ(context.package.package_name, "qiro-vantor");
  // What the commands report comes from the same configuration.
  EXPECT_EQ(qv::context::version(), identity.version);
  EXPECT_EQ(qv::context::kProductName, identity.product_name);
  EXPECT_EQ(qv::context::kIdentifier, identity.identifier);
}

TEST_F(Context, DescribesTheOneMainWindow) {
  ASSERT_EQ(context.configuration.windows.size(), 1u);
  const auto& main = context.configuration.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "ewc_dashboard.html");
  EXPECT_EQ(main.title, "Qiro Vantor");
  EXPECT_TRUE(main.create);
  EXPECT_TRUE(main.center);
  EXPECT_EQ(main.width, 1600);
  EXPECT_EQ(main.height, 960);
  EXPECT_EQ(main.min_width, 1200);
  EXPECT_EQ(main.min_height, 700);
  EXPECT_EQ(main.max_width, std::nullopt);
  EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable && main.decorations);
  EXPECT_FALSE(main.incognito);
  EXPECT_FALSE(main.zoom_hotkeys_enabled);
}

TEST_F(Context, TheWindowAndTrayIconsAreTheSame32PixelImageInReadOnlyData) {
  EXPECT_EQ(context.default_window_icon.width, 32u);
  EXPECT_EQ(context.default_window_icon.height, 32u);
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  EXPECT_EQ(context.tray_icon.rgba.data(), context.default_window_icon.rgba.data());
  EXPECT_EQ(context.tray_icon.rgba.size(), 4096u);
  EXPECT_EQ(context.default_window_icon.rgba.data(), qv::context::generated::window_icon_rgba().data())
      << "referenced, not copied";
  ASSERT_EQ(context.configuration.tray.size(), 1u);
  EXPECT_EQ(context.configuration.tray.front().icon_path, "icons/icon.ico");
  EXPECT_TRUE(context.configuration.tray.front().menu_on_left_click);
}

TEST_F(Context, TheSecuritySettingsConfineThePageToItsOwnOriginAndTheDeploymentHosts) {
  const auto& security = context.configuration.security;
  const std::string maker(qv::context::deployment::kMakerHost);
  const std::string timing(qv::context::deployment::kTimingApiHost);
  EXPECT_EQ(security.content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: "
            "https://" + maker + "; font-src 'self' data:; connect-src 'self' https://" + maker + " wss://" + maker +
                " https://" + timing + "; frame-src 'self'; object-src 'none'; base-uri 'self'");
  EXPECT_EQ(security.policy_exemptions, std::vector<std::string>{"style-src"});
  EXPECT_FALSE(security.freeze_prototype);
  for (std::string_view live : qv::context::deployment::kLiveTimingHosts) {
    EXPECT_EQ(security.content_security_policy.find(live), std::string::npos) << "reached only through the fetch";
  }
}

TEST_F(Context, CarriesTheBuildBundleAndUpdaterSettings) {
  EXPECT_EQ(context.configuration.frontend_folder, "../frontend");
  EXPECT_EQ(context.configuration.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"}));
  EXPECT_EQ(context.configuration.bundle.licence_file, "EULA_installer.rtf");
  EXPECT_TRUE(context.configuration.global_script_interface);

  const auto& plugins = context.configuration.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const auto& updater = plugins.at("updater");
  EXPECT_EQ(updater.size(), 2u);
  EXPECT_EQ(updater.at("endpoints"),
            nlohmann::json::array({"https://" + std::string(qv::context::deployment::kMakerHost) +
                                   "/updater/latest.json"}));
  const std::string pubkey = updater.at("pubkey");
  // The default build has no key ("": no update is offered); one built with a key
  // carries the Base64 of its minisign file.
  if (pubkey.empty()) return;
  EXPECT_EQ(pubkey.size(), 152u);
  std::string file(pubkey.size(), '\0');
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pubkey.data(), pubkey.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  file.resize(length);
  EXPECT_TRUE(file.starts_with("untrusted comment: ")) << file;
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << "a comment line and the key line";
}

TEST_F(Context, TheSixGlobalInterfacesJoinTheNativeGlobalInOrder) {
  // The framework's own interface first, then one per plugin; each adds its members to
  // the channel's global only when it exists.
  const std::vector<std::vector<std::string>> members = {
      {"app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview", "webviewWindow", "window"},
      {"dialog"}, {"fs"}, {"process"}, {"shell"}, {"updater"}};
  ASSERT_EQ(context.global_scripts.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string_view script = context.global_scripts[i];
    EXPECT_NE(script.find("const native = window.__QV_NATIVE__;\n  if (!native"), std::string_view::npos) << i;
    std::size_t last = 0;
    for (const std::string& member : members[i]) {
      const std::size_t at = script.find("add(\"" + member + "\", member)");
      ASSERT_NE(at, std::string_view::npos) << member;
      EXPECT_GT(at, last) << member << " comes in its order";
      last = at;
    }
  }
  // Methods come from the catalogue's commands, sent under their plugin's name.
  EXPECT_NE(context.global_scripts[0].find(R"(commands("window", [["activityName", "activity_name"])"), std::string_view::npos);
  EXPECT_NE(context.global_scripts[1].find("window.alert = "), std::string_view::npos);
  EXPECT_NE(context.global_scripts[4].find("closest('a')"), std::string_view::npos);
}

TEST_F(Context, TheAssetsAnswerAsTheTableDoes) {
  ASSERT_TRUE(context.assets);
  const auto page = context.assets("qiro://localhost/ewc_dashboard.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, qv::context::find_asset(qv::context::embedded_assets(), "/ewc_dashboard.html"));
  EXPECT_EQ(context.assets("qiro://localhost/").body, "asset not found: index.html");
}

}  // namespace
