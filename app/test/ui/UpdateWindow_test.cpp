// SPDX-License-Identifier: GPL-2.0-or-later
// The window's update and download commands against a real HTTP server:
// the new catalogue reaches the tree, a downloaded game and screenshot
// reach the details view.
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QTreeWidget>

#include "UiFixture.h"
#include "app/test/core/HttpFixture.h"

namespace ui_test {
namespace {

class UpdateWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(server.Running()) << server.Error().toStdString();
    www = fs::path(server.Root().toStdString());
  }
  testhttp::TNginx server;
  fs::path www;
};

TEST_F(UpdateWindowTest, UpdateThenDownloadTheNewGameAndItsScreenshot) {
  CopySample();
  QStringList settings = SettingsLines();
  settings[1] = server.Url();
  settings[2] = QStringLiteral("1");
  settings[3] = QStringLiteral("0");
  WriteText1251(program / "Tellurin.ini", settings);

  // The server's catalogue: one model, one new game whose files and
  // screenshot are on the server only.
  WriteText1251(www / "Javadata.xml",
                {QStringLiteral(
                     "<model name=\"SGH-E700\" disp=\"128\" desc=\"Новая база\" vers=\"2006.01\" pic=\"x\">"),
                 QStringLiteral("<game name=\"Новая игра\">"), QStringLiteral("<size=\"584\">"),
                 QStringLiteral("<file=\"fresh\">"), QStringLiteral("<screen=\"fresh.gif\">"),
                 QStringLiteral("<owner=\"Сервер\">"), QStringLiteral("<desc=\"С сервера\">"),
                 QStringLiteral("<end>")});
  QProcess zip;
  zip.setWorkingDirectory(Q(www));
  zip.start(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("Javadata.zip"), QStringLiteral("Javadata.xml")});
  ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);
  fs::remove(www / "Javadata.xml");
  WriteText1251(www / "Base/news.new", {QStringLiteral("Свежие новости")});
  fs::create_directories(www / "Base/games");
  fs::create_directories(www / "Base/screen");
  fs::copy_file(program / "Base/games/snake3d.jad", www / "Base/games/fresh.jad");
  fs::copy_file(program / "Base/games/snake3d.jar", www / "Base/games/fresh.jar");
  fs::copy_file(program / "Base/screen/snake3d.gif", www / "Base/screen/fresh.gif");

  StartPhone();
  Start();
  ASSERT_TRUE(boxes.shown.empty());
  const QString url = server.Url();
  const QString zipSize = QString::number(fs::file_size(www / "Javadata.zip"));
  const QString newsSize = QString::number(fs::file_size(www / "Base/news.new"));
  // The local news file differs from the server's: the window asks, the
  // scripted answer is Yes.
  form->SpeedButton8Click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].first, TMsgKind::Confirmation);
  EXPECT_EQ(boxes.shown[0].second, QStringLiteral("Размер файла Base/news.new изменился. Обновить?"));
  EXPECT_EQ(boxes.shown[1].first, TMsgKind::Information);
  EXPECT_EQ(boxes.shown[1].second, QStringLiteral("База данных успешно обновлена!"));
  // The log, newest line first: the archive is fetched at once (no local
  // copy), the news after its size was asked.
  EXPECT_EQ(LogTexts(), QStringList({" Файл " + url + "Base/news.new успешно скачан! (" + newsSize + "байт.)",
                                     " Получение файла Base/news.new (рамер " + newsSize + " байт).",
                                     " Проверяю размер файла " + url + "Base/news.new.",
                                     " Файл " + url + "Javadata.zip успешно скачан! (" + zipSize + "байт.)",
                                     " Получение файла Javadata.zip (рамер " + zipSize + " байт).",
                                     " Проверяю размер файла " + url + "Javadata.zip."}));
  ASSERT_EQ(form->TreeView1->topLevelItemCount(), 2);
  EXPECT_EQ(form->TreeView1->topLevelItem(0)->text(0), QStringLiteral("SGH-E700"));
  EXPECT_EQ(form->GameCount, 1);
  EXPECT_EQ(ReadBytes(program / "Base/news.new"), ReadBytes(www / "Base/news.new"));
  EXPECT_FALSE(form->Working);
  EXPECT_TRUE(form->TreeView1->isEnabled());

  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  Select(QStringLiteral("SGH-E700/Новая игра"));
  EXPECT_TRUE(form->SpeedButton1->isHidden());
  EXPECT_FALSE(form->SpeedButton2->isHidden());
  EXPECT_FALSE(form->SpeedButton3->isHidden());
  form->SpeedButton2Click();
  EXPECT_EQ(boxes.shown.back().second, QStringLiteral("Игра успешно скачана!"));
  EXPECT_EQ(ReadBytes(program / "Base/games/fresh.jar"), ReadBytes(www / "Base/games/fresh.jar"));
  EXPECT_TRUE(fs::exists(program / "Base/games/fresh.jad"));
  EXPECT_TRUE(form->SpeedButton2->isHidden());
  // Both files are here now: the game can go to the phone without another click in the tree.
  EXPECT_FALSE(form->SpeedButton1->isHidden());

  form->SpeedButton3Click();
  EXPECT_EQ(boxes.shown.back().second, QStringLiteral("Файл успешно загружен!"));
  EXPECT_EQ(Picture(), QStringLiteral("Base/screen/fresh.gif"));
  EXPECT_TRUE(form->SpeedButton3->isHidden());
  EXPECT_TRUE(boxes.Errors().empty());
  EXPECT_FALSE(form->Working);
}

