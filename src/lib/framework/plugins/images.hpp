#pragma once
// Inside of the framework: images the page made (image|new, from_bytes, from_path) and
// what menus and tray icons take as an icon.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app_core.hpp"
#include "framework/result.hpp"

namespace qv::framework::plugins {

class ImageResource : public Resource {
 public:
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, rows from the top
  // A pixbuf over a copy of the pixels, for the toolkit; the caller unrefs it.
  GdkPixbuf* pixbuf() const;
};

// The resource of that number when it is one of type T, else the error naming it.
template <typename T>
Result<std::shared_ptr<T>> resource_of(AppCore& app, std::uint64_t id) {
  const auto found = app.resources.find(id);
  auto typed = found == app.resources.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
  if (!typed) return failure("Ressource " + std::to_string(id) + " inconnue ou d'un autre type.");
  return typed;
}

std::uint64_t add_resource(AppCore& app, std::shared_ptr<Resource> resource);

// An icon argument: an image's number, a path inside the application's own folders (any
// other path is refused), or null for none.
Result<std::shared_ptr<ImageResource>> icon_argument(const Call& call, const nlohmann::json& args, std::string_view key);

// The image of the context's read-only pixels (the window and tray icon).
std::shared_ptr<ImageResource> image_of(const IconImage& icon);

}  // namespace qv::framework::plugins
