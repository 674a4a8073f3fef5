// SPDX-License-Identifier: GPL-2.0-or-later
// The window on an English desktop (this program is built with
// UI_TEST_DESKTOP_LANG=en_US.UTF-8): its menus, buttons, status, boxes and
// log in English through the language set up as the program sets it up,
// the catalogue's own names and descriptions as the server wrote them, and
// the language setting of the settings window.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "UiFixture.h"
#include "ui/CommUnit.h"

namespace ui_test {
namespace {

// Opens the main window on a sample catalogue and compares captions, tree entries, boxes and log
// lines with literal texts. Order matters in the tests: Prepare puts the catalogue and settings on
// disk, StartPhone follows where an install needs a phone, and Start comes before anything touches
// the form. The helpers turn the menu bar and the settings file into string lists, so that a whole
// list is compared at once. The settings test makes a round trip through the file: the window
// saves a language, a menu item rewrites the file, the window saves again, and the file is checked
// after each step.
class EnglishWindowTest : public WindowTest {
 protected:
  void Prepare() {
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines());
  }
  // The mnemonic ampersands are taken out, so moving one to another letter does not fail the
  // comparison.
  QStringList Menus() const {
    QStringList titles;
    for (QAction* menu : form->menuBar()->actions()) titles << QString(menu->text()).remove(u'&');
    return titles;
  }
  // Blank lines are skipped, so a list compared with this one must have its empty entries removed
  // first. The file is decoded from Windows-1251, the encoding Prepare writes it in.
  QStringList SettingsFile() const {
    return DecodeWindows1251(QByteArray::fromStdString(ReadBytes(program / "Tellurin.ini")))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
};

// Reads the interface first and then walks the tree from a folder of several games to a folder of
// one and to a single game, since the count label is worded differently for each.
TEST_F(EnglishWindowTest, MenusButtonsAndStatusAreEnglishTheCatalogueStaysAsWritten) {
  Prepare();
  Start();
  EXPECT_EQ(Menus(),
            (QStringList{QStringLiteral("File"), QStringLiteral("Settings"), QStringLiteral("Help")}));
  const std::pair<QAction*, const char*> items[] = {{form->N4, "Connect to the phone"},
                                                    {form->N10, "Disconnect from the phone"},
                                                    {form->N5, "Update catalogue"},
                                                    {form->Java2, "Rebuild Java registry"},
                                                    {form->Java1, "Rebuild Java registry automatically"},
                                                    {form->N12, "About..."},
                                                    {form->N13, "Version history"}};
  for (const auto& [item, text] : items)
    EXPECT_EQ(QString(item->text()).remove(u'&'), QString::fromUtf8(text));
  // The tooltip is the command's text followed by its shortcuts, which the menu item's own text
  // does not contain.
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Connect to the phone (Ctrl+P)"));
  EXPECT_EQ(form->SpeedButton8->toolTip(), QStringLiteral("Update catalogue (Ctrl+O; F5)"));
  EXPECT_EQ(form->CancelButton->text(), QStringLiteral("&Cancel"));
  EXPECT_EQ(form->PanelText(0), QStringLiteral("Not connected"));
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Name:"));
  // Qt's own texts, and the language the plug-in follows.
  QDialogButtonBox buttons(QDialogButtonBox::Cancel);
  // This button box is the test's own and not part of the form, so its caption comes from Qt and
  // shows that Qt's texts are English too.
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
  // A default-constructed QLocale is the application's default locale, not necessarily the
  // system's.
  EXPECT_EQ(QLocale().language(), QLocale::English);

  // The count takes English plural forms.
  Select(QStringLiteral("SGH-X100/Аркады"));
  // Three games take the plural and the single one below takes "1 game"; a lone game selected
  // shows its bytes without a count.
  EXPECT_EQ(form->Label4->text(), QStringLiteral("3 games, 32416 bytes"));
  Select(QStringLiteral("SGH-X100/Головоломки"));
  EXPECT_EQ(form->Label4->text(), QStringLiteral("1 game, 578 bytes"));
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  EXPECT_EQ(form->Label2->text(), QStringLiteral("Тетра"));
  EXPECT_EQ(form->Label4->text(), QStringLiteral("582 bytes"));
  EXPECT_TRUE(form->Memo1->toPlainText().startsWith(QStringLiteral("Падающие фигуры")));
  const QTreeWidgetItem* last = form->TreeView1->topLevelItem(form->TreeView1->topLevelItemCount() - 1);
  EXPECT_EQ(last->text(0), QStringLiteral("News"));
}

// Starts an install while disconnected, so one call passes through the question, the connection,
// the transfer and the registry rebuild.
TEST_F(EnglishWindowTest, TheBoxAndTheLogOfAnInstallAreEnglish) {
  Prepare();
  StartPhone();
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  form->InstallSelectedGames();  // not connected: the box asks, Yes connects
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.front(),
            std::make_pair(TMsgKind::Question, QStringLiteral("The phone is not connected. Connect now?")));
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_"}));
  // The log is newest first, so the list reads backwards in time: the connection is its last entry
  // and the finished rebuild its first. Only the newest five lines are compared.
  EXPECT_EQ(LogTexts().mid(0, 5), (QStringList{QStringLiteral(" The Java registry was rebuilt."),
                                               QStringLiteral(" Rebuilding the Java registry."),
                                               QStringLiteral(" Sent /java/tetra_suite.jar to the phone."),
                                               QStringLiteral(" Sent /java/tetra_suite.jad to the phone."),
                                               QStringLiteral(" Connected to the phone SGH-X100.")}));
  EXPECT_EQ(form->PanelText(0), QStringLiteral("Connected"));
  // The same button offered to connect before; its tooltip, shortcut included, follows the
  // connection state.
  EXPECT_EQ(form->SpeedButton6->toolTip(), QStringLiteral("Disconnect from the phone (Ctrl+D)"));
  EXPECT_EQ(boxes.Errors(), std::vector<QString>{});
}

// The language is stored only when one is chosen: a file that follows the
// desktop keeps its 16 lines, and the menu's rewrite keeps the choice.
TEST_F(EnglishWindowTest, TheSettingsWindowOffersEachLanguageInItsOwnWords) {
  Prepare();
  Start();
  TCommPortForm& w = *form->CommPortForm;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Connection settings"));
  EXPECT_EQ(w.Button1->text(), QStringLiteral("&Save"));
  // Stops the test on a wrong count, because the items are read by index below.
  ASSERT_EQ(w.ComboBox3->count(), 3);
  EXPECT_EQ(w.ComboBox3->itemText(0), QStringLiteral("As the system"));
  EXPECT_EQ(w.ComboBox3->itemText(1), QStringLiteral("Русский"));
  EXPECT_EQ(w.ComboBox3->itemText(2), QStringLiteral("English"));
  EXPECT_EQ(w.ComboBox3->currentIndex(), 0);
  EXPECT_NE(w.findChild<QLabel*>(QStringLiteral("Label9")), nullptr);
  EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("Label9"))->text(),
            QStringLiteral("A new language applies at the next start."));

  // Index 1 is Русский, which is stored as the code "ru" and not as the words shown in the list.
  w.ComboBox3->setCurrentIndex(1);
  ASSERT_TRUE(w.Button1Click());
  QStringList expected = SettingsLines();
  // SettingsFile drops blank lines, so the expected list must lose them as well before the two can
  // be equal.
  expected.removeAll(QString());
  expected << QStringLiteral("[Interface]") << QStringLiteral("Language=ru");
  EXPECT_EQ(SettingsFile(), expected);
  EXPECT_EQ(ReadLanguageSetting(Q(program / "Tellurin.ini")), QStringLiteral("ru"));

  form->Java1->trigger();  // rewrites the file from the window's fields
  // The automatic rebuild flag is the third line after the [Connection] heading. Finding it from
  // the heading keeps the index right after the blank lines are gone. The other lines, the
  // language among them, must come through the rewrite unchanged.
  expected[expected.indexOf(QStringLiteral("[Connection]")) + 3] = QStringLiteral("0");
  EXPECT_EQ(SettingsFile(), expected);
  w.show();
  EXPECT_EQ(w.ComboBox3->currentText(), QStringLiteral("Русский"));
  w.ComboBox3->setCurrentIndex(0);
  ASSERT_TRUE(w.Button1Click());
  // Searching the raw bytes proves that the key itself is gone; a key left with an empty value
  // would still be found.
  EXPECT_EQ(ReadBytes(program / "Tellurin.ini").find("Language"), std::string::npos);
  EXPECT_EQ(ReadLanguageSetting(Q(program / "Tellurin.ini")), QString());
  EXPECT_EQ(boxes.Errors(), std::vector<QString>{});
}

}  // namespace
}  // namespace ui_test
