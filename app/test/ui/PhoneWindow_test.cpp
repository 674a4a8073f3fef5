// SPDX-License-Identifier: GPL-2.0-or-later
// The window with the real plug-in and the simulated phone: connect, the
// phone's identity in the status bar, the Java folder listing, installing a
// game and the suite registry rebuild, disconnect.
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "UiFixture.h"
#include "ui/CommUnit.h"

namespace ui_test {
namespace {

class EndToEndTest : public WindowTest {
 protected:
  void Prepare(const QString& port = QStringLiteral("COM3"),
               const QString& autoCompile = QStringLiteral("1")) {
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines(port, autoCompile));
  }
  fs::path Java() const { return phone / "a/java"; }
  // An older Тетра for a reinstall: its .jad (version 1.0.1) and a .jar of
  // other bytes; the catalogue's Тетра is made larger to take a while.
  std::pair<std::string, std::string> OldTetra() {
    const std::string jar = ReadBytes(program / "Base/games/chess.jar");
    std::string jad = ReadBytes(program / "Base/games/tetra.jad");
    jad.replace(jad.find("MIDlet-Jar-Size: 582"), 20, "MIDlet-Jar-Size: " + std::to_string(jar.size()));
    jad.replace(jad.find("MIDlet-Version: 1.0.2"), 21, "MIDlet-Version: 1.0.1");
    MakeLargeTetra(2600);
    return {jad, jar};
  }
};

TEST_F(EndToEndTest, ConnectInstallAGameAndDisconnect) {
  Prepare();
  StartPhone("SGH-X100A");
  WriteBytes(Java() / "old_suite.jad", std::string(120, 'j'));
  WriteBytes(Java() / "tetra_suite.jar", "an earlier install");  // replaced, not refused
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  EXPECT_TRUE(form->SpeedButton1->isHidden());

  form->SpeedButton6Click();
  ASSERT_EQ(form->PanelText(0), QStringLiteral("Соединение установлено")) << sim->logText();
  EXPECT_EQ(form->PanelText(1), QStringLiteral("SAMSUNG"));
  EXPECT_EQ(form->PanelText(2), QStringLiteral("SGH-X100A"));
  EXPECT_EQ(form->PanelText(3), QStringLiteral("354000111222333"));
  EXPECT_TRUE(form->PanelText(4).isEmpty());
  EXPECT_FALSE(form->N4->isEnabled());
  EXPECT_TRUE(form->N10->isEnabled());
  EXPECT_FALSE(form->SpeedButton1->isHidden());
  EXPECT_EQ(form->SpeedButton6->accessibleName(), QStringLiteral("Отключиться от телефона"));
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Отключиться от телефона (Ctrl+D)"));
  ASSERT_GE(form->PhoneList->count(), 1);
  bool listed = false;
  for (int i = 0; i < form->PhoneList->count(); ++i)
    listed = listed || form->PhoneList->item(i)->text() == QStringLiteral("old_suite.jad (120 bytes)");
  EXPECT_TRUE(listed);
  // The model is cut to its first 8 characters in the log.
  EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Установлено соединение с телефоном SGH-X100."));

  form->SpeedButton1Click();
  EXPECT_EQ(ReadBytes(Java() / "tetra_suite.jad"), ReadBytes(program / "Base/games/tetra.jad"));
  EXPECT_EQ(ReadBytes(Java() / "tetra_suite.jar"), ReadBytes(program / "Base/games/tetra.jar"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"old_", "tetra_"}));
  EXPECT_EQ(ReadBytes(Java() / "suitesName.utf"), "Zemby");
  EXPECT_EQ(LogTexts().mid(0, 5),
            QStringList({QStringLiteral(" Компиляция java прошла успешно."),
                         QStringLiteral(" Начинается компиляция java."),
                         QStringLiteral(" Файл /java/tetra_suite.jar отправлен в телефон."),
                         QStringLiteral(" Файл /java/tetra_suite.jad отправлен в телефон."),
                         QStringLiteral(" Установлено соединение с телефоном SGH-X100.")}));
  // The descriptor goes first, the archive second.
  const std::string log = sim->logText();
  const size_t jad = log.find("tetra_suite.jad"), jar = log.find("tetra_suite.jar");
  ASSERT_NE(jad, std::string::npos);
  ASSERT_NE(jar, std::string::npos);
  EXPECT_LT(jad, jar);
  EXPECT_FALSE(form->Working);
  EXPECT_TRUE(form->TreeView1->isEnabled());
  EXPECT_EQ(form->ProgressBar1->value(), 0);

