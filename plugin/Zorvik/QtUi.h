// SPDX-License-Identifier: GPL-2.0-or-later
// The plug-in's UI unit: the only place that knows the GUI toolkit (Qt 6
// Widgets). No application object is created at load; one is created only when
// a window must be shown and none exists.
#pragma once

#include <string>

namespace zorvik_ui {

// Installs the Qt message-box handler and the toolkit pump into the platform
// layer. Creates no Qt object.
void InstallUi();
// Chooses the language of the plug-in's texts (languageSetting, else the
// host's default locale, which follows the desktop) and sets the lookup every
// text goes through; the Russian texts need none. The translator is the
// plug-in's own, never installed into the host's application. Once, before
// any text is shown: the lookup is read from any thread afterwards.
void InstallTexts(const std::string& languageSetting);
// Removes them; deletes the application object if the plug-in created it (on
// its thread only).
void ShutdownUi();

// True when neither DISPLAY nor WAYLAND_DISPLAY is set (non-empty).
bool Headless();

// True when a window can be shown on the calling thread: a display is set and
// a QApplication runs on this thread, or none exists and one could be created
// here (the process's main thread) on a platform that shows windows.
bool EnsureGuiApplication();

// A modal Qt message box; the headless line on stderr when no window can be shown.
int QtMessageBox(const std::string& caption, const std::string& text, unsigned flags);

}  // namespace zorvik_ui
