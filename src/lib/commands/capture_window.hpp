#pragma once
// `capture_window`: a PNG picture of the application's window, saved where the user says.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/atomic_write.hpp"
#include "commands/command_handler.hpp"
#include "commands/file_asker.hpp"
#include "framework/result.hpp"
#include "framework/window_capture.hpp"

namespace qv::commands {

// The platform steps of a capture; tests replace some of them.
struct CapturePlatform {
  std::function<Result<std::vector<framework::DesktopWindow>>()> list_windows;
  std::function<Result<framework::WindowPicture>(const framework::DesktopWindow&)> capture;
  FileAsker ask_file;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  std::reference_wrapper<FileWriter> writer = system_file_writer();
};
CapturePlatform capture_platform_of(const framework::AppHandle& app);

// The window of the page that asked (`sender`, the calling window's label), captured,
// encoded and written to the path chosen in the save dialog (through `replace_file`: the
// file there is replaced whole or not at all, and a link there is replaced, not
// followed). Another of our windows, or a window of another program, is never captured,
// whatever its title.
Result<void> capture_window(const CapturePlatform& platform, std::string_view sender);

// A PNG file of the picture: 8-bit RGBA (colour type 6), no chunk besides IHDR, IDAT and IEND.
Result<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// "qiro_vantor_capture_<seconds since 1970>.png"; 0 for a clock before 1970.
std::string capture_file_name(std::chrono::system_clock::time_point now);

std::span<const CommandRow> capture_commands();

}  // namespace qv::commands