  const QString shown = form->ComboBox->currentText();
  form->SpeedButton6Click();
  EXPECT_EQ(form->PanelText(0), QStringLiteral("Соединение не установлено"));
  for (int panel : {1, 2, 3}) EXPECT_TRUE(form->PanelText(panel).isEmpty());
  EXPECT_TRUE(form->SpeedButton1->isHidden());
  EXPECT_TRUE(form->N4->isEnabled());
  EXPECT_FALSE(form->N10->isEnabled());
  EXPECT_EQ(form->SpeedButton6->accessibleName(), QStringLiteral("Соединиться с телефоном"));
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Соединиться с телефоном (Ctrl+P)"));
  EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Соединение с телефоном разорвано."));
  EXPECT_EQ(form->ComboBox->currentText(), shown);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(EndToEndTest, WithAutomaticCompilationOffTheRegistryIsNotTouched) {
  Prepare(QStringLiteral("COM3"), QStringLiteral("0"));
  StartPhone();
  Start();
  // The 0 in the settings must reach the menu item, or the rest would test the wrong mode.
  ASSERT_FALSE(form->Java1->isChecked());
  Select(QStringLiteral("SGH-X100/Головоломки/Шахматы"));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  form->SpeedButton1Click();
  EXPECT_EQ(ReadBytes(Java() / "chess_suite.jar"), ReadBytes(program / "Base/games/chess.jar"));
  EXPECT_FALSE(fs::exists(Java() / "suitesList.utf"));
  // The two newest lines are the copies, so nothing about a compilation follows them.
  EXPECT_EQ(LogTexts().mid(0, 2),
            QStringList({QStringLiteral(" Файл /java/chess_suite.jar отправлен в телефон."),
                         QStringLiteral(" Файл /java/chess_suite.jad отправлен в телефон.")}));
  // The recompile by hand registers it.
  form->SpeedButton5Click();
  EXPECT_EQ(Registry(), std::vector<std::string>({"chess_"}));
}

TEST_F(EndToEndTest, APortNameOutsideCom1ToCom16ConnectsOnPortOne) {
  Prepare(QStringLiteral("ttyS0"));
  StartPhone();
  // Puts the simulated phone behind COM1, where the fallback is expected to look.
  sim->linkAs(pluginDir / "ports/com1");
  Start();
  form->N4Click();
  EXPECT_TRUE(form->PhoneConnected()) << sim->logText();
  // ... and says so.
  EXPECT_TRUE(
      LogTexts().contains(QStringLiteral(" Порт \"ttyS0\" не из COM1 … COM16: соединение через COM1.")));
}

TEST_F(EndToEndTest, AFailedConnectChangesOnlyTheStatusAndTheLog) {
  Prepare();
  Start();  // no phone behind COM3
  form->N4Click();
  EXPECT_EQ(form->PanelText(0), QStringLiteral("Соединение не установлено"));
  // The log says why, as the plug-in found it.
  ASSERT_EQ(LogTexts().size(), 1);
  EXPECT_TRUE(LogTexts()[0].startsWith(
      QStringLiteral(" Не удалось установить соединение с телефоном. Ошибка соединения с телефоном на COM3. "
                     "COM3 не найден: нет ссылки ports/com3 (") +
      Q(pluginDir / "ports/com3") + QStringLiteral(" или ")))
      << LogTexts()[0].toStdString();
  EXPECT_TRUE(form->N4->isEnabled());
  EXPECT_FALSE(form->N10->isEnabled());
  EXPECT_EQ(form->SpeedButton6->accessibleName(), QStringLiteral("Соединиться с телефоном"));
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Соединиться с телефоном (Ctrl+P)"));
}

// A fault in the middle of one of the three transfers of an install: the
// descriptor, the archive and the registry that the rebuild writes.
struct FaultPoint {
  const char* name;
  int stage;  // 0 descriptor, 1 archive, 2 registry
  const char* command;
  long afterBytes;
};
// The faults fall inside the data: 291 is half of the 582-byte archive, and 4 is half of the
// 8-byte registry, two length bytes plus "tetra_". If the sample changes size, these offsets need
// another look.
const FaultPoint kFaultPoints[] = {
    {"Descriptor", 0, "AT+FSFW=-1,\"tetra_suite.jad\"", 130},
    {"Archive", 1, "AT+FSFW=-1,\"tetra_suite.jar\"", 291},
    {"Registry", 2, "AT+FSFW=-1,\"suitesList.utf\"", 4},
};
const phonesim::FaultKind kFaultKinds[] = {phonesim::FaultKind::HangUp, phonesim::FaultKind::Error,
                                           phonesim::FaultKind::Silent};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultPoint. Without it a failing case would print the struct as raw bytes.
void PrintTo(const FaultPoint& point, std::ostream* os) { *os << point.name; }

using FaultCase = std::tuple<FaultPoint, phonesim::FaultKind>;

class InstallFaultTest : public EndToEndTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(InstallFaultTest, TheLogTellsWhatReachedThePhone) {
  const auto& [point, kind] = GetParam();
  const bool hangUp = kind == phonesim::FaultKind::HangUp;
  Prepare();
  StartPhone();
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected()) << sim->logText();
  sim->addFault({kind, point.command, point.afterBytes});
  form->SpeedButton1Click();

