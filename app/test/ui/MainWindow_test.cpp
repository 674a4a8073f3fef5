// SPDX-License-Identifier: GPL-2.0-or-later
// The main window on its own: start-up, the details shown for each kind of
// catalogue node, the guarded commands and the information windows.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include "UiFixture.h"
#include "binding/PluginBinding.h"
#include "ui/AboutUnit.h"
#include "ui/CommUnit.h"
#include "ui/History.h"

namespace ui_test {
namespace {

// Runs the main window without a phone against files written into the program folder, and checks
// its labels, tree, log and message boxes. Files are written first and Start() follows, because
// start-up reads the settings and the catalogue; tests then select nodes by path or call the
// command handlers directly. This catalogue is shared, and expected numbers elsewhere follow from
// it: three games, and three folders when the model node is counted with its two folders. The log
// is read newest line first.
const QStringList kCatalogue = {
    QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"),
    QStringLiteral(
        "<model name=\"SGH-X100\" disp=\"160\" desc=\"Модель X100\" vers=\"2005.07\" pic=\"x100\">"),
    QStringLiteral("<folder name=\"Аркады\" desc=\"Быстрые игры\" pic=\"nopic\">"),
    QStringLiteral("<game name=\"Тетра\">"),
    QStringLiteral("<size=\"582\">"),
    QStringLiteral("<file=\"tetra\">"),
    QStringLiteral("<screen=\"tetra.gif\">"),
    QStringLiteral("<owner=\"Игорь\">"),
    QStringLiteral("<desc=\"Падающие фигуры\">"),
    QStringLiteral("</game>"),
    QStringLiteral("<game name=\"Гонки\">"),
    QStringLiteral("<size=\"31250\">"),
    QStringLiteral("<file=\"racer\">"),
    QStringLiteral("<screen=\"racer.gif\">"),
    QStringLiteral("<owner=\"Сергей\">"),
    QStringLiteral("<desc=\"Ночной город\">"),
    QStringLiteral("</game>"),
    // Names with path parts: the files they would reach exist, outside Base/games/.
    QStringLiteral("<game name=\"Взлом\">"),
    QStringLiteral("<size=\"1\">"),
    QStringLiteral("<file=\"../evil\">"),
    QStringLiteral("<screen=\"../dir/x100.gif\">"),
    QStringLiteral("<owner=\"Никто\">"),
    QStringLiteral("<desc=\"Имя с путём\">"),
    QStringLiteral("</game>"),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder name=\"Пусто\" desc=\"Без игр\" pic=\"x100\">"),
    QStringLiteral("</folder>"),
    QStringLiteral("<end>"),
};

class MainWindowTest : public WindowTest {
 protected:
  // Sample pictures and game files, this test's catalogue, news and settings.
  void Prepare() {
    // Has to come first: the sample brings a catalogue of its own, which the next line replaces.
    CopySample();
    WriteText1251(program / "Javadata.xml", kCatalogue);
    WriteText1251(program / "Base/news.new", {QStringLiteral("Первая новость"), QStringLiteral("Вторая")});
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    // Base/games/../evil.jad resolves to this copy. If the window followed the path, it would take
    // the game for a downloaded one and hide the download button.
    fs::copy_file(program / "Base/games/tetra.jad", program / "Base/evil.jad");
    fs::copy_file(program / "Base/games/tetra.jar", program / "Base/evil.jar");
  }

