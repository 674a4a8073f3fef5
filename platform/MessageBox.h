// SPDX-License-Identifier: GPL-2.0-or-later
// Modal message boxes with the Windows flag and result numbers.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Buttons (low four bits).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
// Default button: the second one (Cancel, No) instead of the first.
constexpr unsigned MB_DEFBUTTON2 = 0x100;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxHandler =
    std::function<int(const std::string& caption, const std::string& text, unsigned flags)>;

// Shows a box through the installed handler (thread-safe); without one, the
// headless default.
int ShowMessageBox(const std::string& caption, const std::string& text, unsigned flags);

// Replaces the implementation; returns the previous handler (empty when the
// default was in place). An empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The answer a box gives when nobody presses a button: OK for MB_OK and
// MB_OKCANCEL, Yes for MB_YESNO; Cancel/No with MB_DEFBUTTON2.
int DefaultAnswer(unsigned flags);

// The headless box: writes "caption: text" and a line end to standard error
// and returns DefaultAnswer(flags).
int HeadlessMessageBox(const std::string& caption, const std::string& text, unsigned flags);

}  // namespace platform
