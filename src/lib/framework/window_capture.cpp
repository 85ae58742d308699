// The desktop's window list from the X server, and pictures of our own windows from
// their web views. Both run on the main thread, which owns the toolkit's connection to
// the X server and the web views; the worker that asked waits for the answer.

#include "framework/window_capture.hpp"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <set>

#include "framework/app_core.hpp"

namespace qv::framework {
namespace {

// How long a worker waits for the main thread before on_main answers with the `late` failure; the
// posted work is not withdrawn and may still run afterwards.
constexpr auto kMainThreadWait = std::chrono::seconds(15);

// Runs `work` on the main thread and waits for its result; an application that is
// ending, or a main loop that does not get to it in time, answers `late`.
template <typename T>
Result<T> on_main(const std::shared_ptr<AppCore>& core, std::move_only_function<void(std::function<void(Result<T>)>)> work,
                  std::string late) {
  // Refused on the main thread because the wait below would block the loop that has to run `work`.
  // The future could then only end by timing out.
  if (core->on_main_thread()) return failure("window capture must not run on the main thread");
  if (core->closing) return failure(late);
  auto promise = std::make_shared<std::promise<Result<T>>>();
  // Both the main thread's reply and the timeout path below may call `reply`. Whichever comes
  // first sets the promise, and the other call does nothing instead of setting the promise a
  // second time, which std::promise refuses with an exception.
  auto answered = std::make_shared<std::once_flag>();
  auto future = promise->get_future();
  std::function<void(Result<T>)> reply = [promise, answered](Result<T> value) {
    std::call_once(*answered, [&] { promise->set_value(std::move(value)); });
  };
  // `reply` is copied into the posted task, and the task may keep it for an asynchronous callback,
  // as capture_own_window does. The promise and flag are therefore shared pointers that outlive
  // this call.
  core->post([work = std::move(work), reply]() mutable { work(reply); });
  // After this bounded wait, future.get() returns either the main thread's result or the late
  // failure set on the next line.
  if (future.wait_for(kMainThreadWait) != std::future_status::ready) {
    reply(failure(late));  // a late answer from the main thread is then dropped
  }
  return future.get();
}

// Reads a list of window handles from a property, such as the root's stacking list; a failed read,
// wrong type or wrong format gives an empty vector. Xlib returns format-32 items as longs, which
// is why they are read as unsigned long.
std::vector<::Window> property_windows(Display* display, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<::Window> windows;
  if (XGetWindowProperty(display, window, property, 0, 65536, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      windows.assign(values, values + count);
    }
    XFree(data);
  }
  return windows;
}

// Asks for zero length with AnyPropertyType, because only the property's existence matters. X
// reports that existence as a non-zero type.
bool has_property(Display* display, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                                        &count, &after, &data) == Success &&
                     type != 0;
  if (data) XFree(data);
  return found;
}

// Returns the children in XQueryTree's bottom-to-top order; the result is empty when the query
// fails or the window has no children.
std::vector<::Window> children_of(Display* display, ::Window window) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> list;
  if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
    list.assign(children, children + count);
    XFree(children);
  }
  return list;
}

// The application window inside a top-level window: itself, or (under a window manager
// that frames its windows) the descendant carrying WM_STATE.
std::optional<::Window> find_client(Display* display, ::Window window, Atom wm_state, int depth) {
  if (has_property(display, window, wm_state)) return window;
  // The search covers the window and at most two levels below it: a window at depth 2 is still
  // checked itself, but its children are not.
  if (depth >= 2) return std::nullopt;
  for (::Window child : children_of(display, window)) {
    if (auto found = find_client(display, child, wm_state, depth + 1)) return found;
  }
  return std::nullopt;
}

// _NET_WM_NAME as UTF-8 is tried first, then WM_NAME converted to UTF-8. A window with no WM_NAME
// gets an empty title. A WM_NAME that cannot be converted, or a result that is not valid UTF-8,
// gives nullopt, and list_windows then leaves the window out.
std::optional<std::string> title_of(Display* display, ::Window window) {
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> title;
  if (XGetWindowProperty(display, window, net_name, 0, 65536, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data && type == utf8 && format == 8) {
    title = std::string(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  if (!title) {
    XTextProperty text{};
    if (XGetWMName(display, window, &text) && text.value) {
      char** list = nullptr;
      int parts = 0;
      if (Xutf8TextPropertyToTextList(display, &text, &list, &parts) >= Success && list) {
        title = std::string();
        // Several text parts are joined with no separator between them.
        for (int i = 0; i < parts; ++i) *title += list[i];
        XFreeStringList(list);
      }
      XFree(text.value);
    } else {
      title = std::string();
    }
  }
  // For example, "ab\0cd" becomes "ab".
  if (title) title = title->substr(0, std::strlen(title->c_str()));  // up to the first NUL
  if (title && !g_utf8_validate(title->data(), static_cast<gssize>(title->size()), nullptr)) return std::nullopt;
  return title;
}

// Runs only on the main thread, through on_main, because it uses the toolkit's display connection
// and core.windows.
Result<std::vector<DesktopWindow>> list_windows(AppCore& core) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return failure("window listing needs an X11 display");
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const ::Window root = DefaultRootWindow(display);

  // Maps the X id of each of this application's realized windows to its label, so matching entries
  // are marked as own.
  std::map<std::uint64_t, std::string> own;
  for (const auto& window : core.windows) {
    GdkWindow* native = window->window ? gtk_widget_get_window(window->window) : nullptr;
    if (native && GDK_IS_X11_WINDOW(native)) own.emplace(GDK_WINDOW_XID(native), window->label);
  }

  // Windows may vanish while they are looked at; their errors are ignored.
  gdk_x11_display_error_trap_push(gdk_display);
  // Bottom to top: the window manager's stacking list, or the root's children without one.
  std::vector<::Window> stack =
      property_windows(display, root, XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False));
  // When the window manager publishes the stacking list, its entries are already client windows.
  // Without that list, the root's children may be frames, so find_client looks inside them.
  const bool managed = !stack.empty();
  if (!managed) stack = children_of(display, root);
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);

  std::vector<DesktopWindow> list;
  // The list is walked in reverse so the result runs from the top-most window down.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, *it, &attributes)) continue;
    // Skips input-only windows, unmapped windows, windows with an unmapped ancestor (not
    // IsViewable) and windows of zero size.
    if (attributes.c_class != InputOutput || attributes.map_state != IsViewable) continue;
    if (attributes.width <= 0 || attributes.height <= 0) continue;
    // When no descendant carries WM_STATE, the top-level window itself is used.
    const ::Window client = managed ? *it : find_client(display, *it, wm_state, 0).value_or(*it);
    auto title = title_of(display, client);
    if (!title) continue;
    const auto ours = own.find(client);
    // Both the id and the ownership lookup use the client window. One of this application's
    // windows is therefore marked own only when its GDK X id is the client found here.
    list.push_back({static_cast<std::uint64_t>(client), std::move(*title), ours != own.end(),
                    ours != own.end() ? ours->second : std::string()});
  }
  // Popped after every request, so errors from windows that vanished during the listing are
  // discarded together.
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  return list;
}

