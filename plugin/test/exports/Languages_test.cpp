// SPDX-License-Identifier: GPL-2.0-or-later
// The language of the real zorvik.so's texts. The plug-in chooses it once, as
// it starts: its ini's Language key, else the desktop. So every case runs in a
// child process of its own, started on the desktop the case names, as a host
// is: a headless one that gets the boxes on stderr, and a widget application
// whose own texts the plug-in must leave alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <sstream>

#include "plugin/test/exports/VirtualDisplay.h"
#include "plugin/test/exports/ZorvikHost.h"

namespace zorvik_test {
namespace {

struct Desktop {
  const char* name;
  const char* lang;     // LANG of the host
  const char* setting;  // the ini's Language key; nullptr: no such key
  bool english;         // the plug-in's texts are English, else Russian
};

const Desktop kDesktops[] = {
    {"EnglishDesktop", "en_US.UTF-8", nullptr, true},
    {"RussianDesktop", "ru_RU.UTF-8", nullptr, false},
    {"UnshippedDesktopGetsEnglish", "de_DE.UTF-8", nullptr, true},
    {"EmptySettingFollowsTheDesktop", "en_US.UTF-8", "", true},
    {"RussianSettingOverEnglishDesktop", "en_US.UTF-8", "ru", false},
    {"EnglishSettingOverRussianDesktop", "ru_RU.UTF-8", "en", true},
};

void PrintTo(const Desktop& desktop, std::ostream* os) { *os << desktop.name; }

struct ChildOutput {
  int code = -1;
  std::string out, err;
};

// The first line of Text that holds a Cyrillic letter; empty when none does.
std::string CyrillicLine(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find_first_of("\xD0\xD1") != std::string::npos) return line;
  return {};
}

class PluginLanguage : public ::testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    IsolateEnvironment(tmp.path());
    // A port no device answers to: the dialog lists it as missing.
    std::string ini = "[FileManager]\r\nCOMPort=97\r\n";
    if (GetParam().setting) ini += std::string("Language=") + GetParam().setting + "\r\n";
    WriteFile(pluginDir / "Zorvik.ini", ini);
  }

  // Runs host in a child process on the case's desktop; what it printed.
  ChildOutput InChild(const std::function<void()>& host) {
    const fs::path out = tmp / "host.out", err = tmp / "host.err";
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 0;
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(3);
      setenv("LANG", GetParam().lang, 1);
      try {
        host();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "host failed: %s\n", e.what());
        code = 2;
      }
      std::fflush(stdout);
      std::fflush(stderr);
      _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }

  TempDir tmp;
  fs::path pluginDir = tmp / "plugin";
};

TEST_P(PluginLanguage, ConnectErrorBoxAndLogLine) {
  const ChildOutput host = InChild([this] {
    unsetenv("DISPLAY");
    ZorvikHost plugin(pluginDir);
    plugin.Init();
    plugin.FsSetup(0, 0, 97, 115200, "");
    std::printf("connected: %d\n", plugin.FsConnect());
    for (const HostEvents::Log& log : HostEvents::Get().Logs())
      if (log.kind == FS_MSG_DETAILS) std::printf("%s\n", log.text.c_str());
  });
  ASSERT_EQ(host.code, 0) << host.err;
  const bool english = GetParam().english;
  const std::string box =
      english ? "Zorvik: Cannot connect to the phone on COM97\nCOM97 not found: there is no link "
                "ports/com97 ("
              : "Zorvik: Ошибка соединения с телефоном на COM97\nCOM97 не найден: нет ссылки "
                "ports/com97 (";
  EXPECT_EQ(host.err.rfind(box, 0), 0u) << host.err;
  const std::string log = english ? "\nCannot connect to the phone on COM97. COM97 not found: "
                                  : "\nОшибка соединения с телефоном на COM97. COM97 не найден: ";
  EXPECT_NE(host.out.find(log), std::string::npos) << host.out;
  EXPECT_EQ(host.out.rfind("connected: 0\n", 0), 0u) << host.out;
  // No piece of a sentence stays behind in Russian.
  if (english) {
    EXPECT_EQ(CyrillicLine(host.err), "");
    EXPECT_EQ(CyrillicLine(host.out), "");
  }
}

class PluginDialogLanguage : public PluginLanguage {
 protected:
  static void SetUpTestSuite() {
    if (!kXkbTripsSanitizer) display = new VirtualDisplay;
  }
  static void TearDownTestSuite() {
    delete display;
    display = nullptr;
  }
  void SetUp() override {
    if (kXkbTripsSanitizer) GTEST_SKIP() << "the X keyboard library trips AddressSanitizer";
    if (display->name().empty()) GTEST_SKIP() << "Xvfb could not be started";
    PluginLanguage::SetUp();
  }
  static inline VirtualDisplay* display = nullptr;
};

// A file manager's way in: its own widget application, the root's
// properties open the dialog; its texts are read and it is cancelled.
TEST_P(PluginDialogLanguage, SettingsDialogAndTheHostsOwnTexts) {
  const ChildOutput host = InChild([this] {
    setenv("DISPLAY", display->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char arg0[] = "file-manager";
    static char* argv[] = {arg0, nullptr};
    const QApplication app(argc, argv);
    ZorvikHost plugin(pluginDir);
    plugin.Init();
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&reader] {
      QWidget* form = QApplication::activeModalWidget();
      if (!form || form->objectName() != "SettingsForm") return;
      reader.stop();
      std::printf("%s\n", form->windowTitle().toUtf8().constData());
      std::printf("%s\n", form->findChild<QComboBox*>("ComboBox1")->currentText().toUtf8().constData());
      for (const char* name : {"Label1", "Label2", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                               "CheckBox5", "CheckBox6", "CheckBox7", "Button1", "Button2"}) {
        auto* widget = form->findChild<QWidget*>(name);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        auto* label = qobject_cast<QLabel*>(widget);
        std::printf("%s\n", (button  ? button->text()
                             : label ? label->text()
                                     : QString())
                                .toUtf8()
                                .constData());
      }
      form->findChild<QPushButton*>("Button2")->click();
    });
    reader.start(20);
    plugin.FsExecuteFile(nullptr, "/", "properties");
    // The host's own lookups: the plug-in's translator never joined them.
    std::printf("host: %s\n", QCoreApplication::translate("Zorvik", "Настройки").toUtf8().constData());
  });
  ASSERT_EQ(host.code, 0) << host.err;
  const char* expected =
      GetParam().english
          ? "Settings\nCOM97  (no device)\nCOM port:\nSpeed:\nPIMS&&FM mode\nNew working mode\n"
            "Auto bmp -> ani\nAuto ani -> bmp\nAuto mmf -> mel\nAuto mel -> mmf\n"
            "Compile hidden java\nOK\nCancel\nhost: Настройки\n"
          : "Настройки\nCOM97  (нет устройства)\nCOM порт:\nСкорость:\nРежим работы PIMS&&FM\n"
            "Новый режим работы\nАвто bmp -> ani\nАвто ani -> bmp\nАвто mmf -> mel\n"
            "Авто mel -> mmf\nКомпил. скрытую java\nОК\nОтмена\nhost: Настройки\n";
  EXPECT_EQ(host.out, expected);
}

const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Desktops, PluginLanguage, ::testing::ValuesIn(kDesktops), kCaseName);
INSTANTIATE_TEST_SUITE_P(Desktops, PluginDialogLanguage, ::testing::ValuesIn(kDesktops), kCaseName);

}  // namespace
}  // namespace zorvik_test
