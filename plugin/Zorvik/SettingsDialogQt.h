// SPDX-License-Identifier: GPL-2.0-or-later
// The Qt form of the settings dialog, for the UI unit and its tests.
#pragma once

#include <exception>

#include "Zorvik/SettingsDialog.h"

class QDialog;

namespace zorvik_ui {

// How one run of the dialog ended.
struct TSettingsDialogRun {
  bool okPressed = false;      // OK was pressed and its handler has run
  std::exception_ptr failure;  // thrown by the OK handler; rethrown after the dialog
};

// Builds the dialog with its controls (designer names as object names), filled
// from content; not shown. OK calls onOk inside the click, records it in *run
// and closes the dialog (accepted); Cancel and the close button reject it.
// *run must outlive the dialog.
QDialog* BuildSettingsDialog(const TSettingsDialogContent& content, TSettingsDialogOk onOk,
                             TSettingsDialogRun* run);

}  // namespace zorvik_ui
