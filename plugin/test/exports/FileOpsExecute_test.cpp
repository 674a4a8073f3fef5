// SPDX-License-Identifier: GPL-2.0-or-later
// The pseudo entries through the real zorvik.so: the settings dialog, shown
// for real on a virtual X display and closed by a click, and the Java suite
// registry rebuild of the compile entry and of FsCompileJava.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "plugin/test/exports/FileOpsHost.h"
#include "plugin/test/exports/VirtualDisplay.h"

namespace zorvik_test {
namespace {

const char kCompileEntry[] = "/java/ [Компилировать Java]";
// The registry of one suite "Game_suite.jad": a record of 2-byte big-endian length and text.
const std::string kGameRegistry = std::string("\x00\x05", 2) + "Game_";

using JavaEntry = FileOpsTest;

TEST_F(JavaEntry, OpenEntersTheFolderAndRebuildsTheRegistry) {
  WriteFile(phone / "a/java/Game_suite.jad", "MIDlet-Name: Game\n");
  WriteFile(phone / "a/java/Game_suite.jar", "PK");
  ASSERT_TRUE(Connect());
  const struct {
    const char* path;
    const char* verb;
  } ignored[] = {
      {kCompileEntry, "properties"}, {"/", "open"}, {"/java", "open"}, {"/ [Настройка]", "properties"}};
  for (const auto& c : ignored)
    EXPECT_EQ(host->FsExecuteFile(nullptr, c.path, c.verb), 1) << c.path << " " << c.verb;
  EXPECT_TRUE(sim->commandLog().empty());

  ASSERT_EQ(host->FsExecuteFile(nullptr, "\\java\\ [Компилировать Java]", "open"), 0);
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "AT+FSCD=\"/a/java\"");
  EXPECT_EQ(ReadFile(phone / "a/java/suitesList.utf"), kGameRegistry);
  EXPECT_EQ(ReadFile(phone / "a/java/suitesName.utf"), "Zemby");
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

// The rebuild leaves the phone in the Java folder: the next upload elsewhere
// enters its own folder again.
TEST_F(JavaEntry, CompileBetweenUploadsKeepsTheirFolders) {
  WriteFile(pc / "Game.jad", "MIDlet-Name: Game\n");
  WriteFile(pc / "a.txt", "a");
  ASSERT_TRUE(Connect());
  HostString first("/Other/a.txt");
  ASSERT_EQ(Put(pc / "a.txt", first), FS_FILE_OK);
  HostString jad("/java/Game.jad");
  ASSERT_EQ(Put(pc / "Game.jad", jad), FS_FILE_OK);
  HostString second("/Other/b.txt");
  ASSERT_EQ(Put(pc / "a.txt", second), FS_FILE_OK);

  host->FsCompileJava(0x100 | 1);
  EXPECT_EQ(ReadFile(phone / "a/java/suitesList.utf"), kGameRegistry);
  sim->clearLog();
  HostString third("/Other/c.txt");
  ASSERT_EQ(Put(pc / "a.txt", third), FS_FILE_OK);
  EXPECT_EQ(Commands().front(), "AT+FSCD=\"/a/Other\"");
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    EXPECT_TRUE(fs::exists(phone / "a/Other" / name)) << name;
  EXPECT_FALSE(fs::exists(phone / "a/java/c.txt"));
}

class SettingsEntry : public FileOpsTest {
 protected:
  static void SetUpTestSuite() {
    if (kXkbTripsSanitizer) return;
    display = new VirtualDisplay;
    if (display->name().empty()) return;
    setenv("DISPLAY", display->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char arg0[] = "FileOpsExecute_test";
    static char* argv[] = {arg0, nullptr};
    app = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
    delete display;
    display = nullptr;
  }
  void SetUp() override {
    if (kXkbTripsSanitizer) GTEST_SKIP() << "the X keyboard library trips AddressSanitizer";
    if (!app) GTEST_SKIP() << "Xvfb could not be started";
    FileOpsTest::SetUp();
    setenv("DISPLAY", display->name().c_str(), 1);
  }

  // Runs the export while a timer closes every settings dialog it shows with
  // its Cancel button; the number of dialogs shown.
  int DialogsShownBy(const std::function<void()>& call) {
    int shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal->objectName() != "SettingsForm") return;
      EXPECT_EQ(modal->windowTitle().toStdString(), "Настройки");
      if (auto* cancel = modal->findChild<QPushButton*>("Button2")) {
        ++shown;
        cancel->click();
      }
    });
    closer.start(20);
    call();
    return shown;
  }

  static inline VirtualDisplay* display = nullptr;
  static inline QApplication* app = nullptr;
};

TEST_F(SettingsEntry, PropertiesOfTheRootAndTheSettingsEntryShowTheDialog) {
  const struct {
    const char* path;
    const char* verb;
    int dialogs;
    int32_t result;
  } cases[] = {
      {"/", "properties", 1, 0},
      {"\\ [Настройка]", "open", 1, 0},
      {"/", "open", 0, 1},
      {"/ [Настройка]", "properties", 0, 1},
  };
  for (const auto& c : cases) {
    int32_t result = -1;
    EXPECT_EQ(DialogsShownBy([&] { result = host->FsExecuteFile(nullptr, c.path, c.verb); }), c.dialogs)
        << c.path << " " << c.verb;
    EXPECT_EQ(result, c.result) << c.path << " " << c.verb;
  }
}

}  // namespace
}  // namespace zorvik_test
