// SPDX-License-Identifier: GPL-2.0-or-later
// The window on a real X server with a window manager, driven by input events
// sent through the server (xdotool), against the simulated phone on a slow
// line: Отмена and closing the window reach the window in the middle of an
// upload, the window stays painted, and a question left open does not stall
// the line.
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "UiFixture.h"

namespace ui_test {
namespace {

using Clock = std::chrono::steady_clock;

// A mouse click in the middle of a widget, through the X server.
void Click(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  EXPECT_TRUE(testx::Run(
      {"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}));
}

// The window manager's close of the active window (its Alt+F4).
void CloseActiveWindow() { EXPECT_TRUE(testx::Run({"xdotool", "key", "alt+F4"})); }

QMessageBox* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

class RealClicksTest : public WindowTest {
 protected:
  static constexpr long kJarBytes = 2600;  // six blocks of the upload

  void SetUp() override {
    WindowTest::SetUp();
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    // Half a minute at 1200 bit/s.
    MakeLargeTetra(kJarBytes);
    fs::create_directories(phone / "a/java");
    phonesim::Options o;
    o.root = phone;
    o.lineBaud = 1200;
    o.dataTimeoutMs = 3000;  // shorter than the questions below stay open
    sim = std::make_unique<phonesim::PhoneSim>(o);
    sim->linkAs(pluginDir / "ports/com3");
    Start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
    form->N4Click();
    ASSERT_TRUE(form->PhoneConnected()) << sim->logText();
    // From here on the boxes are real windows, answered by clicks.
    SetMessageHandler({});
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      if (lastTick != Clock::time_point()) longestGap = std::max(longestGap, now - lastTick);
      lastTick = now;
    });
  }

  // Runs the install; `act` once, on the first progress report of the file
  // whose name ends in `file`.
  void InstallActingOnTheArchive(const std::function<void()>& act,
                                 const QString& file = QStringLiteral(".jar")) {
    bool acted = false;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(), [&](int value) {
      if (acted || value <= 0 || value >= 100 || !form->Label6->text().endsWith(file)) return;
      acted = true;
      bytesAtAct = sim->bytesReceived();
      QTimer::singleShot(0, form.get(), act);
    });
    ticker.start();
    form->SpeedButton1Click();
    ticker.stop();
    ASSERT_TRUE(acted);
    QTest::qWait(200);
  }

  // Clicks the box's button once it has been open for `openFor`; the
  // archive's progress meanwhile is in progressWhileOpen.
  void AnswerWhenOpenFor(std::chrono::milliseconds openFor, QMessageBox::StandardButton answer) {
    QTimer* poll = new QTimer(form.get());
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, [this, poll, openFor, answer] {
      QMessageBox* box = OpenBox();
      if (!box) return;
      if (boxSeen == Clock::time_point()) {
        boxSeen = Clock::now();
        progressAtBox = form->ProgressBar1->value();
        boxButtons = static_cast<int>(box->buttons().size());
      }
      if (Clock::now() - boxSeen < openFor) return;
      poll->stop();
      progressWhileOpen = form->ProgressBar1->value() - progressAtBox;
      Click(box->button(answer));
    });
    poll->start();
  }

  QTimer ticker;
  Clock::time_point lastTick;
  Clock::duration longestGap{};
  long long bytesAtAct = 0;
  Clock::time_point boxSeen;
  int progressAtBox = 0, progressWhileOpen = 0, boxButtons = 0;
};

TEST_F(RealClicksTest, ACancelClickStopsTheUploadWithinABlock) {
  InstallActingOnTheArchive([this] { Click(form->CancelButton); });
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(" Закачка игры tetra отменена."))) << log.join('\n').toStdString();
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jar"));
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jad"));
  // The block in flight and the next one at most, then the removal of the
  // cut files: never the rest of the archive.
  EXPECT_LT(sim->bytesReceived() - bytesAtAct, 2 * 512 + 400);
  // One block takes over 4 s on this line: the window was served throughout.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count(), 1000);
  EXPECT_FALSE(form->Working);
  EXPECT_TRUE(form->CancelButton->isHidden());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(RealClicksTest, AClosedWindowsQuestionLeftOpenLetsTheUploadGoOn) {
  AnswerWhenOpenFor(std::chrono::milliseconds(5000), QMessageBox::No);
  InstallActingOnTheArchive([] { CloseActiveWindow(); });
  EXPECT_EQ(boxButtons, 2);  // Да and Нет
  EXPECT_GT(progressWhileOpen, 0);
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(" Файл /java/tetra_suite.jar отправлен в телефон.")))
      << log.join('\n').toStdString();
  EXPECT_EQ(log.value(0), QStringLiteral(" Компиляция java прошла успешно.")) << log.join('\n').toStdString();
  EXPECT_EQ(ReadBytes(phone / "a/java/tetra_suite.jar"), ReadBytes(program / "Base/games/tetra.jar"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
  EXPECT_TRUE(form->isVisible());
}

TEST_F(RealClicksTest, AClosedWindowAnsweredYesStopsTheUploadAndCloses) {
  AnswerWhenOpenFor(std::chrono::milliseconds(300), QMessageBox::Yes);
  InstallActingOnTheArchive([] { CloseActiveWindow(); });
  EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 5000));
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(" Закачка игры tetra отменена."))) << log.join('\n').toStdString();
  for (const QString& line : log)
    EXPECT_FALSE(line.contains(QStringLiteral("не принял"))) << line.toStdString();
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jar"));
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jad"));
  EXPECT_FALSE(form->isVisible());
}

