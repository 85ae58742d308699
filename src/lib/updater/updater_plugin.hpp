#pragma once
// The updater plugin: check, download, install and download_and_install, answered from
// the worker pool. Its endpoints and key come from the configuration's `updater` entry,
// the running version from the package details, the roots from the built-in set.

#include <functional>
#include <memory>

#include "framework/plugin.hpp"
#include "updater/updater.hpp"

namespace qv::updater {

// Changes the settings read from the context before the updater starts (tests point it
// at their stand-in, with their own key and authority).
using SettingsEdit = std::function<void(UpdaterSettings&)>;

std::unique_ptr<framework::Plugin> updater_plugin(SettingsEdit edit = {});

// The settings from the configuration's plugin section and the package's version.
UpdaterSettings settings_from_context(const framework::ApplicationContext& context);

}  // namespace qv::updater