  const QStringList log = LogTexts();
  const QString jadSent = QStringLiteral(" Файл /java/tetra_suite.jad отправлен в телефон.");
  const QString jarSent = QStringLiteral(" Файл /java/tetra_suite.jar отправлен в телефон.");
  EXPECT_EQ(log.contains(jadSent), point.stage > 0) << log.join('\n').toStdString();
  EXPECT_EQ(log.contains(jarSent), point.stage > 1) << log.join('\n').toStdString();
  const QString cause =
      hangUp ? QStringLiteral("связь с телефоном потеряна") : QStringLiteral("телефон не принял файл");
  const QString failure =
      point.stage == 0 ? QStringLiteral("Файл /java/tetra_suite.jad не отправлен в телефон: ") + cause + "."
      : point.stage == 1 ? QStringLiteral("Файл /java/tetra_suite.jar не отправлен в телефон: ") + cause + "."
                         : QStringLiteral("Компиляция java не выполнена: ") + cause +
                               (hangUp ? "" : " suitesList.utf") + ".";
  // After a lost phone the files of the new game that reached it are to go
  // at the next connect: said after the failure.
  const QString toErase = QStringLiteral(" будет удалён из телефона при следующем соединении.");
  qsizetype newest = 0;
  while (hangUp && log.value(newest).endsWith(toErase)) ++newest;
  EXPECT_EQ(log.value(newest), QStringLiteral(" ") + failure) << log.join('\n').toStdString();
  if (hangUp && point.stage == 1) {
    EXPECT_TRUE(log.contains(QStringLiteral(" Файл /java/tetra_suite.jad") + toErase))
        << log.join('\n').toStdString();
  }
  EXPECT_FALSE(log.contains(QStringLiteral(" Компиляция java прошла успешно.")));
  EXPECT_EQ(boxes.Errors(), std::vector<QString>({failure}));

