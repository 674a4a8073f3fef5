// SPDX-License-Identifier: GPL-2.0-or-later
// The fixture of the plug-in's internal tests: the plug-in folder in a fresh
// temporary folder, COM3 pointing at a simulated phone, no USB serial devices,
// message boxes and the settings dialog scripted.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileMan/FileMan.h"
#include "Zorvik/ExportBodies.h"
#include "Zorvik/Plugin.h"
#include "Zorvik/SettingsDialog.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"
#include "platform/test/ScriptedUi.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace zorvik_test {

namespace fs = std::filesystem;

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

inline const char kModel[] =
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\" compile=\"suitesList.utf\">\r\n"
    "</filemanager>\r\n";

// The settings dialog, scripted: records what it was shown and answers with
// the next scripted choice (OK with that choice) or, when none is left, Cancel.
class ScriptedDialog {
 public:
  ScriptedDialog() {
    SetSettingsDialogRunner([this](const TSettingsDialogContent& c, const TSettingsDialogOk& ok) {
      shown.push_back(c);
      if (onShow) onShow(c);
      if (choices.empty()) return false;
      TSettingsDialogChoice choice = choices.front();
      choices.erase(choices.begin());
      ok(choice);
      return true;
    });
  }
  ~ScriptedDialog() { SetSettingsDialogRunner({}); }
  std::vector<TSettingsDialogContent> shown;
  std::vector<TSettingsDialogChoice> choices;
  std::function<void(const TSettingsDialogContent&)> onShow;
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp / "cache").c_str(), 1);
    fs::create_directories(tmp / "dev");
    platform::SetSerialDeviceDir((tmp / "dev").string());
    SetPluginDirectory(pluginDir.string());
    WriteFile(pluginDir / "Zorvik.xml", kModel);
    WriteFile(phone / "a/readme.txt", "abc");
    fs::create_directories(phone / "a/java");
    phonesim::Options o;
    o.root = phone;
    sim = std::make_unique<phonesim::PhoneSim>(o);
    fs::create_directories(pluginDir / "ports");
    sim->linkAs(pluginDir / "ports/com3");
    // The values at load.
    ResetPluginState();
    UseIniFile = true;
    AllowSetupDialog = true;
    zorvik::Init(5, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    ResetPluginState();
    sim.reset();
    platform::SetSerialDeviceDir("");
    SetPluginDirectory("");
  }
  fs::path Ini() const { return pluginDir / "Zorvik.ini"; }

  TempDir tmp;
  fs::path pluginDir = tmp / "plugin";
  fs::path phone = tmp / "phone";
  std::unique_ptr<phonesim::PhoneSim> sim;
  platform::ScriptedUi boxes;
  ScriptedDialog dialog;
};

inline TSettingsDialogChoice Choice(std::string port, std::string speed, TSettingsBoxes boxes = {}) {
  return {std::move(port), std::move(speed), boxes};
}

}  // namespace zorvik_test
