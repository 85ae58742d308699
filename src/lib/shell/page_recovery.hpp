#pragma once

#include <string_view>

#include "framework/builder.hpp"

namespace qv::shell {

// What the main window's page shows (among the start-up warnings) once it has been
// loaded again after its web process ended: the page then starts over from its backups.
inline constexpr std::string_view page_reloaded_text =
    "La page s'est arrêtée inopinément et a été rechargée : la dernière séance se reprend depuis l'écran "
    "d'accueil (« Reprendre la dernière séance »).";
inline constexpr std::string_view page_reloaded_memory_text =
    "La page a manqué de mémoire et a été rechargée : la dernière séance se reprend depuis l'écran "
    "d'accueil (« Reprendre la dernière séance »).";
// The box shown when the page kept dying right after each reload and is left as it stands.
inline constexpr std::string_view page_given_up_text =
    "La page s'arrête de nouveau dès qu'elle est rechargée : elle ne l'est plus. Fermez le programme puis "
    "relancez-le ; la dernière séance se reprendra depuis l'écran d'accueil.";

// Tells the user once per series of reloads: the main window's reloaded page finds the
// text among its start-up warnings, and a page given up gets a message box.
void tell_web_process_end(framework::AppHandle app, const framework::WebProcessEnd& end);

}  // namespace qv::shell
