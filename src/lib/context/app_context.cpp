// A small context until the generated one lands: the window "main" and a placeholder
// page compiled into the program.
#include "context/app_context.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "context/identity.hpp"

namespace qv::context {
namespace {

constexpr std::string_view kPlaceholderPage = R"html(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>Qiro Vantor</title>
<style>
  body { margin: 0; display: grid; place-items: center; height: 100vh; font-family: sans-serif;
         background: #0f1720; color: #e8eef5; }
  h1 { font-weight: 600; letter-spacing: 0.02em; }
</style>
</head>
<body>
<h1>Qiro Vantor</h1>
</body>
</html>
)html";

// A plain 32 x 32 square in the application's colour, until the real icon is decoded.
constexpr auto kIcon = [] {
  std::array<std::uint8_t, 32 * 32 * 4> pixels{};
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0x1e;
    pixels[i + 1] = 0x88;
    pixels[i + 2] = 0xe5;
    pixels[i + 3] = 0xff;
  }
  return pixels;
}();

std::string path_of(const std::string& uri) {
  constexpr std::string_view kOrigin = "qiro://localhost";
  std::string_view path(uri);
  if (path.starts_with(kOrigin)) path.remove_prefix(kOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  return path.empty() ? "/" : std::string(path);
}

framework::AssetResponse serve(const std::string& uri) {
  std::string path = path_of(uri);
  if (path == "/ewc_dashboard.html" || path == "/ewc_dashboard") {
    return {200, "text/html", std::string(kPlaceholderPage), {}};
  }
  return {500, "text/plain", "asset not found: " + path, {}};
}

}  // namespace

Result<framework::ApplicationContext> build_app_context() {
  framework::ApplicationContext context;
  auto& configuration = context.configuration;
  configuration.identity = {std::string(kProductName), std::string(version()), std::string(kIdentifier)};

  framework::WindowConfig main;
  main.label = "main";
  main.url = "ewc_dashboard.html";
  main.title = "Qiro Vantor";
  main.width = 1600;
  main.height = 960;
  main.min_width = 1200;
  main.min_height = 700;
  main.center = true;
  configuration.windows.push_back(std::move(main));

  context.package = {std::string(kProductName), {4, 1, 0, {}, {}}, "Marlune", "Qiro Vantor Dashboard", "qiro-vantor"};
  context.default_window_icon = {kIcon, 32, 32};
  context.tray_icon = context.default_window_icon;
  context.assets = serve;
  return context;
}

}  // namespace qv::context
