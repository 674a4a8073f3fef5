// SPDX-License-Identifier: GPL-2.0-or-later
// Where the plug-in finds its own files and where it may write, and the
// extension of a file name.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Folder of the loaded binary (shared library or program) that contains this
// code, ending in "/". Found once through dladdr; SetPluginDir overrides it.
std::string PluginDir();

// Overrides PluginDir (hosts, tests). An empty text returns to the found folder.
// A folder without a trailing "/" gets one.
void SetPluginDir(std::string dir);

// PluginDir when that folder can be written, else $XDG_CONFIG_HOME/zorvik/
// (default ~/.config/zorvik/), created when missing; that folder is made
// 0700 (the user's only). Ends in "/".
std::string ConfigDir();

// PluginDir when that folder can be written, else $XDG_CACHE_HOME/zorvik/
// (default ~/.cache/zorvik/), created when missing; that folder is made
// 0700 (the user's only). Ends in "/".
std::string CacheDir();

// $XDG_CONFIG_HOME (when absolute) or ~/.config, with "/zorvik/" appended;
// not created. The second place where ports/com<n> links are looked up.
std::string UserConfigDir();

// $XDG_CACHE_HOME (when absolute) or ~/.cache, with "/zorvik/" appended,
// created when missing: what every host of the user shares, wherever its
// PluginDir is.
std::string UserCacheDir();

// The extension of the path's last part, from its last "." on ("" without one).
std::string_view ExtensionOf(std::string_view path);

}  // namespace platform
