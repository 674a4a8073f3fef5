// SPDX-License-Identifier: GPL-2.0-or-later
// The fixture of the file operation tests: the real zorvik.so (ZorvikHost.h)
// with a model whose folders carry every rule of the operations, a simulated
// phone on a pseudo-terminal behind COM3, host strings of exact size with a
// guard after them, and pictures made by ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plugin/test/exports/ZorvikHost.h"
#include "tools/phone-sim/PhoneSim.h"

namespace zorvik_test {

// "/Sounds": numbered melodies with a 30-byte header, three slots;
// "/Tones": plain numbers, no header; "/Pictures": 128 x 128 phone pictures.
inline const char kFileOpsModel[] =
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\" compile=\"suitesList.utf\">\r\n"
    "<dir name=\"/Sounds\" alias=\"/a/Sounds\" ext=\"mel\" header=\"30\" maxfiles=\"3\" "
    "mask=\"melody$$\">\r\n"
    "<dir name=\"/Tones\" alias=\"/a/Tones\" ext=\"mel\" header=\"0\" maxfiles=\"2\" mask=\"$$\">\r\n"
    "<dir name=\"/Pictures\" alias=\"/a/Pictures\" ext=\"ani\" width=\"128\" height=\"128\" bpp=\"16\">\r\n"
    "<dir name=\"/System\" alias=\"/a/System\" readonly=\"1\">\r\n"
    "<dir name=\"/Other\" alias=\"/a/Other\">\r\n"
    "</filemanager>\r\n";

inline const char kAllConversions[] = "AutoBmpAni=1,AutoAniBmp=1,AutoMmfMel=1,AutoMelMmf=1";

// A string of the host's own making: exactly its text and NUL, followed by
// guard bytes that a longer name written into it would overwrite.
class HostString {
 public:
  explicit HostString(const std::string& text) : size_(text.size() + 1) {
    bytes_.assign(text.begin(), text.end());
    bytes_.push_back('\0');
    bytes_.insert(bytes_.end(), kGuard.begin(), kGuard.end());
  }
  char* data() { return bytes_.data(); }
  std::string text() const { return bytes_.data(); }
  bool guardIntact() const { return std::string(bytes_.data() + size_, bytes_.size() - size_) == kGuard; }

 private:
  static inline const std::string kGuard = "GUARD!!";
  size_t size_;
  std::vector<char> bytes_;
};

// Runs ImageMagick's convert; false when it failed.
inline bool Convert(const std::string& args) {
  return std::system(("convert " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The RGB bytes (3 per pixel, rows from the top) of any picture, read by convert.
inline std::string PictureRgb(const fs::path& picture, const fs::path& scratch) {
  const fs::path raw = scratch / "decoded.rgb";
  if (!Convert("'" + picture.string() + "' -depth 8 'rgb:" + raw.string() + "'")) return {};
  return ReadFile(raw);
}

// One 16-bit little-endian phone pixel word repeated Count times.
inline std::string PhonePixels(uint16_t word, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += {char(word & 0xFF), char(word >> 8)};
  return out;
}

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(tmp.path());
    HostEvents::Get().Clear();
    for (const char* folder : {"java", "Sounds", "Tones", "Pictures", "System", "Other"})
      fs::create_directories(phone / "a" / folder);
    fs::create_directories(pc);
    WriteFile(pluginDir / "Zorvik.xml", kFileOpsModel);
    StartPhone({});
    host = std::make_unique<ZorvikHost>(pluginDir);
    ASSERT_EQ(host->Init(), 0);
  }
  void TearDown() override {
    host.reset();
    sim.reset();
  }

  // A phone with these options (its root is filled in) behind COM3.
  void StartPhone(phonesim::Options options) {
    sim.reset();
    options.root = phone;
    sim = std::make_unique<phonesim::PhoneSim>(options);
    fs::create_directories(pluginDir / "ports");
    sim->linkAs(pluginDir / "ports/com3");
  }

  // Tellurin's way in, with every conversion on; the phone's log starts empty.
  bool Connect(bool newFMMode = true, const std::string& switches = kAllConversions) {
    const std::string settings = switches + ",NewFMMode=" + (newFMMode ? "1" : "0");
    host->FsSetup(0, 0, 3, 115200, settings.c_str());
    const bool connected = host->FsConnect() == 1;
    sim->clearLog();
    return connected;
  }

  // A file manager's way into a folder: one enumeration, then a fresh log.
  void Enumerate(const char* folder) {
    FsFindData fd;
    FsHandle h = host->FsFindFirst(folder, &fd);
    ASSERT_NE(h, FS_INVALID_HANDLE) << folder;
    for (int guard = 0; host->FsFindNext(h, &fd) == FS_TRUE && guard < 1000; ++guard) {
    }
    host->FsFindClose(h);
    sim->clearLog();
  }

  // The names an enumeration of the folder shows.
  std::vector<std::string> Names(const char* folder) { return host->Names(folder); }

  // The command lines the phone received, without the "##>" go-ons.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (std::string& line : sim->commandLog())
      if (line != "##>") out.push_back(std::move(line));
    return out;
  }
  bool Sent(const std::string& prefix) const {
    for (const std::string& c : Commands())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  int32_t Put(const fs::path& local, HostString& remote, int32_t flags = 0) {
    return host->FsPutFile(local.c_str(), remote.data(), flags);
  }
  int32_t Get(const char* remote, HostString& local, int32_t flags = 0) {
    return host->FsGetFile(remote, local.data(), flags, nullptr);
  }

  // Names of the files left in the plug-in's folder besides its own.
  std::vector<std::string> StrayPluginFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(pluginDir)) {
      const std::string name = e.path().filename().string();
      if (name != "zorvik.so" && name != "Zorvik.xml" && name != "ports") out.push_back(name);
    }
    return out;
  }

  TempDir tmp;
  fs::path phone = tmp / "phone";
  fs::path pluginDir = tmp / "plugin";
  fs::path pc = tmp / "pc";
  std::unique_ptr<phonesim::PhoneSim> sim;
  std::unique_ptr<ZorvikHost> host;
};

}  // namespace zorvik_test