  // Nothing after the failed copy: no archive after the descriptor, no rebuild.
  const std::string phoneLog = sim->logText();
  if (point.stage == 0) {
    EXPECT_EQ(phoneLog.find("tetra_suite.jar"), std::string::npos);
  }
  if (point.stage < 2) {
    EXPECT_EQ(phoneLog.find("suitesList.utf"), std::string::npos);
    EXPECT_FALSE(log.contains(QStringLiteral(" Начинается компиляция java.")));
  }
  EXPECT_TRUE(Registry().empty());
  // A descriptor left without its archive would be registered by the next
  // rebuild; with the phone still there it is taken off again.
  if (point.stage == 1 && !hangUp) {
    EXPECT_FALSE(fs::exists(Java() / "tetra_suite.jad"));
  }
  EXPECT_FALSE(form->Working);
  EXPECT_TRUE(form->TreeView1->isEnabled());
  EXPECT_TRUE(form->CancelButton->isHidden());

  // A hang-up (the phone restarted: the line drops, a new one is up at
  // once) is told as the line lost; the next install offers to connect and,
  // once connected again through the same port setting (its link now leads
  // to the phone's new device), puts the game on the phone and registers it.
  EXPECT_EQ(form->PhoneConnected(), !hangUp);
  if (!hangUp) return;
  EXPECT_TRUE(log.contains(QStringLiteral(" Связь с телефоном потеряна.")));
  for (int panel : {1, 2, 3}) EXPECT_TRUE(form->PanelText(panel).isEmpty());
  EXPECT_TRUE(form->SpeedButton1->isHidden());
  EXPECT_TRUE(form->N4->isEnabled());
  // Declined, it sends nothing and says why; accepted, it connects first.
  boxes.shown.clear();
  boxes.answers.push_back(TMsgAnswer::No);
  const size_t commands = sim->commandLog().size();
  form->SpeedButton1Click();
  EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Телефон должен быть подключен для закачки игры."));
  EXPECT_EQ(LogTexts().count(jadSent), log.count(jadSent));
  EXPECT_EQ(sim->commandLog().size(), commands);
  form->SpeedButton1Click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].first, TMsgKind::Question);
  EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Компиляция java прошла успешно.")) << sim->logText();
  EXPECT_EQ(ReadBytes(Java() / "tetra_suite.jar"), ReadBytes(program / "Base/games/tetra.jar"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
}

// The names are picked by the numeric value of the fault kind, so their order must follow
// phonesim::FaultKind. An example is ArchiveHangUp. Noise keeps its place in the list although no
// case here uses it.
std::string FaultCaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  static const char* kinds[] = {"Silent", "Error", "HangUp", "Noise"};
  return std::string(std::get<0>(info.param).name) + kinds[static_cast<int>(std::get<1>(info.param))];
}

// Three points times three kinds give nine tests.
INSTANTIATE_TEST_SUITE_P(EveryCopyAndTheRebuild, InstallFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFaultPoints),
                                            ::testing::ValuesIn(kFaultKinds)),
                         FaultCaseName);

TEST_F(EndToEndTest, SelectedGamesAreInstalledWithOneRebuild) {
  Prepare();
  StartPhone();
  Start();
  Select(QStringLiteral("SGH-X100/Головоломки/Шахматы"));
  QTreeWidgetItem* chess = form->TreeView1->currentItem();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  chess->setSelected(true);  // as a Ctrl+click adds it
  ASSERT_EQ(form->TreeView1->selectedItems().size(), 2);
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  form->SpeedButton1Click();
  for (const char* file : {"chess_suite.jad", "chess_suite.jar", "tetra_suite.jad", "tetra_suite.jar"}) {
    EXPECT_TRUE(fs::exists(Java() / file)) << file;
    EXPECT_TRUE(
        LogTexts().contains(QStringLiteral(" Файл /java/") + file + QStringLiteral(" отправлен в телефон.")));
  }
  std::vector<std::string> registry = Registry();
  std::sort(registry.begin(), registry.end());
  EXPECT_EQ(registry, std::vector<std::string>({"chess_", "tetra_"}));
  EXPECT_EQ(LogTexts().count(QStringLiteral(" Начинается компиляция java.")), 1);
  const std::vector<std::string> commands = sim->commandLog();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) {
                            return c.find("suitesList.utf") != std::string::npos &&
                                   c.rfind("AT+FSFW", 0) == 0;
                          }),
            1);
  EXPECT_EQ(LogTexts().mid(0, 2), QStringList({QStringLiteral(" Закачано игр: 2 из 2."),
                                               QStringLiteral(" Компиляция java прошла успешно.")}));
}

