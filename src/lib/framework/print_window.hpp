#pragma once
// The print window: the one new window a page may open, a blank popup that the page fills
// with a printable document and prints, and its print handling (A4, no margin, the
// dialog's failure shown to the user).
#include "framework/app_core.hpp"

namespace qv::framework {

// Whether the navigation asks for the print window: a blank document, asked for by the
// main window's own page during a click. The new-window decision and "create" both ask.
bool is_print_window_request(const WindowCore& opener, WebKitWebView* view, WebKitNavigationAction* navigation);

// Answers the web view's "create" signal. Only the main window's page, during a click,
// asking for a blank document gets a window; it is a view of its own beside the page's,
// with no page script and no way to open or navigate anywhere else (the engine lends it
// the opener's message handlers: see open_print_window). Anything else is refused (null).
GtkWidget* open_print_window(AppCore& app, const WindowCore& opener, WebKitWebView* view,
                             WebKitNavigationAction* navigation);

// Gives the view's print requests an A4 page without margins (the pages' own print rules
// cannot set them) and tells the user when printing fails.
void handle_printing(AppCore& app, WebKitWebView* view);

// Automation with a print file only: lets the automation print the print window opened
// last through the main page's content manager (the engine drops a controlled page's
// window.print()). Register before the view is made. Does nothing otherwise.
void handle_automation_printing(AppCore& app, WebKitUserContentManager* manager);

}  // namespace qv::framework
