// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-send, the file managers' "send to phone", run as they run it on the
// simulated phone through the real zorvik-cli: each file lands in its place,
// a failure ends non-zero with its reason, without a display the progress is
// text and under one (Xvfb with openbox) a zenity window whose Cancel stops
// the transfer, and a failure an error box.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/test/ui/XSession.h"
#include "mount/test/MountFixture.h"

namespace {

namespace fs = std::filesystem;
using zmount::test::Child;
using zmount::test::Data;
using zmount::test::Eventually;
using zmount::test::ReadAll;
using zmount::test::WriteAll;

const fs::path kGames = fs::path(TEST_SOURCE_DIR) / "app/sample/Base/games";

// What an xdotool command prints.
std::string Xdotool(const std::string& arguments) {
  std::string text;
  FILE* pipe = ::popen(("xdotool " + arguments + " 2>/dev/null").c_str(), "r");
  if (!pipe) return text;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// The ids of the windows whose title is exactly title, one a line.
std::string WindowsNamed(const std::string& title) { return Xdotool("search --name '^" + title + "$'"); }

// Brings the window titled title forward and, once it has the focus, types
// keys into it, as a user would.
bool TypeInto(const std::string& title, const std::string& keys) {
  const std::string ids = WindowsNamed(title);
  const std::string window = ids.substr(0, ids.find('\n'));
  if (window.empty()) return false;
  return testx::Run({"xdotool", "windowactivate", "--sync", window}) &&
         Eventually([&] { return Xdotool("getactivewindow") == window + "\n"; }) &&
         testx::Run({"xdotool", "key", "--clearmodifiers", keys});
}

class SendToPhone : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file managers' session gives these; the test's own are its machine's.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("HOME", (work_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work_ / "home/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (work_ / "home/cache").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus for zenity to look for
    fs::create_directories(work_ / "home");
    phonesim::createLayout(phone_, fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik.xml", "SGH-X100");
  }

  void StartPhone(long lineBaud = 0) {
    phonesim::Options o;
    o.root = phone_;
    o.lineBaud = lineBaud;
    sim_.emplace(o);
  }

  // zorvik-send on the files, in the language that one variable of the
  // locale chooses (English by default); its output (stdout and stderr) in
  // output(). (GTK takes no texts from the command line in a locale the
  // machine lacks: windows get their language through LANGUAGE.)
  using Language = std::pair<const char*, const char*>;
  std::unique_ptr<Child> Start(const std::string& port, const std::vector<std::string>& files,
                               Language language = {"LANG", "C.UTF-8"}) {
    ::unsetenv("LANGUAGE");
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv(language.first, language.second, 1);
    std::vector<std::string> argv{ZORVIK_SEND, "--port", port};
    for (const std::string& f : files) argv.push_back((pc_ / f).string());
    fs::remove(work_ / "send.log");
    return std::make_unique<Child>(argv, std::vector<std::string>{}, work_ / "send.log");
  }

  std::string output() const { return ReadAll(work_ / "send.log"); }

  testfiles::TempDir made_;
  fs::path work_ = made_.path();
  fs::path phone_ = work_ / "phone", pc_ = work_ / "pc";
  std::optional<phonesim::PhoneSim> sim_;
};

TEST_F(SendToPhone, WithoutADisplayEachFileGoesToItsPlaceWithTextProgress) {
  StartPhone();
  for (const char* ext : {".jad", ".jar"}) {
    fs::create_directories(pc_);
    fs::copy_file(kGames / (std::string("tetra") + ext), pc_ / (std::string("tetra") + ext));
  }
  ASSERT_EQ(std::system(("convert -size 60x40 xc:blue '" + (pc_ / "logo.gif").string() + "'").c_str()), 0);
  const std::string tune = Data(900, 1), notes = Data(3072, 2);
  WriteAll(pc_ / "tune.mid", tune);
  WriteAll(pc_ / "notes file.txt", notes);

  // The .jar alone selected: the game goes as its pair, and is registered.
  auto send = Start(sim_->slavePath(), {"tetra.jar", "logo.gif", "tune.mid", "notes file.txt"});
  ASSERT_EQ(send->Wait(), 0) << output();
  EXPECT_EQ(ReadAll(phone_ / "a/java/tetra_suite.jad"), ReadAll(pc_ / "tetra.jad"));
  EXPECT_EQ(ReadAll(phone_ / "a/java/tetra_suite.jar"), ReadAll(pc_ / "tetra.jar"));
  EXPECT_NE(ReadAll(phone_ / "a/java/suitesList.utf").find("tetra"), std::string::npos) << "not registered";
  EXPECT_TRUE(fs::is_regular_file(phone_ / "a/Pictures/logo.ani")) << "the picture, as the phone keeps it";
  EXPECT_EQ(ReadAll(phone_ / "a/Sounds/tune.mid"), tune);
  EXPECT_EQ(ReadAll(phone_ / "a/Other/notes file.txt"), notes);
  EXPECT_NE(output().find("notes file.txt  3.0 KB / 3.0 KB"), std::string::npos) << output();

  // Sent again, a file of the same name on the phone is replaced.
  const std::string newer = Data(1000, 3);
  WriteAll(pc_ / "notes file.txt", newer);
  send = Start(sim_->slavePath(), {"notes file.txt"});
  ASSERT_EQ(send->Wait(), 0) << output();
  EXPECT_EQ(ReadAll(phone_ / "a/Other/notes file.txt"), newer);
}

TEST_F(SendToPhone, AFailureEndsNonZeroWithItsReasonInTheUsersLanguage) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // under pc_; "big.bin" and "game.jar" are there
    bool phoneThere;
    bool unplugHalfWay;
    Language language;
    int code;
    const char* text;
  } cases[] = {
      {"no phone on the port",
       {"big.bin"},
       false,
       false,
       {"LANG", "C.UTF-8"},
       3,
       "zorvik-cli: no such port: "},
      {"the cable pulled half-way",
       {"big.bin"},
       true,
       true,
       {"LANG", "C.UTF-8"},
       11,
       "zorvik-cli: the phone was unplugged"},
      {"a file that is not there",
       {"big.bin", "gone.txt"},
       true,
       false,
       {"LANG", "ru_RU.UTF-8"},
       2,
       "нет такого файла: "},
      {"a file that is not there", {"gone.txt"}, true, false, {"LANG", "en_GB.UTF-8"}, 2, "no such file: "},
      {"a file that is not there", {"gone.txt"}, true, false, {"LANGUAGE", "fr:ru"}, 2, "нет такого файла: "},
      {"a folder",
       {"folder"},
       true,
       false,
       {"LANGUAGE", "ru:en"},
       2,
       "folder — папка, а отправить можно только файлы"},
      {"a game without its .jad",
       {"game.jar"},
       true,
       false,
       {"LANG", "C.UTF-8"},
       2,
       "game.jar has no .jad beside it"},
  };
  WriteAll(pc_ / "big.bin", Data(4000, 4));
  WriteAll(pc_ / "game.jar", Data(700, 5));
  fs::create_directories(pc_ / "folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.reset();
    if (c.phoneThere) StartPhone();
    if (c.unplugHalfWay) sim_->addFault({phonesim::FaultKind::Unplug, "AT+FSFW", 2000});
    const std::string port = c.phoneThere ? sim_->slavePath() : (work_ / "no-cable").string();
    auto send = Start(port, c.files, c.language);
    EXPECT_EQ(send->Wait(), c.code) << output();
    EXPECT_NE(output().find(c.text), std::string::npos) << output();
    EXPECT_FALSE(fs::exists(phone_ / "a/Other/big.bin")) << "sent although the run failed";
    // A file that cannot go stops the run before the phone is asked anything.
    if (c.code == 2) {
      EXPECT_TRUE(sim_->commandLog().empty());
    }
  }
}

