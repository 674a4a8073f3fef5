// The window with the real plug-in and the simulated phone: connect, the
// phone's identity in the status bar, the Java folder listing, installing a
// game and the suite registry rebuild, disconnect.
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

#include "UiFixture.h"

namespace ui_test {
namespace {

class EndToEndTest : public WindowTest {
 protected:
  void Prepare(const QString& port = QStringLiteral("COM3"), const QString& autoCompile = QStringLiteral("1")) {
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines(port, autoCompile));
  }
  fs::path Java() const { return phone / "a/java"; }
  // The registry's records: 2-byte big-endian length, then the text.
  std::vector<std::string> Registry() const {
    const std::string bytes = ReadBytes(Java() / "suitesList.utf");
    std::vector<std::string> out;
    for (size_t i = 0; i + 2 <= bytes.size();) {
      const size_t n = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
      out.push_back(bytes.substr(i + 2, n));
      i += 2 + n;
    }
    return out;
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
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Отключиться от телефона"));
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
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Соединиться с телефоном"));
  EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Соединение с телефоном разорвано."));
  EXPECT_EQ(form->ComboBox->currentText(), shown);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(EndToEndTest, WithAutomaticCompilationOffTheRegistryIsNotTouched) {
  Prepare(QStringLiteral("COM3"), QStringLiteral("0"));
  StartPhone();
  Start();
  ASSERT_FALSE(form->Java1->isChecked());
  Select(QStringLiteral("SGH-X100/Головоломки/Шахматы"));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  form->SpeedButton1Click();
  EXPECT_EQ(ReadBytes(Java() / "chess_suite.jar"), ReadBytes(program / "Base/games/chess.jar"));
  EXPECT_FALSE(fs::exists(Java() / "suitesList.utf"));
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
  sim->linkAs(pluginDir / "ports/com1");
  Start();
  form->N4Click();
  EXPECT_TRUE(form->PhoneConnected()) << sim->logText();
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
                     "COM3 не найден: нет ссылки ports/com3")))
      << LogTexts()[0].toStdString();
  EXPECT_TRUE(form->N4->isEnabled());
  EXPECT_FALSE(form->N10->isEnabled());
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Соединиться с телефоном"));
}

}  // namespace
}  // namespace ui_test