  // A null parent means the top level of the tree. Just the direct children are listed, in tree
  // order.
  QStringList Children(QTreeWidgetItem* parent) const {
    QStringList out;
    const int n = parent ? parent->childCount() : form->TreeView1->topLevelItemCount();
    for (int i = 0; i < n; ++i)
      out << (parent ? parent->child(i) : form->TreeView1->topLevelItem(i))->text(0);
    return out;
  }
};

TEST_F(MainWindowTest, StartUpCreatesTheBaseFoldersAndShowsTheCatalogue) {
  WriteText1251(program / "Javadata.xml", kCatalogue);
  WriteText1251(program / "Tellurin.ini", SettingsLines());
  Start();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(fs::is_directory(program / "Base/games"));
  EXPECT_EQ(Children(nullptr), QStringList({QStringLiteral("SGH-X100"), NewsNodeText()}));
  EXPECT_EQ(Children(form->TreeView1->topLevelItem(0)),
            QStringList({QStringLiteral("Аркады"), QStringLiteral("Пусто")}));
  EXPECT_EQ(form->GameCount, 3);
  EXPECT_EQ(form->FolderCount, 3);
  EXPECT_EQ(form->PanelText(0), QStringLiteral("Соединение не установлено"));
  EXPECT_TRUE(form->N4->isEnabled());
  EXPECT_FALSE(form->N10->isEnabled());
  EXPECT_TRUE(form->Java1->isChecked());
  EXPECT_TRUE(form->Label4->text().isEmpty());  // nothing chosen yet
  EXPECT_TRUE(form->SpeedButton1->isHidden() && form->SpeedButton2->isHidden() &&
              form->SpeedButton3->isHidden());
  // disp="160": the picture box grows to 160 pixels, its frame to 169.
  EXPECT_EQ(form->GIFImage1->height(), 160);
  EXPECT_EQ(form->Panel3->height(), 169);
  EXPECT_EQ(form->ServerAddress, QStringLiteral("http://server.test/cat/"));
  EXPECT_EQ(form->PhonePortName, QStringLiteral("COM3"));
  EXPECT_EQ(form->PortSpeed, 115200);
}

TEST_F(MainWindowTest, AFolderThatCannotBeCreatedStopsTheStartUp) {
  WriteText1251(program / "Javadata.xml", kCatalogue);
  WriteText1251(program / "Tellurin.ini", SettingsLines());
  // A plain file with the folder's name makes creating the directory fail.
  WriteBytes(program / "Base", "a file where the folder belongs");
  Start();
  // An assertion, because the next line indexes the list.
  ASSERT_EQ(boxes.Errors().size(), 1u);
  EXPECT_EQ(boxes.Errors()[0], QStringLiteral("Не могу создать папку") + Q(program / "Base/"));
  // The rest of the start-up is skipped: no plug-in, no settings, no catalogue.
  EXPECT_EQ(PluginLibrary(), nullptr);
  // The settings file does hold an address, so an empty one proves that it was not read.
  EXPECT_TRUE(form->ServerAddress.isEmpty());
  EXPECT_EQ(form->TreeView1->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, SelectionShowsTheNodesDetailsPictureAndButtons) {
  Prepare();
  Start();
  struct Case {
    const char* path;
    QString name, size, owner, desc, link, picture;
    bool install, download, screenshot;
  };
  const QString link = QStringLiteral("http://server.test/cat/Base/games/");
  const Case cases[] = {
      // A model or folder: how many games lie below it and their sizes together.
      {"SGH-X100", "SGH-X100", "3 игры, 31833 байт", "", "Модель X100", "", "Base/dir/x100.gif", false, false,
       false},
      // Picture "nopic.gif" does not exist.
      {"SGH-X100/Аркады", "Аркады", "3 игры, 31833 байт", "", "Быстрые игры", "", "Base/dir/template.gif",
       false, false, false},
      // Both files present, but no phone: no install button.
      {"SGH-X100/Аркады/Тетра", "Тетра", "582 байт", "Игорь", "Падающие фигуры", link + "tetra.jad",
       "Base/screen/tetra.gif", false, false, false},
      // A folder without games is a leaf: shown as a folder, nothing of the game before.
      {"SGH-X100/Пусто", "Пусто", "нет игр", "", "Без игр", "", "Base/dir/x100.gif", false, false, false},
      {"SGH-X100/Аркады/Гонки", "Гонки", "31250 байт", "Сергей", "Ночной город", link + "racer.jad",
       "Base/screen/noscr.gif", false, true, true},
      // Path parts never reach the files they point at.
      {"SGH-X100/Аркады/Взлом", "Взлом", "1 байт", "Никто", "Имя с путём", link + "../evil.jad",
       "Base/screen/noscr.gif", false, true, true},
      {"Новости", "Новости", "", "", "Первая новость\nВторая", "", "Base/dir/news.gif", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Select(QString::fromUtf8(c.path));
    EXPECT_EQ(form->Label2->text(), c.name);
    EXPECT_EQ(form->Label4->text(), c.size);
    EXPECT_EQ(form->Label8->text(), c.owner);
    EXPECT_EQ(form->Memo1->toPlainText(), c.desc);
    EXPECT_EQ(form->Memo2->text(), c.link);
    EXPECT_EQ(Picture(), c.picture);
    EXPECT_EQ(!form->SpeedButton1->isHidden(), c.install);
    EXPECT_EQ(!form->SpeedButton2->isHidden(), c.download);
    EXPECT_EQ(!form->SpeedButton3->isHidden(), c.screenshot);
  }
  EXPECT_TRUE(boxes.shown.empty());
  // The news page keeps the last game's names for the commands that act on them.
  EXPECT_EQ(form->CurrentGameFile, QStringLiteral("../evil"));
  Select(QStringLiteral("SGH-X100"));
  EXPECT_TRUE(form->CurrentScreen.isEmpty());
}

TEST_F(MainWindowTest, AMissingNewsFileShowsAnErrorAndKeepsTheDetails) {
  Prepare();
  // Removed before the start, yet no error is expected until the news node is selected: the count
  // of one below covers both moments.
  fs::remove(program / "Base/news.new");
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  Select(QStringLiteral("Новости"));
  ASSERT_EQ(boxes.Errors().size(), 1u);
  EXPECT_TRUE(boxes.Errors()[0].contains(QStringLiteral("news.new")));
  // The tree has moved on to the news node, but the details still belong to the game.
  EXPECT_EQ(form->Label2->text(), QStringLiteral("Тетра"));
  EXPECT_EQ(Picture(), QStringLiteral("Base/screen/tetra.gif"));
}

TEST_F(MainWindowTest, GuardedCommandsAreRefusedWhileWorking) {
  Prepare();
  Start();
  // A game not downloaded yet: install, both downloads and the update would
  // all log (and reach for the server) if they ran.
  Select(QStringLiteral("SGH-X100/Аркады/Гонки"));
  // Set by hand to stand for a running operation, so no transfer or server is needed.
  form->Working = true;
  for (void (TMainForm::*command)() : {&TMainForm::SpeedButton1Click, &TMainForm::SpeedButton2Click,
                                       &TMainForm::SpeedButton3Click, &TMainForm::SpeedButton8Click})
    (form.get()->*command)();
  // Each is refused with a line that says why; none asks anything.
  EXPECT_EQ(LogTexts(), QStringList(4, QStringLiteral(" Дождитесь окончания текущей операции.")));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(form->Working);

  // The refused pass comes first; the second shows that the same command opens the window once the
  // flag is down.
  for (bool working : {true, false}) {
    SCOPED_TRACE(working);
    form->Working = working;
    bool shown = false;
    // Runs inside the settings window's modal loop when the command opens it,
    // else on the next pass of the events below.
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
          shown = form->CommPortForm->isVisible();
          // Ends the modal loop; without it N8Click() would not return on the pass where the
          // window opens.
          form->CommPortForm->reject();
        },
        Qt::QueuedConnection);
    form->N8Click();
    // Delivers the queued call when the command was refused. It must run before the end of this
    // pass, because it writes to the local variable it captured by reference.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, !working);
  }
}

TEST_F(MainWindowTest, InstallRefusesAGameFileNameWithPathParts) {
  Prepare();
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Взлом"));
  form->SpeedButton1Click();
  ASSERT_EQ(boxes.Errors().size(), 1u);
  EXPECT_TRUE(boxes.Errors()[0].contains(QStringLiteral("../evil")));
  // A refusal must leave the window usable, with the flag down and the tree enabled, and it writes
  // no log line.
  EXPECT_FALSE(form->Working);
  EXPECT_TRUE(form->TreeView1->isEnabled());
  EXPECT_TRUE(LogTexts().isEmpty());
}

TEST_F(MainWindowTest, RecompileWithoutAPhoneLogsTwoLines) {
  Prepare();
  Start();
  boxes.answers.push_back(TMsgAnswer::No);  // offered to connect: no
  form->Java2Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].first, TMsgKind::Question);
  // Read from the bottom: the start of the compilation is logged first, then the reason it cannot
  // go on.
  EXPECT_EQ(LogTexts(),
            QStringList({QStringLiteral(" Телефон должен быть подключен для перекомпиляции Java."),
                         QStringLiteral(" Начинается компиляция java.")}));
  // Entry 0 is the newest line, and the box must display that one.
  EXPECT_EQ(form->ComboBox->currentText(), form->ComboBox->itemText(0));
}