// With several games chosen the install is offered also when the one shown
// was never downloaded: the install asks about it.
TEST_F(EndToEndTest, SeveralGamesChosenOfferTheInstallWhateverTheShownOne) {
  Prepare();
  StartPhone();
  Start();
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  QTreeWidgetItem* tetra = form->TreeView1->currentItem();
  EXPECT_FALSE(form->SpeedButton1->isHidden());
  Select(QStringLiteral("SGH-X100/Аркады/Гонки"));
  EXPECT_TRUE(form->SpeedButton1->isHidden()) << "a game not downloaded, alone";
  tetra->setSelected(true);  // as a Ctrl+click adds it
  ASSERT_EQ(form->TreeView1->selectedItems().size(), 2);
  EXPECT_FALSE(form->SpeedButton1->isHidden());
  tetra->setSelected(false);
  EXPECT_TRUE(form->SpeedButton1->isHidden());
}

// Four games chosen: one never downloaded, one whose descriptor does not
// match its archive, one the phone refuses.  Nothing is sent before the one
// question naming the first two and why; skipped, the others still go, one
// rebuild registers what arrived, and the log ends with the count.
TEST_F(EndToEndTest, SeveralGamesGoOnPastTheOnesThatCannotBeInstalled) {
  Prepare();
  const fs::path snakeJad = program / "Base/games/snake3d.jad";
  std::string snake = ReadBytes(snakeJad);
  snake.replace(snake.find("MIDlet-Jar-Size: "), 17, "MIDlet-Jar-Size: 9");
  WriteBytes(snakeJad, snake);
  StartPhone();
  Start();
  std::vector<QTreeWidgetItem*> chosen;
  for (const char* path : {"SGH-X100/Головоломки/Шахматы", "SGH-X100/Аркады/Гонки",
                           "SGH-X100/Аркады/Змейка 3D", "SGH-X100/Аркады/Тетра"}) {
    Select(QString::fromUtf8(path));
    chosen.push_back(form->TreeView1->currentItem());
  }
  for (QTreeWidgetItem* item : chosen) item->setSelected(true);
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  sim->addFault({phonesim::FaultKind::Error, "AT+FSFW=-1,\"chess_suite.jad\"", 100});
  const size_t commands = sim->commandLog().size();
  std::vector<std::pair<TMsgKind, QString>> questions;
  size_t commandsAtQuestion = 0;
  SetMessageHandler([&](TMsgKind kind, const QString& text) {
    if (kind == TMsgKind::Error) return TMsgAnswer::Ok;
    questions.emplace_back(kind, text);
    commandsAtQuestion = sim->commandLog().size();
    return TMsgAnswer::No;  // only the games without a problem
  });
  form->SpeedButton1Click();
  EXPECT_EQ(commandsAtQuestion, commands);
  const QString snakeProblem = QStringLiteral("размер .jar — 584 байт, а в .jad указано 9584");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].first, TMsgKind::ThreeWayQuestion);
  EXPECT_EQ(
      questions[0].second,
      QStringLiteral("Не скачаны с сервера:\n— Гонки.\n\nМогут не заработать на телефоне:\n— Змейка 3D: ") +
          snakeProblem +
          QStringLiteral(".\n\nДа — сначала скачать недостающие и закачать все, Нет — закачать только "
                         "игры без замечаний, Отмена — ничего не закачивать."));
  EXPECT_FALSE(fs::exists(Java() / "chess_suite.jad"));
  EXPECT_FALSE(fs::exists(Java() / "snake3d_suite.jad"));
  EXPECT_EQ(ReadBytes(Java() / "tetra_suite.jar"), ReadBytes(program / "Base/games/tetra.jar"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
  const QStringList log = LogTexts();
  EXPECT_EQ(log.count(QStringLiteral(" Начинается компиляция java.")), 1);
  EXPECT_EQ(log.value(0),
            QStringLiteral(" Закачано игр: 1 из 4. Не закачаны: Гонки (не скачана с сервера); Змейка 3D "
                           "(не прошла проверку: ") +
                snakeProblem +
                QStringLiteral("); Шахматы (Файл /java/chess_suite.jad не отправлен в телефон: телефон не "
                               "принял файл.)."))
      << log.join('\n').toStdString();
}

// What the user does while the archive is on its way, and what must follow.
struct MidTransferCase {
  const char* what;
  // Takes the window as an argument because each case starts a new one.
  std::function<void(TMainForm&, ScriptedBoxes&)> act;
  // Expects the transfer to stop and both files to be gone; when false, the install must finish as
  // if nothing had happened.
  bool cancelled;
  bool closed;
};

TEST_F(EndToEndTest, CommandsInTheMiddleOfATransfer) {
  const MidTransferCase cases[] = {
      {"Cancel", [](TMainForm& f, ScriptedBoxes&) { f.CancelButton->click(); }, true, false},
      {"close, answered yes",
       [](TMainForm& f, ScriptedBoxes& b) {
         b.answers.push_back(TMsgAnswer::Yes);
         f.close();
       },
       true, true},
      {"close, answered no",
       [](TMainForm& f, ScriptedBoxes& b) {
         b.answers.push_back(TMsgAnswer::No);
         f.close();
       },
       false, false},
      {"disconnect", [](TMainForm& f, ScriptedBoxes&) { f.SpeedButton6Click(); }, false, false},
      {"settings", [](TMainForm& f, ScriptedBoxes&) { f.N8Click(); }, false, false},
  };
  Prepare();
  MakeLargeTetra(2600);  // six blocks: a report comes while the rest is to go
  StartPhone();
  for (const MidTransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Java());
    fs::create_directories(Java());
    Start();
    form->show();
    Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
    form->N4Click();
    ASSERT_TRUE(form->PhoneConnected()) << sim->logText();
    bool acted = false;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(), [&](int value) {
      if (acted || value <= 0 || value >= 100 || !form->Label6->text().endsWith(".jar")) return;
      acted = true;
      EXPECT_FALSE(form->CancelButton->isHidden());
      c.act(*form, boxes);
    });
    form->SpeedButton1Click();
    ASSERT_TRUE(acted);
    QCoreApplication::processEvents();

    const QStringList log = LogTexts();
    EXPECT_EQ(log.contains(QStringLiteral(" Закачка игры tetra отменена.")), c.cancelled)
        << log.join('\n').toStdString();
    EXPECT_EQ(log.contains(QStringLiteral(" Файл /java/tetra_suite.jar отправлен в телефон.")), !c.cancelled);
    // A cancelled game leaves neither of its files and is not registered.
    EXPECT_EQ(fs::exists(Java() / "tetra_suite.jar"), !c.cancelled);
    EXPECT_EQ(fs::exists(Java() / "tetra_suite.jad"), !c.cancelled);
    EXPECT_EQ(Registry(), c.cancelled ? std::vector<std::string>() : std::vector<std::string>({"tetra_"}));
    EXPECT_TRUE(boxes.Errors().empty());
    EXPECT_FALSE(form->Working);
    EXPECT_TRUE(form->CancelButton->isHidden());
    // The window goes only once the transfer is over, and only when asked.
    EXPECT_EQ(form->isVisible(), !c.closed);
    EXPECT_TRUE(form->PhoneConnected());
    EXPECT_FALSE(form->CommPortForm->isVisible());
    boxes.shown.clear();
    form.reset();
  }
}

