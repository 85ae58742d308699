// Images and the numbered resources the page makes: an image from RGBA pixels, from
// encoded bytes or from a file of the application's own folders, its pixels and size;
// resources|close forgets any resource.
#include "framework/plugins/images.hpp"

#include <cstring>

#include "framework/plugins/core_plugins.hpp"
#include "framework/plugins/folders.hpp"
#include "framework/plugins/plugin_table.hpp"

namespace qv::framework::plugins {
namespace {

using nlohmann::json;

// Takes ownership of both the decoded pixbuf and the error: it frees the error, drops the pixbuf's
// reference, and copies the pixels out as tightly packed RGBA.
Result<std::shared_ptr<ImageResource>> from_pixbuf(GdkPixbuf* decoded, GError* error) {
  if (!decoded) {
    std::string text = error ? error->message : "format inconnu";
    if (error) g_error_free(error);
    return failure("Image illisible : " + text);
  }
  // Both branches leave rgba holding its own reference, so it can be released below the same way
  // whether an alpha channel was added or not.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(decoded) ? GDK_PIXBUF(g_object_ref(decoded))
                                                      : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  auto image = std::make_shared<ImageResource>();
  image->width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  image->height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba));
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  // Rows are copied one by one because the pixbuf's stride may be longer than width × 4. The
  // padding is dropped, so a 3-point-wide image keeps 12 bytes per row.
  const std::size_t row = std::size_t{image->width} * 4;
  image->rgba.resize(row * image->height);
  for (std::uint32_t y = 0; y < image->height; ++y) std::memcpy(&image->rgba[y * row], pixels + y * stride, row);
  g_object_unref(rgba);
  g_object_unref(decoded);
  return image;
}

Result<std::vector<std::uint8_t>> byte_list(const json& args, std::string_view key, const Call& call) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_array()) return invalid_argument(key, call, "expected a sequence of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(found->size());
  for (const json& value : *found) {
    // Only whole numbers from 0 to 255 pass. -1, 256 and 1.5 refuse the whole list.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
      return invalid_argument(key, call, "expected a sequence of bytes");
    }
    bytes.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
  }
  return bytes;
}

// Registers a decoded image under a new id, or passes the decoding error on as the command's
// failure.
Result<json> added(Call& call, Result<std::shared_ptr<ImageResource>> image) {
  if (!image) return failure(image.error());
  return add_resource(AppCore::of(call.app), *image);
}

Result<std::shared_ptr<ImageResource>> decode(const std::vector<std::uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  GdkPixbuf* decoded = nullptr;
  // The loader only produces a pixbuf once it is closed. When writing fails, the loader is still
  // closed and its error is ignored, and the first error is kept.
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) && gdk_pixbuf_loader_close(loader, &error)) {
    decoded = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns its pixbuf and is released just below, so an extra reference keeps the image
    // alive for from_pixbuf.
    if (decoded) g_object_ref(decoded);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  // A null result with no error is reported as an unknown format.
  return from_pixbuf(decoded, error);
}

Result<std::shared_ptr<ImageResource>> read_file(std::string_view path, const Call& call) {
  // Only files inside the application's own folders, after following links, can be read. Any other
  // path fails with the refusal text.
  auto owned = owned_path(path, call.app.context().configuration.identity.identifier);
  if (!owned) return failure(owned.error());
  GError* error = nullptr;
  GdkPixbuf* decoded = gdk_pixbuf_new_from_file(owned->c_str(), &error);
  return from_pixbuf(decoded, error);
}

// Shared front for commands that read an image: it looks up "rid", requires it to name an image
// resource, and hands that image to the body.
ValueBody on_image(Result<json> (*body)(const ImageResource&)) {
  return [body](Call& call, const json& args) -> Result<json> {
    auto id = id_argument(args, "rid", call);
    if (!id) return failure(id.error());
    auto image = resource_of<ImageResource>(AppCore::of(call.app), *id);
    if (!image) return failure(image.error());
    return body(**image);
  };
}

