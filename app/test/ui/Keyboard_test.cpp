// SPDX-License-Identifier: GPL-2.0-or-later
// The window with the keyboard alone, on a real X server with a window
// manager: every key goes through the server (xdotool key) to the window
// that has the focus.  Tab reaches every part of the window in order, the
// arrows pick a game in the tree, its keys install it on the simulated
// phone, and Esc stops an install as Отмена does.
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "UiFixture.h"
#include "app/test/core/HttpFixture.h"

namespace ui_test {
namespace {

// Keys pressed and let go, through the X server.
void Key(const std::string& keys) { EXPECT_TRUE(testx::Run({"xdotool", "key", keys})); }

QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QStringLiteral("(none)");
}

class KeyboardTest : public WindowTest {
 protected:
  // The window with the sample catalogue, active, over a phone on a line of
  // `lineBaud` bit/s (0: as fast as the terminal goes); `prepare` changes
  // the program folder before the window opens.
  void OpenWindow(int lineBaud, const std::function<void()>& prepare = {}) {
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    if (prepare) prepare();
    fs::create_directories(phone / "a/java");
    phonesim::Options o;
    o.root = phone;
    o.lineBaud = lineBaud;
    o.dataTimeoutMs = 3000;
    sim = std::make_unique<phonesim::PhoneSim>(o);
    sim->linkAs(pluginDir / "ports/com3");
    Start();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // A key that moves the focus; the name of the control that has it then.
  QString FocusAfter(const std::string& keys) {
    QWidget* before = QApplication::focusWidget();
    Key(keys);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000))
        << keys << " left the focus on " << FocusName().toStdString();
    return FocusName();
  }

  // Tab until the control has the focus; false when a whole round did not
  // come to it.
  bool TabTo(QWidget* control) {
    for (int i = 0; i < 20 && QApplication::focusWidget() != control; ++i) FocusAfter("Tab");
    return QApplication::focusWidget() == control;
  }

  // Picks the node in the tree with the arrows, as a user reading the
  // screen would: down to the next node until its text is the one wanted,
  // right to open it.
  void ArrowTo(const QStringList& path) {
    ASSERT_TRUE(TabTo(form->TreeView1));
    QTreeWidget* tree = form->TreeView1;
    Key("Home");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == tree->topLevelItem(0); }, 5000));
    for (qsizetype level = 0; level < path.size(); ++level) {
      for (int steps = 0; tree->currentItem()->text(0) != path[level]; ++steps) {
        ASSERT_LT(steps, 20) << path[level].toStdString() << " not found";
        QTreeWidgetItem* before = tree->currentItem();
        Key("Down");
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() != before; }, 5000));
      }
      if (level + 1 == path.size()) break;
      QTreeWidgetItem* folder = tree->currentItem();
      Key("Right");
      ASSERT_TRUE(QTest::qWaitFor([&] { return folder->isExpanded(); }, 5000));
      Key("Down");
      ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentItem() == folder->child(0); }, 5000));
    }
  }

  void Connect() {
    Key("ctrl+p");
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->PhoneConnected(); }, 10000)) << sim->logText();
  }
};

// Tab goes round the details, the log, the toolbar, the search and the tree,
// in that order, and comes back.
TEST_F(KeyboardTest, TabGoesRoundEveryPartOfTheWindow) {
  OpenWindow(0);
  ASSERT_EQ(QApplication::focusWidget(), form->TreeView1);
  QStringList round;
  for (int i = 0; i < 20 && (round.isEmpty() || round.last() != QStringLiteral("TreeView1")); ++i)
    round << FocusAfter("Tab");
  EXPECT_EQ(round, (QStringList{"Memo2", "Memo1", "ComboBox", "SpeedButton6", "SpeedButton4", "SpeedButton8",
                                "SpeedButton5", "SpeedButton7", "SearchEdit", "TreeView1"}));
  EXPECT_EQ(FocusAfter("shift+Tab"), QStringLiteral("SearchEdit"));
  // Ctrl+F comes to the search from anywhere.
  ASSERT_TRUE(TabTo(form->ComboBox));
  EXPECT_EQ(FocusAfter("ctrl+f"), QStringLiteral("SearchEdit"));
}