// A game already installed and registered, reinstalled, the archive cut
// short by Отмена, by closing the window or by the phone's ERROR: the phone
// keeps the old game whole (both files as they were, no work files) and
// registered.
TEST_F(EndToEndTest, AReinstallCutShortKeepsTheOldGame) {
  struct Case {
    const char* what;
    std::function<void(TMainForm&, ScriptedBoxes&)> act;  // on the archive's first report
    bool phoneRefuses;
  };
  const Case cases[] = {
      {"Cancel", [](TMainForm& f, ScriptedBoxes&) { f.CancelButton->click(); }, false},
      {"close, answered yes",
       [](TMainForm& f, ScriptedBoxes& b) {
         b.answers.push_back(TMsgAnswer::Yes);
         f.close();
       },
       false},
      {"phone's ERROR", {}, true},
  };
  Prepare();
  StartPhone();
  const auto [oldJad, oldJar] = OldTetra();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Java());
    WriteBytes(Java() / "tetra_suite.jad", oldJad);
    WriteBytes(Java() / "tetra_suite.jar", oldJar);
    Start();
    form->show();
    Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
    form->N4Click();
    ASSERT_TRUE(form->PhoneConnected()) << sim->logText();
    form->SpeedButton5Click();
    ASSERT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
    const std::string registry = ReadBytes(Java() / "suitesList.utf");
    std::set<std::string> before;
    for (const auto& entry : fs::directory_iterator(Java())) before.insert(entry.path().filename().string());

    bool acted = false;
    if (c.phoneRefuses) {
      // Past the descriptor's bytes, into the archive's upload.
      sim->addFault({phonesim::FaultKind::Error, "AT+FSFW=-1,\"", 1000, 3});
      acted = true;
    }
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(), [&](int value) {
      if (acted || value <= 0 || value >= 100 || !form->Label6->text().endsWith(".jar")) return;
      acted = true;
      c.act(*form, boxes);
    });
    form->SpeedButton1Click();
    ASSERT_TRUE(acted);
    QCoreApplication::processEvents();
    sim->clearFaults();

    const QStringList log = LogTexts();
    EXPECT_FALSE(log.contains(QStringLiteral(" Файл /java/tetra_suite.jar отправлен в телефон.")));
    EXPECT_TRUE(log.contains(QStringLiteral(" В телефоне осталась прежняя версия игры tetra.")))
        << log.join('\n').toStdString();
    EXPECT_TRUE(ReadBytes(Java() / "tetra_suite.jad") == oldJad);
    EXPECT_TRUE(ReadBytes(Java() / "tetra_suite.jar") == oldJar);
    EXPECT_TRUE(ReadBytes(Java() / "suitesList.utf") == registry);
    std::set<std::string> after;
    for (const auto& entry : fs::directory_iterator(Java())) after.insert(entry.path().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(boxes.Errors().size(), c.phoneRefuses ? 1u : 0u);
    EXPECT_FALSE(form->Working);
    boxes.shown.clear();
    form.reset();
  }
}