class SendToPhoneOnADisplay : public SendToPhone {
 protected:
  void SetUp() override {
    SendToPhone::SetUp();
    x_.emplace();  // sets DISPLAY for what the test starts
    // At 9600 bit/s the file takes seconds, time for the window to be seen.
    StartPhone(9600);
    WriteAll(pc_ / "big.bin", data_);
  }
  std::optional<testx::XSession> x_;
  const std::string data_ = Data(6000, 6);
};

TEST_F(SendToPhoneOnADisplay, TheProgressShowsInAWindowThatClosesWhenAllIsSent) {
  auto send = Start(sim_->slavePath(), {"big.bin"});
  ASSERT_TRUE(Eventually([&] { return !WindowsNamed("Sending to the phone").empty() || !send->Running(); }))
      << output();
  EXPECT_NE(WindowsNamed("Sending to the phone"), "") << "no progress window: " << output();
  EXPECT_EQ(send->Wait(), 0) << output();
  EXPECT_EQ(ReadAll(phone_ / "a/Other/big.bin"), data_);
  EXPECT_EQ(WindowsNamed("Sending to the phone"), "");
}

// A locale the machine lacks (no machine has this one): GTK would refuse
// the window's texts, and the run was taken as cancelled.
TEST_F(SendToPhoneOnADisplay, TheWindowOpensInALocaleTheMachineLacks) {
  auto send = Start(sim_->slavePath(), {"big.bin"}, {"LANG", "en_ZZ.UTF-8"});
  ASSERT_TRUE(Eventually([&] { return !WindowsNamed("Sending to the phone").empty() || !send->Running(); }))
      << output();
  EXPECT_NE(WindowsNamed("Sending to the phone"), "") << "no progress window: " << output();
  EXPECT_EQ(send->Wait(), 0) << output();
  EXPECT_EQ(ReadAll(phone_ / "a/Other/big.bin"), data_);
}

