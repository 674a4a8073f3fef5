// SPDX-License-Identifier: GPL-2.0-or-later
// The settings dialog's interface: what it shows, what OK hands back, and the
// one replaceable function that runs it. Plain types: the rest of the plug-in
// knows no window; the Qt implementation lives in the UI unit.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The states of the seven check boxes, top to bottom.
struct TSettingsBoxes {
  bool PIMS = false;              // "Режим работы PIMS&FM"
  bool NewFMMode = false;         // "Новый режим работы"
  bool AutoBmpAni = false;        // "Авто bmp -> ani"
  bool AutoAniBmp = false;        // "Авто ani -> bmp"
  bool AutoMmfMel = false;        // "Авто mmf -> mel"
  bool AutoMelMmf = false;        // "Авто mel -> mmf"
  bool AddHiddenMidlets = false;  // "Компил. скрытую java"
  bool operator==(const TSettingsBoxes&) const = default;
};

// What the dialog shows when it opens.
struct TSettingsDialogContent {
  std::vector<std::string> Ports;   // "COM" + n for every port found, ascending
  int PortIndex = -1;               // selected item of Ports, -1: none
  std::vector<std::string> Speeds;  // "115200", "230400", "460800"
  int SpeedIndex = 0;               // selected item of Speeds
  TSettingsBoxes Boxes;
};

// What the controls hold when OK is pressed.
struct TSettingsDialogChoice {
  std::string PortText;   // the port list's text; empty when nothing is selected
  std::string SpeedText;  // the speed list's text
  TSettingsBoxes Boxes;
};

// The OK handler; the dialog calls it inside the click (still on the screen)
// and closes once it has returned.
using TSettingsDialogOk = std::function<void(const TSettingsDialogChoice&)>;

// Runs the dialog modally; true when OK was pressed (onOk has then run), false
// when it was cancelled or closed, or could not be shown.
using TSettingsDialogRunner = std::function<bool(const TSettingsDialogContent&, const TSettingsDialogOk&)>;

// Replaces the dialog (tests script it); an empty runner restores the Qt dialog.
// Returns the previous runner (empty when the Qt dialog was in place).
TSettingsDialogRunner SetSettingsDialogRunner(TSettingsDialogRunner runner);

// The Qt dialog of the UI unit. With no display, off the toolkit's GUI thread,
// or when no window can be shown, it shows nothing and returns false.
bool RunQtSettingsDialog(const TSettingsDialogContent& content, const TSettingsDialogOk& onOk);

// The dialog's fixed texts.
inline constexpr const char* kSpeedItems[] = {"115200", "230400", "460800"};
