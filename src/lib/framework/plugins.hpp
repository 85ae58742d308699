#pragma once
// The plugins an application adds to the framework's own: native dialogs, the shell's
// open command with its handling of links, the process's exit and restart, and the file
// system, which the page reaches only through the application's commands.

#include <functional>
#include <memory>
#include <string>

#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace qv::framework {

// Hands an address to the desktop's default handler (browser, mail program).
using Launcher = std::function<Result<void>(const std::string& address)>;

// The desktop's default handler, found and started through GIO, never through a shell.
Launcher desktop_launcher();

// message (a notice or a question with two answers), open and save, through the
// application's dialog service.
std::unique_ptr<Plugin> dialog_plugin();

// open: an address that begins "http://", "https://", "mailto:" or "tel:" followed by a
// word character and more goes to the launcher; anything else, and any program named
// with `with`, is refused. Addresses the windows refused to navigate to, when a click or
// a key started the navigation, go the same way.
std::unique_ptr<Plugin> shell_plugin(Launcher launcher = desktop_launcher());

// exit (with an exit status) and restart.
std::unique_ptr<Plugin> process_plugin();

// The file system plugin: present so that its commands are known, though the capability
// grants none of them and it runs none.
std::unique_ptr<Plugin> fs_plugin();

}  // namespace qv::framework