// Two games chosen, one not downloaded: answered Yes, it is downloaded first
// and, as its descriptor turns out not to match its archive, left out with
// why; the other goes to the phone.
TEST_F(UpdateWindowTest, GamesNotDownloadedAreDownloadedFirstAndCheckedThen) {
  CopySample();
  QStringList settings = SettingsLines();
  settings[1] = server.Url();
  WriteText1251(program / "Tellurin.ini", settings);
  fs::create_directories(www / "Base/games");
  fs::copy_file(program / "Base/games/snake3d.jar", www / "Base/games/racer.jar");
  std::string jad = ReadBytes(program / "Base/games/snake3d.jad");
  jad.replace(jad.find("MIDlet-Jar-Size: 584"), 20, "MIDlet-Jar-Size: 31250");
  WriteBytes(www / "Base/games/racer.jad", jad);
  StartPhone();
  Start();
  std::vector<QTreeWidgetItem*> chosen;
  for (const char* path : {"SGH-X100/Аркады/Гонки", "SGH-X100/Аркады/Тетра"}) {
    ASSERT_TRUE(form->SelectNode(QString::fromUtf8(path).split(QLatin1Char('/'))));
    chosen.push_back(form->TreeView1->currentItem());
  }
  for (QTreeWidgetItem* item : chosen) item->setSelected(true);
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  boxes.shown.clear();
  boxes.answers.push_back(TMsgAnswer::Yes);
  form->SpeedButton1Click();

  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0].first, TMsgKind::ThreeWayQuestion);
  EXPECT_EQ(
      boxes.shown[0].second,
      QStringLiteral("Не скачаны с сервера:\n— Гонки.\n\nДа — сначала скачать их, Нет — закачать только "
                     "остальные, Отмена — ничего не закачивать."));
  EXPECT_EQ(ReadBytes(program / "Base/games/racer.jar"), ReadBytes(www / "Base/games/racer.jar"));
  EXPECT_FALSE(fs::exists(phone / "a/java/racer_suite.jad"));
  EXPECT_EQ(ReadBytes(phone / "a/java/tetra_suite.jar"), ReadBytes(program / "Base/games/tetra.jar"));
  const QString why = QStringLiteral("размер .jar — 584 байт, а в .jad указано 31250");
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(" Игра Гонки не прошла проверку: ") + why + "."));
  EXPECT_EQ(LogTexts().value(0),
            QStringLiteral(" Закачано игр: 1 из 2. Не закачаны: Гонки (не прошла проверку: ") + why + ").")
      << LogTexts().join('\n').toStdString();
  EXPECT_TRUE(boxes.Errors().empty());
}

}  // namespace
}  // namespace ui_test
