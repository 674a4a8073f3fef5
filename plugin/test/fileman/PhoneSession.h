// SPDX-License-Identifier: GPL-2.0-or-later
// Test fixture: a simulated phone on a real pseudo-terminal reachable as COM3,
// the shipped model description file, recorded hooks and scripted boxes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileMan/FileMan.h"
#include "platform/Paths.h"
#include "platform/test/ScriptedUi.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace fileman_test {

namespace fs = std::filesystem;

struct ProgressReport {
  std::string Title;
  int Percent;
  int32_t Done;  // TransferDone when the report was made
};

inline std::vector<std::string> LogLines;
inline std::vector<std::string> ConnectEvents;
inline std::vector<ProgressReport> Reports;

inline void RecordLog(const std::string& Text) { LogLines.push_back(Text); }
inline void RecordConnect(const std::string& Text) { ConnectEvents.push_back(Text); }
inline int RecordProgress(const std::string& Title, const std::string&, const std::string&, int Percent) {
  Reports.push_back({Title, Percent, FMState.TransferDone});
  return 0;
}

inline std::string ReadBytes(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& Path, const std::string& Bytes) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Bytes;
}

using testfiles::TempDir;

// Bytes 0..255 repeated: every byte value, no line structure.
inline std::string PatternBytes(size_t Count) {
  std::string Bytes(Count, '\0');
  for (size_t i = 0; i < Count; ++i) Bytes[i] = static_cast<char>(i * 7 % 256);
  return Bytes;
}

// The plug-in's state at load, with the test's hooks and settings.
inline void ResetFileMan(bool NewFMMode) {
  ResetPluginState();
  FMState.COMPort = 3;
  FMState.BaudRate = 115200;
  FMState.NewFMMode = NewFMMode;
  FMState.ShowErrors = true;
  SetFileManHooks(RecordLog, RecordProgress, RecordConnect);
  LogLines.clear();
  ConnectEvents.clear();
  Reports.clear();
}

// A phone with the folders of the shipped description under /a, at COM3.
class PhoneTest : public ::testing::Test {
 protected:
  void SetUpPhone(bool NewFMMode, phonesim::Options Options = {}) {
    ResetFileMan(NewFMMode);
    platform::SetPluginDir(Dir.path().string());
    LoadModelFile(TEST_SOURCE_DIR "/plugin/Zorvik.xml");
    for (const char* Folder : {"java", "Sounds", "Pictures", "Other", "System"})
      fs::create_directories(Root() / "a" / Folder);
    Options.root = Root();
    Sim = std::make_unique<phonesim::PhoneSim>(Options);
    fs::create_directories(Dir.path() / "ports");
    Sim->linkAs(Dir.path() / "ports" / "com3");
  }
  void TearDown() override {
    ResetPluginState();
    Sim.reset();
    platform::SetPluginDir("");
  }

  fs::path Root() const { return Dir.path() / "phone"; }
  fs::path Local(const std::string& Name) const { return Dir.path() / "pc" / Name; }

  // Connects and lists /java so that transfers find their folder's listing.
  void ConnectReady() {
    ASSERT_EQ(OpenPhoneSession(), 0);
    FMState.CurrentPath = "/java";
    ASSERT_NE(ListFolder(), nullptr);
  }

  size_t CommandsStartingWith(const std::string& Prefix) const {
    const auto Log = Sim->commandLog();
    return std::count_if(Log.begin(), Log.end(),
                         [&](const std::string& L) { return L.rfind(Prefix, 0) == 0; });
  }

  TempDir Dir;
  platform::ScriptedUi Ui;
  std::unique_ptr<phonesim::PhoneSim> Sim;
};

// A phone on a pseudo-terminal that answers each command line with the
// pieces Answer gives, each written once the reader has taken the one before,
// so that the reader sees them as separate chunks. ATZ and AT+CGMM get the usual
// answers when Answer gives nothing. Answer may block to hold a reply back.
class ScriptedPhone {
 public:
  using Answerer = std::function<std::vector<std::string>(const std::string& Line)>;
  ScriptedPhone(const fs::path& Link, Answerer Answer) : Answer(std::move(Answer)) {
    char Name[128];
    EXPECT_EQ(openpty(&Master, &Slave, Name, nullptr, nullptr), 0);
    fs::create_directories(Link.parent_path());
    fs::create_symlink(Name, Link);
    Server = std::thread([this] { Serve(); });
  }
  ~ScriptedPhone() {
    Stop = true;
    Server.join();
    close(Master);
    close(Slave);
  }
  // Waits until Count replies have been written whole to the line.
  bool WaitForReplies(int Count) {
    std::unique_lock<std::mutex> Lock(Mutex);
    return Written.wait_for(Lock, std::chrono::seconds(30), [&] { return Replies >= Count; });
  }

 private:
  void Serve() {
    std::string In;
    char Buffer[256];
    while (!Stop) {
      pollfd P{Master, POLLIN, 0};
      if (poll(&P, 1, 20) <= 0) continue;
      const ssize_t Got = read(Master, Buffer, sizeof Buffer);
      if (Got <= 0) continue;
      In.append(Buffer, Got);
      for (size_t End; (End = In.find("\r\n")) != std::string::npos; In.erase(0, End + 2))
        Reply(In.substr(0, End));
    }
  }
  void Reply(const std::string& Line) {
    std::vector<std::string> Pieces = Answer(Line);
    if (Pieces.empty()) Pieces = {Line == "AT+CGMM" ? "\r\nSGH-X100\r\n\r\nOK\r\n" : "\r\nOK\r\n"};
    for (size_t i = 0; i < Pieces.size(); ++i) {
      if (i > 0) AwaitTaken();
      EXPECT_TRUE(testfiles::WriteFully(Master, Pieces[i]));
    }
    std::lock_guard<std::mutex> Lock(Mutex);
    ++Replies;
    Written.notify_all();
  }
  // Until the plug-in has read everything written so far, so that the next
  // piece reaches it in a read of its own; a reader gone for good (the
  // session ended, the exchange gave up) lets the next piece go after a while.
  void AwaitTaken() const {
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int Unread = 0;
    while (!Stop && ioctl(Slave, TIOCINQ, &Unread) == 0 && Unread > 0 &&
           std::chrono::steady_clock::now() < GiveUp) {
      poll(nullptr, 0, 1);
    }
  }

  Answerer Answer;
  int Master = -1, Slave = -1;
  std::atomic<bool> Stop{false};
  std::mutex Mutex;
  std::condition_variable Written;
  int Replies = 0;  // guarded by Mutex
  std::thread Server;
};

// FMState and the plug-in folder set up for a ScriptedPhone at COM3.
class ScriptedPhoneTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ResetFileMan(GetParam());
    platform::SetPluginDir(Dir.path().string());
    LoadModelFile(TEST_SOURCE_DIR "/plugin/Zorvik.xml");
  }
  void TearDown() override {
    ResetPluginState();
    platform::SetPluginDir("");
  }
  fs::path Link() const { return Dir.path() / "ports/com3"; }
  TempDir Dir;
};

// Both port modes for parameterised tests.
inline std::string ModeName(const ::testing::TestParamInfo<bool>& Info) {
  return Info.param ? "Blocking" : "Overlapped";
}

}  // namespace fileman_test
