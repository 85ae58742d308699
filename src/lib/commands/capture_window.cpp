/*
 * Captures the application window that made the call, encodes its pixels to PNG in memory with
 * libpng, and saves the PNG where the user picks in a save dialog. capture_window takes every
 * platform step from a CapturePlatform: capture_platform_of wires in the real app calls, and tests
 * can swap some of them. Control runs from listing windows, to matching the sender's label, to
 * capturing, to encode_png and write_png, to asking for a path, and finally to replace_file. A
 * libpng error reaches write_png's setjmp through on_png_error, which first stores the message in
 * the PngWriting that both callbacks share.
 */
#include "commands/capture_window.hpp"

#include <png.h>

#include <csetjmp>

#include "commands/atomic_write.hpp"

namespace qv::commands {
namespace {

// Shared by the write and error callbacks through libpng's io and error pointers; it collects the
// encoded output and the first error message.
struct PngWriting {
  std::string bytes;
  std::string error;
};

void on_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* writing = static_cast<PngWriting*>(png_get_io_ptr(png));
  try {
    writing->bytes.append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    // The exception is turned into a libpng error so that no C++ exception unwinds through
    // libpng's C frames; on_png_error then records the text and jumps out.
    png_error(png, "out of memory");
  }
}

void on_png_error(png_structp png, png_const_charp message) {
  auto* writing = static_cast<PngWriting*>(png_get_error_ptr(png));
  writing->error = message ? message : "PNG encoding failed";
  // Returns to the setjmp in write_png, which frees the encoder and reports failure.
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Kept apart, with nothing but plain values, since an encoder error jumps back into it.
bool write_png(PngWriting& writing, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, on_png_error, on_png_warning);
  if (!png) {
    writing.error = "PNG encoder could not be created";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Both a missing info struct and any later libpng error arrive here. Only a jump will have set
  // writing.error, so a null info gets the generic message.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (writing.error.empty()) writing.error = "PNG encoder could not be created";
    return false;
  }
  png_set_write_fn(png, &writing, on_png_bytes, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t row = 0; row < height; ++row) png_write_row(png, rgba + row * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0) return failure("Zero width not allowed");
  if (height == 0) return failure("Zero height not allowed");
  // Dividing instead of multiplying keeps width*height*4 from overflowing. For example, with width
  // 3, height 2 and 20 bytes, 20/4/3 is 1, which is less than 2, so the call is refused.
  if (rgba.size() / 4 / width < height) return failure("the picture holds fewer pixels than its size");
  PngWriting writing;
  if (!write_png(writing, width, height, rgba.data())) return failure(std::move(writing.error));
  return std::move(writing.bytes);
}

std::string capture_file_name(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A time before 1970 gives negative seconds, which are clamped to 0.
  return "qiro_vantor_capture_" + std::to_string(seconds < 0 ? 0 : seconds) + ".png";
}

Result<void> capture_window(const CapturePlatform& platform, std::string_view sender) {
  auto windows = platform.list_windows();
  if (!windows) return failure(std::move(windows.error()));
  // The window whose page asked, known by the label the channel gives the call: a title
  // can be copied by another of our windows (or another program), a label cannot.
  const framework::DesktopWindow* chosen = nullptr;
  for (const framework::DesktopWindow& window : *windows) {
    // An empty sender never matches, even if some window's label is empty too.
    if (window.own && !sender.empty() && window.label == sender) {
      chosen = &window;
      break;
    }
  }
  if (!chosen) return failure("Fenêtre de l'application introuvable");

  std::string png;
  {
    auto picture = platform.capture(*chosen);
    if (!picture) return failure(std::move(picture.error()));
    auto encoded = encode_png(picture->width, picture->height, picture->rgba);
    if (!encoded) return failure(std::move(encoded.error()));
    png = std::move(*encoded);
  }

  framework::FileDialogRequest request;
  request.kind = framework::FileDialogKind::save;
  request.file_types = {{"Image PNG", {"png"}}};
  request.suggested_name = capture_file_name(platform.now());
  const framework::FileDialogOutcome target = platform.ask_file(std::move(request));
  // An empty dialog outcome means the user cancelled. Otherwise only the first chosen path is
  // used.
  if (target.empty()) return failure("Annulé");
  return replace_file(target.front(), png, platform.writer);
}

CapturePlatform capture_platform_of(const framework::AppHandle& app) {
  CapturePlatform platform;
  platform.list_windows = [app] { return app.desktop_windows(); };
  platform.capture = [app](const framework::DesktopWindow& window) { return app.capture_own_window(window); };
  platform.ask_file = file_asker_of(app);
  return platform;
}

namespace {

Result<nlohmann::json> answer_capture_window(const CommandInput& input) {
  auto captured = capture_window(capture_platform_of(input.app), input.window);
  if (!captured) return failure(std::move(captured.error()));
  return nlohmann::json(true);
}

// The row runs on the worker pool because capturing and the dialog both block. It reads no page
// arguments, since the window comes from the caller's label.
constexpr CommandRow kRows[] = {
    {.name = "capture_window", .runs = Runs::worker_pool, .body = answer_capture_window},
};

}  // namespace

std::span<const CommandRow> capture_commands() { return kRows; }

}  // namespace qv::commands