// The same reinstall with the cable pulled in the middle of the archive: the
// old descriptor, replaced already, goes back at the next connect, so the
// old game is whole and registered again.
TEST_F(EndToEndTest, AReinstallCutByAnUnpluggedPhoneIsPutBackAtTheNextConnect) {
  Prepare();
  StartPhone();
  const auto [oldJad, oldJar] = OldTetra();
  WriteBytes(Java() / "tetra_suite.jad", oldJad);
  WriteBytes(Java() / "tetra_suite.jar", oldJar);
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected()) << sim->logText();
  form->SpeedButton5Click();
  const std::string registry = ReadBytes(Java() / "suitesList.utf");
  ASSERT_EQ(Registry(), std::vector<std::string>({"tetra_"}));

  sim->addFault({phonesim::FaultKind::Unplug, "AT+FSFW=-1,\"", 1000, 3});
  form->SpeedButton1Click();
  sim->clearFaults();
  ASSERT_FALSE(form->PhoneConnected());
  EXPECT_TRUE(LogTexts().contains(
      QStringLiteral(" Телефон отсоединён от компьютера: проверьте кабель и соединитесь снова.")));
  EXPECT_TRUE(LogTexts().contains(
      QStringLiteral(" Прежний файл /java/tetra_suite.jad вернётся в телефон при следующем соединении.")))
      << LogTexts().join('\n').toStdString();

  ASSERT_TRUE(QTest::qWaitFor([this] { return sim->pluggedIn(); }, 10000));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected()) << sim->logText();
  EXPECT_EQ(LogTexts().value(0),
            QStringLiteral(" В телефон возвращён прежний файл /java/tetra_suite.jad игры tetra."))
      << LogTexts().join('\n').toStdString();
  EXPECT_TRUE(ReadBytes(Java() / "tetra_suite.jad") == oldJad);
  EXPECT_TRUE(ReadBytes(Java() / "tetra_suite.jar") == oldJar);
  EXPECT_TRUE(ReadBytes(Java() / "suitesList.utf") == registry);
  EXPECT_FALSE(form->Working);
  // Once put back, not again.
  form->N10Click();
  const size_t commands = sim->commandLog().size();
  form->N4Click();
  for (size_t i = commands; i < sim->commandLog().size(); ++i)
    EXPECT_NE(sim->commandLog()[i].rfind("AT+FSFW", 0), 0u) << sim->commandLog()[i];
}