// A game installed before, reinstalled and cut by a click on Отмена in its
// archive: the phone keeps the old game, both files as they were, no work
// files, still registered.
TEST_F(RealClicksTest, ACancelClickInAReinstallKeepsTheOldGame) {
  const fs::path java = phone / "a/java";
  const std::string oldJar = ReadBytes(program / "Base/games/chess.jar");
  std::string oldJad = ReadBytes(program / "Base/games/tetra.jad");
  const size_t at = oldJad.find("MIDlet-Jar-Size: ");
  oldJad.replace(at, oldJad.find('\r', at) - at, "MIDlet-Jar-Size: " + std::to_string(oldJar.size()));
  WriteBytes(java / "tetra_suite.jad", oldJad);
  WriteBytes(java / "tetra_suite.jar", oldJar);
  // Connected again, so that the plug-in lists the files put there behind it.
  form->N10Click();
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  form->SpeedButton5Click();
  ASSERT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
  const std::string registry = ReadBytes(java / "suitesList.utf");
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(java)) before.insert(entry.path().filename().string());

  InstallActingOnTheArchive([this] { Click(form->CancelButton); });
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(" В телефоне осталась прежняя версия игры tetra.")))
      << log.join('\n').toStdString();
  EXPECT_TRUE(ReadBytes(java / "tetra_suite.jad") == oldJad);
  EXPECT_TRUE(ReadBytes(java / "tetra_suite.jar") == oldJar);
  EXPECT_TRUE(ReadBytes(java / "suitesList.utf") == registry);
  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(java)) after.insert(entry.path().filename().string());
  EXPECT_EQ(after, before);
}

// Two games chosen, Отмена clicked during the second one's archive: the
// first stays installed and is registered, the second leaves nothing.
TEST_F(RealClicksTest, ACancelClickDuringTheSecondGameKeepsTheFirst) {
  QTreeWidgetItem* tetra = form->TreeView1->currentItem();
  Select(QStringLiteral("SGH-X100/Головоломки/Шахматы"));
  tetra->setSelected(true);
  ASSERT_EQ(form->TreeView1->selectedItems().size(), 2);
  InstallActingOnTheArchive([this] { Click(form->CancelButton); }, QStringLiteral("tetra_suite.jar"));
  const QStringList log = LogTexts();
  EXPECT_TRUE(log.contains(QStringLiteral(" Закачка игры tetra отменена."))) << log.join('\n').toStdString();
  EXPECT_EQ(log.value(0), QStringLiteral(" Закачано игр: 1 из 2. Не закачаны: Тетра (отменена)."))
      << log.join('\n').toStdString();
  EXPECT_EQ(ReadBytes(phone / "a/java/chess_suite.jar"), ReadBytes(program / "Base/games/chess.jar"));
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jar"));
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jad"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"chess_"}));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count(), 1000);
}

// Closing the window during the registry rebuild: the question comes while
// the rebuild goes on, and Да closes the window once the registry is whole
// (a rebuild cut short would leave the phone without one).
TEST_F(RealClicksTest, AClosedWindowDuringTheRebuildClosesOnceTheRegistryIsWhole) {
  for (const char* ext : {".jad", ".jar"})
    fs::copy_file(program / (std::string("Base/games/tetra") + ext),
                  phone / (std::string("a/java/tetra_suite") + ext));
  // Connected again, so that the plug-in lists the files put there behind it.
  form->N10Click();
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  AnswerWhenOpenFor(std::chrono::milliseconds(300), QMessageBox::Yes);
  QTimer::singleShot(1000, form.get(), [] { CloseActiveWindow(); });
  ticker.start();
  form->SpeedButton5Click();
  ticker.stop();
  EXPECT_NE(boxSeen, Clock::time_point());  // asked while the rebuild ran
  EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 5000));
  const QStringList log = LogTexts();
  EXPECT_EQ(log.value(0), QStringLiteral(" Компиляция java прошла успешно.")) << log.join('\n').toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral(" Отмена передачи..."))) << log.join('\n').toStdString();
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count(), 1000);
}

// A box the plug-in raises while the phone work runs on its own thread
// reaches the screen, and the work does not wait for it to be answered.
TEST_F(RealClicksTest, APlugInBoxRaisedDuringTheWorkIsShownAndWaitsForNobody) {
  sim->addFault({phonesim::FaultKind::Noise, "AT+FSFW", 0});
  QString shown;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QMessageBox* box = OpenBox(); box && shown.isEmpty()) shown = box->text();
  });
  poll.start();
  form->SpeedButton1Click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
  poll.stop();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Неопознанный ответ телефона"))) << shown.toStdString();
  EXPECT_FALSE(form->Working);
}

}  // namespace
}  // namespace ui_test