TEST_F(MainWindowTest, AReloadedCatalogueKeepsOpenFoldersAndTheSelection) {
  Prepare();
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Гонки"));
  QTreeWidgetItem* model = form->TreeView1->topLevelItem(0);
  model->setExpanded(true);
  model->child(0)->setExpanded(true);
  // Makes sure that index 1 is the folder left closed, which the last check relies on.
  ASSERT_EQ(model->child(1)->text(0), QStringLiteral("Пусто"));
  form->LoadCatalogue();
  // Fetched again, because the reload rebuilds the tree and the old item pointers must not be used
  // afterwards.
  model = form->TreeView1->topLevelItem(0);
  ASSERT_NE(form->TreeView1->currentItem(), nullptr);
  EXPECT_EQ(form->TreeView1->currentItem()->text(0), QStringLiteral("Гонки"));
  EXPECT_TRUE(model->isExpanded());
  EXPECT_TRUE(model->child(0)->isExpanded());
  // Guards against a reload that simply opens every folder.
  EXPECT_FALSE(model->child(1)->isExpanded());
}

TEST_F(MainWindowTest, TheWindowFitsTheScreenAndGrowsWithIt) {
  Prepare();
  QStringList catalogue = kCatalogue;
  const QString longName = QStringLiteral("Очень длинное название игры, которое не помещается в поле имени");
  // One game gets a name too wide for its label; the rest of the catalogue stays, so the game
  // keeps its place under Аркады.
  catalogue.replace(catalogue.indexOf(QStringLiteral("<game name=\"Гонки\">")),
                    QStringLiteral("<game name=\"") + longName + QStringLiteral("\">"));
  WriteText1251(program / "Javadata.xml", catalogue);
  Start();
  form->show();
  QCoreApplication::processEvents();
  // Opened inside the screen's free area, smaller than the design where it must be.
  const QRect free = form->screen()->availableGeometry();
  // The frame geometry includes the title bar and borders, so the whole window has to fit and not
  // just its contents.
  EXPECT_TRUE(free.contains(form->frameGeometry())) << free.width() << "x" << free.height();
  auto* client = form->findChild<QWidget*>(QStringLiteral("ClientArea"));
  ASSERT_NE(client, nullptr);
  EXPECT_GE(client->width(), 791);  // the design's layout, scrolled on a small screen
  // Larger: the tree and the description grow by what the client area
  // gained over the design, the picture keeps to the right edge.
  form->resize(form->width() + 400, form->height() + 300);
  QCoreApplication::processEvents();
  // The design's client area is 791 by 574. If it grows to 1191 by 874, wider is 400 and taller
  // 300, so the description must measure 901 by 496 and the tree 765 high.
  const int wider = client->width() - 791, taller = client->height() - 574;
  // Less than the 400 requested is accepted: a window that opened smaller than the design uses
  // part of the growth to reach it.
  ASSERT_GT(wider, 300);
  ASSERT_GT(taller, 200);
  EXPECT_EQ(form->Memo1->size(), QSize(501 + wider, 196 + taller));
  EXPECT_EQ(form->TreeView1->height(), 465 + taller);
  // QRect::right() is left + width - 1, so this compares the last pixel column of the panel, not
  // the edge beyond it. The same holds for bottom() below.
  EXPECT_EQ(form->Panel3->geometry().right(), 649 + 137 + wider);
  EXPECT_EQ(form->ComboBox->geometry().bottom(), 548 + 21 + taller);
  EXPECT_EQ(form->Panel3->height(), 169);  // disp="160" still holds

  // Status texts whole; a long name elided, whole in its tooltip.
  for (int panel = 0; panel < 5; ++panel) {
    auto* label = form->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1Panel%1").arg(panel));
    ASSERT_NE(label, nullptr);
    // Text measured with the label's own font must fit inside its contents, so no status panel is
    // cut off.
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->text().toStdString();
  }
  // Takes back the extra width, as the long name might fit the wider window and then would not be
  // elided.
  form->resize(form->width() - 400, form->height());
  QCoreApplication::processEvents();
  Select(QStringLiteral("SGH-X100/Аркады/") + longName);
  // NameText() returns the full name, while the label's own text is the shortened one; code that
  // needs the name must not read the label.
  EXPECT_EQ(form->NameText(), longName);
  EXPECT_EQ(form->Label2->toolTip(), longName);
  EXPECT_NE(form->Label2->text(), longName);
  EXPECT_LE(form->Label2->fontMetrics().horizontalAdvance(form->Label2->text()), form->Label2->width());
}