TEST_F(SendToPhoneOnADisplay, CancelInTheWindowStopsTheTransfer) {
  auto send = Start(sim_->slavePath(), {"big.bin"}, {"LANGUAGE", "ru"});
  // Once the upload is under way.
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& line : sim_->commandLog())
      if (line.rfind("AT+FSFW", 0) == 0) return true;
    return !send->Running();
  })) << output();
  ASSERT_NE(WindowsNamed("Отправка в телефон"), "") << output();
  ASSERT_TRUE(TypeInto("Отправка в телефон", "Escape")) << output();
  // The error box that tells of it, answered.
  ASSERT_TRUE(Eventually([&] {
    return !WindowsNamed("Не отправлено в телефон").empty() || !send->Running();
  })) << output();
  EXPECT_TRUE(TypeInto("Не отправлено в телефон", "Return"));
  EXPECT_EQ(send->Wait(), 8) << output();
  EXPECT_NE(output().find("zorvik-send: отправка прервана"), std::string::npos) << output();
  EXPECT_FALSE(fs::exists(phone_ / "a/Other/big.bin"));
}

TEST_F(SendToPhoneOnADisplay, AFailureShowsAnErrorBoxWithZorvikClisReason) {
  auto send = Start((work_ / "no-cable").string(), {"big.bin"});
  ASSERT_TRUE(Eventually([&] { return !WindowsNamed("Not sent to the phone").empty() || !send->Running(); }))
      << output();
  EXPECT_TRUE(send->Running()) << "ended without waiting for its error box to be read: " << output();
  EXPECT_EQ(WindowsNamed("Sending to the phone"), "") << "the progress window stayed open";
  EXPECT_TRUE(TypeInto("Not sent to the phone", "Return"));
  EXPECT_EQ(send->Wait(), 3) << output();
  EXPECT_NE(output().find("zorvik-cli: no such port: "), std::string::npos) << output();
}

}  // namespace