// The cable pulled in the middle of an upload and plugged back two seconds
// later (the device gone: EIO and a hang-up): the window says the phone was
// unplugged, a connect while it is out fails and says why, and once it is
// back the same port setting finds it and the install goes through.
TEST_F(EndToEndTest, AnUnpluggedPhoneIsToldSoAndFoundAgainWhenBack) {
  Prepare();
  MakeLargeTetra(2600);
  fs::create_directories(phone / "a/java");
  phonesim::Options o;
  o.root = phone;
  o.unplugMs = 2000;
  sim = std::make_unique<phonesim::PhoneSim>(o);
  sim->linkAs(pluginDir / "ports/com3");
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected()) << sim->logText();
  sim->addFault({phonesim::FaultKind::Unplug, "AT+FSFW=-1,\"tetra_suite.jar\"", 1000});
  form->SpeedButton1Click();
  sim->clearFaults();
  ASSERT_FALSE(sim->pluggedIn());
  EXPECT_FALSE(form->PhoneConnected());
  EXPECT_EQ(boxes.Errors(),
            std::vector<QString>({QStringLiteral(
                "Файл /java/tetra_suite.jar не отправлен в телефон: телефон отсоединён от компьютера.")}));
  EXPECT_TRUE(LogTexts().contains(
      QStringLiteral(" Телефон отсоединён от компьютера: проверьте кабель и соединитесь снова.")))
      << LogTexts().join('\n').toStdString();

  form->N4Click();
  EXPECT_FALSE(form->PhoneConnected());
  EXPECT_TRUE(
      LogTexts().value(0).startsWith(QStringLiteral(" Не удалось установить соединение с телефоном. ")))
      << LogTexts().value(0).toStdString();

  // The descriptor of the new game, whole on the phone, would be registered
  // without its archive: it goes at the next connect.
  EXPECT_TRUE(LogTexts().contains(
      QStringLiteral(" Файл /java/tetra_suite.jad будет удалён из телефона при следующем соединении.")))
      << LogTexts().join('\n').toStdString();

  ASSERT_TRUE(QTest::qWaitFor([this] { return sim->pluggedIn(); }, 10000));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected()) << LogTexts().join('\n').toStdString();
  EXPECT_EQ(LogTexts().value(0),
            QStringLiteral(" Из телефона удалён файл /java/tetra_suite.jad незакачанной игры tetra."))
      << LogTexts().join('\n').toStdString();
  EXPECT_FALSE(fs::exists(Java() / "tetra_suite.jad"));
  form->SpeedButton1Click();
  EXPECT_EQ(ReadBytes(Java() / "tetra_suite.jar"), ReadBytes(program / "Base/games/tetra.jar"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
  EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Компиляция java прошла успешно."));
}

}  // namespace
}  // namespace ui_test
