// SPDX-License-Identifier: GPL-2.0-or-later
// The fixture of the export tests: a simulated phone on a pseudo-terminal that
// COM3 points at, a phone file system, a model description, and the real
// zorvik.so loaded from the test's own plug-in folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "plugin/test/exports/ZorvikHost.h"
#include "tools/phone-sim/PhoneSim.h"

namespace zorvik_test {

// Folder "/" is the phone's /a; "/java" can rebuild its suites; "/games" is
// declared, "/java/games" is not; "/Memo" exists only in PIMS&FM mode.
inline const char kTestModel[] =
    "; test model\r\n"
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\" compile=\"suitesList.utf\">\r\n"
    "<dir name=\"/games\" alias=\"/a/games\">\r\n"
    "<dir name=\"/Memo\" alias=\"/a/Memo\" mode=\"PIMS\">\r\n"
    "</filemanager>\r\n";

// One find-data record, as the tests compare it.
struct Entry {
  std::string name;
  uint32_t attributes;
  uint32_t size;
  bool operator==(const Entry&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{\"" << e.name << "\", 0x" << std::hex << e.attributes << std::dec << ", " << e.size << "}";
}

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(tmp.path());
    HostEvents::Get().Clear();
    WriteFile(phone / "a/readme.txt", std::string(1234, 'r'));
    WriteFile(phone / "a/one, two.txt", "xy");
    fs::create_directories(phone / "a/games");
    fs::create_directories(phone / "a/Memo");
    WriteFile(phone / "a/java/Game_suite.jad", std::string(77, 'j'));
    fs::create_directories(phone / "a/java/games");
    WriteFile(phone / "top.txt", "12345");
    WriteFile(pluginDir / "Zorvik.xml", kTestModel);
    phonesim::Options o;
    o.root = phone;
    sim = std::make_unique<phonesim::PhoneSim>(o);
    fs::create_directories(pluginDir / "ports");
    sim->linkAs(pluginDir / "ports/com3");
    host = std::make_unique<ZorvikHost>(pluginDir);
    ASSERT_EQ(host->Init(), 0);
  }
  void TearDown() override {
    host.reset();
    sim.reset();
  }

  // Tellurin's way in: no settings file, no dialog, COM3.
  bool ConnectCom3(const char* settings = "") {
    host->FsSetup(0, 0, 3, 115200, settings);
    return host->FsConnect() == 1;
  }

  // One whole enumeration: FsFindFirst, then FsFindNext until false.
  std::vector<Entry> List(const char* path) {
    std::vector<Entry> out;
    FsFindData fd;
    FsHandle h = host->FsFindFirst(path, &fd);
    if (h == FS_INVALID_HANDLE) return out;
    do out.push_back({fd.cFileName, fd.dwFileAttributes, fd.nFileSizeLow});
    while (host->FsFindNext(h, &fd) == FS_TRUE && out.size() < 10000);
    host->FsFindClose(h);
    return out;
  }
  size_t CountCommands(const std::string& prefix) {
    const auto log = sim->commandLog();
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }

  TempDir tmp;
  fs::path phone = tmp / "phone";
  fs::path pluginDir = tmp / "plugin";
  std::unique_ptr<phonesim::PhoneSim> sim;
  std::unique_ptr<ZorvikHost> host;
};

}  // namespace zorvik_test