std::vector<PluginCommand> image_commands() {
  return {
      answering("new",
                [](Call& call, const json& args) -> Result<json> {
                  auto rgba = byte_list(args, "rgba", call);
                  if (!rgba) return failure(rgba.error());
                  auto width = number_argument(args, "width", call);
                  if (!width) return failure(width.error());
                  auto height = number_argument(args, "height", call);
                  if (!height) return failure(height.error());
                  // The sides must be from 1 to 16384, and the list must hold exactly width ×
                  // height × 4 bytes, so a 2 × 3 image needs 24. The product is computed in
                  // size_t.
                  if (*width < 1 || *height < 1 || *width > 16384 || *height > 16384 ||
                      rgba->size() != static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4) {
                    return failure("Image refusée : il faut quatre octets par point, largeur × hauteur points.");
                  }
                  auto image = std::make_shared<ImageResource>();
                  image->width = static_cast<std::uint32_t>(*width);
                  image->height = static_cast<std::uint32_t>(*height);
                  image->rgba = std::move(*rgba);
                  return add_resource(AppCore::of(call.app), image);
                }),
      answering("from_bytes",
                [](Call& call, const json& args) -> Result<json> {
                  auto bytes = byte_list(args, "bytes", call);
                  if (!bytes) return failure(bytes.error());
                  return added(call, decode(*bytes));
                }),
      answering("from_path",
                [](Call& call, const json& args) -> Result<json> {
                  auto path = text_argument(args, "path", call);
                  if (!path) return failure(path.error());
                  return added(call, read_file(*path, call));
                }),
      answering("rgba", on_image([](const ImageResource& image) -> Result<json> { return image.rgba; })),
      answering("size", on_image([](const ImageResource& image) -> Result<json> {
                  return json{{"width", image.width}, {"height", image.height}};
                })),
  };
}

}  // namespace

// Each call builds a new pixbuf over its own heap copy of the pixels, with rows of width × 4
// bytes. The destroy callback deletes that copy when the pixbuf is finalised, and the caller holds
// the returned reference.
GdkPixbuf* ImageResource::pixbuf() const {
  auto* copy = new std::vector<std::uint8_t>(rgba);
  return gdk_pixbuf_new_from_data(copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                  static_cast<int>(height), static_cast<int>(width * 4),
                                  [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                  copy);
}

// Each id is one more than the last one the shared counter gave out, and the resource is stored
// under it.
std::uint64_t add_resource(AppCore& app, std::shared_ptr<Resource> resource) {
  const std::uint64_t id = ++app.next_id;
  app.resources[id] = std::move(resource);
  return id;
}

// Reads an icon argument in one of three forms: missing or null gives an empty pointer, a number
// names a registered image, and a string is read as a file from the application's folders. Any
// other type is refused.
Result<std::shared_ptr<ImageResource>> icon_argument(const Call& call, const json& args, std::string_view key) {
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return std::shared_ptr<ImageResource>();
  if (found->is_number_unsigned()) return resource_of<ImageResource>(AppCore::of(call.app), found->get<std::uint64_t>());
  if (found->is_string()) return read_file(found->get_ref<const std::string&>(), call);
  return invalid_argument(key, call, "expected an image number, a path or null");
}

// Copies an icon's size and pixels into a new image that is not registered as a resource.
std::shared_ptr<ImageResource> image_of(const IconImage& icon) {
  auto image = std::make_shared<ImageResource>();
  image->width = icon.width;
  image->height = icon.height;
  image->rgba.assign(icon.rgba.begin(), icon.rgba.end());
  return image;
}

std::unique_ptr<Plugin> image_plugin() { return std::make_unique<TablePlugin>("image", image_commands()); }

std::unique_ptr<Plugin> resources_plugin() {
  return std::make_unique<TablePlugin>(
      "resources", std::vector<PluginCommand>{answering("close", [](Call& call, const json& args) -> Result<json> {
        auto id = id_argument(args, "rid", call);
        if (!id) return failure(id.error());
        AppCore& core = AppCore::of(call.app);
        // Any kind of resource can be closed by its id. An id that is not registered, including
        // one already closed, is an error.
        if (core.resources.erase(*id) == 0) return failure("Ressource " + std::to_string(*id) + " inconnue.");
        return nullptr;
      })});
}

}  // namespace qv::framework::plugins