TEST_F(MainWindowTest, QtsOwnTextsAreRussianAndTheHistoryIsReadOnly) {
  Prepare();
  Start();
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // This caption belongs to Qt, not to the program, so it is Russian when Qt's translation is
  // loaded.
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
  THistoryForm history(form.get());
  EXPECT_TRUE(history.Memo1->isReadOnly());
}

TEST_F(MainWindowTest, AboutShowsTheCatalogueAndThePlugin) {
  struct Case {
    bool catalogue, plugin;
    QString games, version;
  };
  // The first pass has both catalogue and plug-in, the second has neither. Without a catalogue the
  // count is 0 and the version is left blank after its caption.
  for (const Case& c : {Case{true, true, "Всего в базе игр: 3", "Версия базы: 2005.07"},
                        Case{false, false, "Всего в базе игр: 0", "Версия базы: "}}) {
    SCOPED_TRACE(c.catalogue);
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    if (c.catalogue)
      WriteText1251(program / "Javadata.xml", kCatalogue);
    else
      fs::remove(program / "Javadata.xml");
    // An empty path stands for the real plug-in; the other path names a library that does not
    // exist.
    Start(c.plugin ? fs::path() : pluginDir / "absent/zorvik.so");
    {
      // The inner scope ends this window before form.reset() destroys the main window it was built
      // on.
      TAboutForm about(form.get());
      EXPECT_EQ(about.Label1->text(), form->windowTitle());
      EXPECT_TRUE(about.Label1->text().startsWith(QStringLiteral("Tellurin v")));
      EXPECT_EQ(about.Label2->text(), c.games);
      EXPECT_EQ(about.Label4->text(), c.version);
      // The plug-in line is blank exactly when no plug-in was loaded; on a failure the loader's
      // error is printed.
      EXPECT_EQ(about.Label3->text().isEmpty(), !c.plugin) << PluginError();
      if (c.plugin) {
        EXPECT_EQ(about.Label3->text(), QString::fromStdString(PluginVersion()));
        // One release: the plug-in carries the program's version number.
        const QString number = about.Label1->text().mid(QStringLiteral("Tellurin v").size());
        // A title of Tellurin v1.2 would require Zorvik v1.2 by Zemby, so both version numbers
        // have to be raised together.
        EXPECT_EQ(about.Label3->text(), QStringLiteral("Zorvik v") + number + QStringLiteral(" by Zemby"));
      }
    }
    // The next pass starts a new window, which must read the changed files from the beginning.
    form.reset();
  }
}