// Straight (not premultiplied) red, green, blue, alpha from the toolkit's picture.
Result<WindowPicture> picture_of(cairo_surface_t* surface) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  cairo_surface_t* image = surface;
  // Only image surfaces in ARGB32 or RGB24 are read. Both keep one native 32-bit word per pixel,
  // with alpha or an unused byte on top and red, green, blue below, which the shifts further down
  // rely on.
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 &&
       cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)) {
    return failure("the web view's picture is not in a known format");
  }
  // Flushing makes pending drawing reach the memory that is read directly below.
  cairo_surface_flush(image);
  const bool opaque = cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24;
  // A row may be wider than width × 4 bytes, so each row start is computed from the stride.
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  if (!data || width < 0 || height < 0) return failure("the web view's picture cannot be read");
  WindowPicture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint8_t* out = picture.rgba.data();
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      // In RGB24 the top byte is unused, so every pixel counts as fully opaque.
      const std::uint32_t alpha = opaque ? 255 : pixel >> 24;
      const auto straight = [&](std::uint32_t premultiplied) {
        if (opaque || alpha == 255) return static_cast<std::uint8_t>(premultiplied);
        // A fully transparent pixel has no colour to recover, so it is given 0.
        if (alpha == 0) return std::uint8_t{0};
        // Undoes premultiplication with rounding. For example, alpha 128 and a stored 64 give
        // (16320 + 64) / 128 = 128. The clamp keeps a stored value above alpha from passing 255.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
      };
      *out++ = straight((pixel >> 16) & 0xFF);
      *out++ = straight((pixel >> 8) & 0xFF);
      *out++ = straight(pixel & 0xFF);
      *out++ = static_cast<std::uint8_t>(alpha);
    }
  }
  return picture;
}

// Carries the reply through the snapshot call's void* user data; on_snapshot takes ownership of
// it.
struct PendingSnapshot {
  std::function<void(Result<WindowPicture>)> reply;
};

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  // The unique_ptr frees the holder on every return path of this callback.
  std::unique_ptr<PendingSnapshot> pending(static_cast<PendingSnapshot*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!surface) {
    // Uses the error's own message when one is given.
    std::string text = error ? error->message : "the web view could not render its picture";
    if (error) g_error_free(error);
    pending->reply(failure(std::move(text)));
    return;
  }
  pending->reply(picture_of(surface));
  // The surface is destroyed only after picture_of has copied its pixels into the WindowPicture.
  cairo_surface_destroy(surface);
}

}  // namespace

Result<std::vector<DesktopWindow>> AppHandle::desktop_windows() const {
  // The shared core pointer is copied into the posted task, so the core stays alive while the main
  // thread runs it.
  auto core = core_;
  return on_main<std::vector<DesktopWindow>>(
      core, [core](std::function<void(Result<std::vector<DesktopWindow>>)> reply) { reply(list_windows(*core)); },
      "the window list could not be read");
}

Result<WindowPicture> AppHandle::capture_own_window(const DesktopWindow& wanted) const {
  auto core = core_;
  // Only the id is captured, not the reference to `wanted`, because the task runs later on the
  // main thread.
  const std::uint64_t id = wanted.id;
  return on_main<WindowPicture>(
      core,
      [core, id](std::function<void(Result<WindowPicture>)> reply) {
        // Looks for a match by X id among this application's windows. A window that is not yet
        // realized, or has no web view, never matches.
        for (const auto& window : core->windows) {
          GdkWindow* native = window->window ? gtk_widget_get_window(window->window) : nullptr;
          if (!native || !GDK_IS_X11_WINDOW(native) || GDK_WINDOW_XID(native) != id || !window->view) continue;
          // The reply moves into the callback's holder and is sent when the snapshot finishes,
          // after this task has returned. If that takes longer than kMainThreadWait, the worker
          // has already received the timeout failure, and this reply is dropped.
          webkit_web_view_get_snapshot(window->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                       nullptr, on_snapshot, new PendingSnapshot{std::move(reply)});
          return;
        }
        // Reached when no window matches, for example an id that belongs to another program's
        // window.
        reply(failure("the window is not one of this application's"));
      },
      "the window could not be captured");
}

}  // namespace qv::framework