// Connect, pick the game, Tab to its install button and press it: the game
// lands on the phone and is registered, with no mouse.
TEST_F(KeyboardTest, AWholeInstallWithKeysAlone) {
  OpenWindow(0);
  Connect();
  ArrowTo({QStringLiteral("SGH-X100"), QStringLiteral("Аркады"), QStringLiteral("Тетра")});
  ASSERT_TRUE(form->SpeedButton1->isVisible());
  ASSERT_TRUE(TabTo(form->SpeedButton1));
  Key("space");
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return LogTexts().value(0) == QStringLiteral(" Компиляция java прошла успешно."); }, 30000))
      << LogTexts().join('\n').toStdString();
  EXPECT_EQ(ReadBytes(phone / "a/java/tetra_suite.jar"), ReadBytes(program / "Base/games/tetra.jar"));
  EXPECT_TRUE(fs::exists(phone / "a/java/tetra_suite.jad"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
  EXPECT_TRUE(boxes.shown.empty());
}

// F6 starts the install, Esc in the middle of the archive stops it within a
// block, as a click on Отмена does: the phone keeps nothing of the game.
// The focus stays in the search field, whose own Esc must not take the key.
TEST_F(KeyboardTest, EscStopsAnInstallAsTheCancelButtonDoes) {
  OpenWindow(1200, [this] { MakeLargeTetra(2600); });  // six blocks, half a minute
  Connect();
  ArrowTo({QStringLiteral("SGH-X100"), QStringLiteral("Аркады"), QStringLiteral("Тетра")});
  EXPECT_EQ(FocusAfter("ctrl+f"), QStringLiteral("SearchEdit"));
  bool pressed = false;
  long long bytesAtEsc = 0;
  QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(), [&](int value) {
    if (pressed || value <= 0 || value >= 100 || !form->Label6->text().endsWith(QStringLiteral(".jar")))
      return;
    pressed = true;
    bytesAtEsc = sim->bytesReceived();
    QTimer::singleShot(0, form.get(), [] { Key("Escape"); });
  });
  Key("F6");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pressed && !form->Working; }, 60000))
      << LogTexts().join('\n').toStdString();
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(" Отмена передачи..."))) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral(" Закачка игры tetra отменена."))) << log.join('\n').toStdString();
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jar"));
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jad"));
  EXPECT_LT(sim->bytesReceived() - bytesAtEsc, 2 * 512 + 400);
  EXPECT_TRUE(form->CancelButton->isHidden());
  EXPECT_TRUE(form->isVisible());
}

// With the game's files and screenshot on the update server only, F8 and F7
// fetch them as the buttons under the details do.
TEST_F(KeyboardTest, TheDownloadKeysFetchTheShownGameAndItsScreenshot) {
  testhttp::TNginx server;
  ASSERT_TRUE(server.Running()) << server.Error().toStdString();
  const fs::path www = server.Root().toStdString();
  OpenWindow(0, [&] {
    QStringList settings = SettingsLines();
    settings[1] = server.Url();
    WriteText1251(program / "Tellurin.ini", settings);
    for (const char* file : {"Base/games/tetra.jad", "Base/games/tetra.jar", "Base/screen/tetra.gif"}) {
      fs::create_directories((www / file).parent_path());
      fs::rename(program / file, www / file);
    }
  });
  ArrowTo({QStringLiteral("SGH-X100"), QStringLiteral("Аркады"), QStringLiteral("Тетра")});
  ASSERT_TRUE(form->SpeedButton2->isVisible() && form->SpeedButton3->isVisible());
  Key("F8");
  EXPECT_TRUE(QTest::qWaitFor([this] { return form->SpeedButton3->isHidden(); }, 30000));
  EXPECT_EQ(Picture(), QStringLiteral("Base/screen/tetra.gif"));
  Key("F7");
  EXPECT_TRUE(QTest::qWaitFor([this] { return form->SpeedButton2->isHidden(); }, 30000));
  EXPECT_EQ(ReadBytes(program / "Base/games/tetra.jar"), ReadBytes(www / "Base/games/tetra.jar"));
  EXPECT_TRUE(fs::exists(program / "Base/games/tetra.jad"));
  EXPECT_TRUE(boxes.Errors().empty());
}

}  // namespace
}  // namespace ui_test