// The history shipped with the program: its newest entry is the version the
// title shows, and the speeds it names are the ones the settings offer.
TEST_F(MainWindowTest, TheShippedHistoryMatchesTheProgram) {
  CopySample();
  Start();
  THistoryForm history(form.get());
  const QStringList lines = history.Memo1->toPlainText().split(QLatin1Char('\n'));
  static const QRegularExpression versionLine(QStringLiteral("^v[0-9.]+$"));
  const qsizetype newest = lines.indexOf(versionLine);
  ASSERT_GE(newest, 0);
  EXPECT_TRUE(form->windowTitle().endsWith(QLatin1Char(' ') + lines[newest])) << lines[newest].toStdString();
  QStringList speeds;
  static const QRegularExpression speed(QStringLiteral("\\b[0-9]{5,}\\b"));
  for (qsizetype i = newest + 1; i < lines.size() && !versionLine.match(lines[i]).hasMatch(); ++i)
    if (lines[i].contains(QStringLiteral("бит/с")))
      for (const auto& m : speed.globalMatch(lines[i])) speeds << m.captured();
  EXPECT_EQ(speeds, PortSpeedChoices());
  EXPECT_EQ(form->CommPortForm->ComboBox2->count(), PortSpeedChoices().size());
}

TEST_F(MainWindowTest, HistoryShowsTheHistoryFile) {
  Prepare();
  Start();
  // Written after the start, which works because the file is read when the history window is
  // created.
  WriteText1251(program / "history.txt", {QStringLiteral("v1.06"), QStringLiteral("- Пароль прокси")});
  {
    THistoryForm history(form.get());
    EXPECT_EQ(history.Memo1->toPlainText(), QStringLiteral("v1.06\n- Пароль прокси"));
    EXPECT_EQ(history.windowTitle(), QStringLiteral("История версий"));
  }
  // No box so far, so the single error counted below belongs to the missing file.
  EXPECT_TRUE(boxes.shown.empty());
  fs::remove(program / "history.txt");
  THistoryForm history(form.get());
  // A missing file gives an empty window and an error box; the window is still created.
  EXPECT_TRUE(history.Memo1->toPlainText().isEmpty());
  ASSERT_EQ(boxes.Errors().size(), 1u);
  EXPECT_TRUE(boxes.Errors()[0].contains(QStringLiteral("history.txt")));
}

}  // namespace
}  // namespace ui_test
