// SPDX-License-Identifier: GPL-2.0-or-later
// Games installed from disk with the real plug-in and the simulated phone:
// files that are no game are refused, each with why, in the log and the
// box, and nothing reaches the phone; a picked game goes through the checks
// and questions the catalogue's games go through; files handed in while an
// install runs go once it has ended.
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "UiFixture.h"

namespace ui_test {
namespace {

class InstallFromDiskTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    StartPhone();
    Start();
    picked = tmp / "picked";
    fs::create_directories(picked);
  }

  QString Picked(const std::string& name) const { return Q(picked / name); }
  // The files on the phone's Java folder.
  std::set<std::string> PhoneJava() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(phone / "a/java")) names.insert(entry.path().filename());
    return names;
  }

  fs::path picked;
};

struct TRefusalCase {
  const char* label;
  std::function<void(const fs::path& picked, const fs::path& games)> make;
  std::string file;
  QString why;
};

void PrintTo(const TRefusalCase& c, std::ostream* os) { *os << c.label; }

class RefusalTest : public InstallFromDiskTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(RefusalTest, AFileThatIsNoGameIsRefusedWithWhyAndNothingIsSent) {
  const TRefusalCase& c = GetParam();
  c.make(picked, program / "Base/games");
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  const std::set<std::string> before = PhoneJava();
  form->InstallFilesFromDisk({Picked(c.file)});
  const QString name = QString::fromStdString(c.file);
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(" Файл %1 не закачан: %2.").arg(name, c.why)))
      << LogTexts().join('\n').toStdString();
  EXPECT_EQ(LogTexts().value(0),
            QStringLiteral(" Закачано игр: 0 из 1. Не закачаны: %1 (%2).").arg(name, c.why));
  EXPECT_EQ(boxes.Errors(),
            std::vector<QString>{QStringLiteral("Не закачаны в телефон:\n— %1: %2.").arg(name, c.why)});
  EXPECT_EQ(PhoneJava(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Disk, RefusalTest,
    ::testing::Values(
        TRefusalCase{
            "jad_without_its_jar",
            [](const fs::path& p, const fs::path& g) { fs::copy_file(g / "tetra.jad", p / "tetra.jad"); },
            "tetra.jad", QStringLiteral("рядом с ним нет tetra.jar")},
        TRefusalCase{"jar_without_a_midlet_manifest",
                     [](const fs::path& p, const fs::path&) {
                       ASSERT_EQ(
                           std::system(("cd '" + p.string() +
                                        "' && mkdir -p META-INF && printf 'Manifest-Version: 1.0\\r\\n' > "
                                        "META-INF/MANIFEST.MF && zip -q -X lib.jar META-INF/MANIFEST.MF && "
                                        "rm -r META-INF")
                                           .c_str()),
                           0);
                     },
                     "lib.jar", QStringLiteral("это не игра J2ME: в описании внутри .jar нет MIDlet-Name")},
        TRefusalCase{"not_a_game_file",
                     [](const fs::path& p, const fs::path&) { WriteBytes(p / "readme.txt", "a text\n"); },
                     "readme.txt", QStringLiteral("это не игра J2ME: нужен файл .jad или .jar")},
        TRefusalCase{"missing", [](const fs::path&, const fs::path&) {}, "gone.jar",
                     QStringLiteral("файл не найден")}),
    [](const auto& info) { return std::string(info.param.label); });

// One good file among refused ones still goes, and the summary names the rest.
TEST_F(InstallFromDiskTest, TheGoodFilesGoAndTheSummaryNamesTheRefusedOnes) {
  for (const char* ext : {".jad", ".jar"})
    fs::copy_file(program / (std::string("Base/games/chess") + ext), picked / (std::string("chess") + ext));
  WriteBytes(picked / "readme.txt", "a text\n");
  form->InstallFilesFromDisk({Picked("readme.txt"), Picked("chess.jar"), Picked("chess.jad")});
  // Not connected: asked first, as for a catalogue game.
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[1].second, QStringLiteral("Соединение с телефоном не установлено. Соединиться?"));
  EXPECT_EQ(
      LogTexts().value(0),
      QStringLiteral(" Закачано игр: 1 из 2. Не закачаны: readme.txt (это не игра J2ME: нужен файл .jad или "
                     ".jar)."));
  EXPECT_EQ(ReadBytes(phone / "a/java/chess_suite.jar"), ReadBytes(picked / "chess.jar"));
  EXPECT_EQ(Registry(), std::vector<std::string>({"chess_"}));
}

// A picked game the phone would refuse is asked about with the catalogue's
// question; No sends nothing.
TEST_F(InstallFromDiskTest, APickedGameThatWouldFailIsAskedAboutFirst) {
  fs::copy_file(program / "Base/games/tetra.jar", picked / "tetra.jar");
  std::string jad = ReadBytes(program / "Base/games/tetra.jad");
  jad.replace(jad.find("MIDlet-Jar-Size: 582"), 20, "MIDlet-Jar-Size: 999");
  WriteBytes(picked / "tetra.jad", jad);
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  boxes.answers.push_back(TMsgAnswer::No);
  form->InstallFilesFromDisk({Picked("tetra.jad")});
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].second,
            QStringLiteral("Могут не заработать на телефоне:\n— tetra.jad: размер .jar — 582 байт, а в .jad "
                           "указано 999.\n\nДа — всё равно закачать, Нет — ничего не закачивать."));
  EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Закачка отменена."));
  EXPECT_FALSE(fs::exists(phone / "a/java/tetra_suite.jad"));
}

// Files handed in while a catalogue game goes to the phone wait for its end,
// then go with a rebuild of their own.
TEST_F(InstallFromDiskTest, FilesHandedInDuringAnInstallGoOnceItHasEnded) {
  fs::copy_file(program / "Base/games/chess.jar", picked / "lone.jar");
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  bool handed = false;
  QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(), [&](int value) {
    if (handed || value <= 0) return;
    handed = true;
    EXPECT_EQ(form->TakeFilesFromAnotherStart({Picked("lone.jar")}), QString());
  });
  form->SpeedButton1Click();
  ASSERT_TRUE(handed);
  EXPECT_TRUE(LogTexts().contains(QStringLiteral(" Игры с диска будут закачаны после текущей операции.")));
  EXPECT_FALSE(fs::exists(phone / "a/java/lone_suite.jar"));
  EXPECT_TRUE(QTest::qWaitFor([this] { return fs::exists(phone / "a/java/lone_suite.jar"); }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !form->Working; }, 30000));
  EXPECT_EQ(Registry(), std::vector<std::string>({"tetra_", "lone_"}));
  EXPECT_EQ(LogTexts().count(QStringLiteral(" Начинается компиляция java.")), 2);
}

}  // namespace
}  // namespace ui_test
