// SPDX-License-Identifier: GPL-2.0-or-later
// The checks before install in the window, with the real plug-in and the
// simulated phone: the question asked before a game that would fail is
// sent, and the vendor, version and profile of the shown game.
#include <QLabel>

#include <functional>

#include "UiFixture.h"
#include "ui/GameChecks.h"

namespace ui_test {
namespace {

// Each install case rewrites the sample descriptor, connects the window to a phone of the case's
// model, queues one answer for the message box and presses install. The boxes shown, the log and
// the phone's Java folder are then compared with what the case expects. The results are read
// straight after the click, with no wait, so the install has to be over when the click handler
// returns. The last test needs no phone: it only moves the selection in the tree and reads the
// labels of the details.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // Only the first match is replaced. Text without a match comes back unchanged, and the case
  // would then run on an unedited descriptor.
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct TCheckCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  std::string model;
  std::function<std::string(std::string)> editJad;  // of the sample's tetra.jad
  // Queued in every case, even where no question is expected.
  TMsgAnswer answer;
  QString problem;  // "" when the game passes and nothing is asked
  bool installed;
};

// GoogleTest finds this by argument lookup and prints the label instead of the raw bytes of the
// struct.
void PrintTo(const TCheckCase& c, std::ostream* os) { *os << c.label; }

class InstallCheckTest : public WindowTest, public ::testing::WithParamInterface<TCheckCase> {};

TEST_P(InstallCheckTest, AGameThatWouldFailIsAskedAboutBeforeAnythingIsSent) {
  const TCheckCase& c = GetParam();
  CopySample();
  WriteText1251(program / "Tellurin.ini", SettingsLines());
  const fs::path jad = program / "Base/games/tetra.jad";
  // The .jar keeps its bytes, so an edited size or vendor makes the two files disagree. The edit
  // comes before Start so that the window never sees the old descriptor.
  WriteBytes(jad, c.editJad(ReadBytes(jad)));
  StartPhone(c.model);
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  // Queued after connecting, so that no box of the connection can use it up, and before the click
  // that may ask.
  boxes.answers.push_back(c.answer);
  form->SpeedButton1Click();

  std::vector<QString> questions;
  // Boxes of other kinds are left out, so a plain message does not count as a question.
  for (const auto& [kind, text] : boxes.shown)
    if (kind == TMsgKind::Question) questions.push_back(text);
  if (c.problem.isEmpty()) {
    EXPECT_TRUE(questions.empty());
  } else {
    // One game: two answers.
    EXPECT_EQ(questions,
              std::vector<QString>{QStringLiteral("Могут не заработать на телефоне:\n— Тетра: ") + c.problem +
                                   QStringLiteral(".\n\nДа — всё равно закачать, Нет — ничего не "
                                                  "закачивать.")});
    EXPECT_EQ(boxes.shown.front().first, TMsgKind::Question);
    EXPECT_TRUE(LogTexts().contains(QStringLiteral(" Игра Тетра не прошла проверку: ") + c.problem +
                                    QStringLiteral(".")));
  }
  EXPECT_EQ(fs::exists(phone / "a/java/tetra_suite.jad"), c.installed);
  EXPECT_EQ(fs::exists(phone / "a/java/tetra_suite.jar"), c.installed);
  if (!c.installed) {
    EXPECT_EQ(LogTexts().value(0), QStringLiteral(" Закачка отменена."));
    // rfind from position 0 is a prefix test. The missing files alone would not show that nothing
    // was sent and then removed.
    for (const std::string& line : sim->commandLog()) EXPECT_NE(line.rfind("AT+FSFW", 0), 0u) << line;
  }
  EXPECT_FALSE(form->Working);
}

// The passing cases queue No, so an unexpected question would cancel the install and fail them.
// The same MIDP-2.0 edit stops on SGH-X100 and passes on SGH-E800, which shows that the limit
// follows the connected model.
INSTANTIATE_TEST_SUITE_P(
    Games, InstallCheckTest,
    ::testing::Values(
        TCheckCase{"good_game", "SGH-X100", [](std::string j) { return j; }, TMsgAnswer::No, {}, true},
        TCheckCase{
            "size_stop", "SGH-X100",
            [](const std::string& j) { return Replace(j, "MIDlet-Jar-Size: 582", "MIDlet-Jar-Size: 9999"); },
            TMsgAnswer::No, QStringLiteral("размер .jar — 582 байт, а в .jad указано 9999"), false},
        TCheckCase{
            "size_go_on", "SGH-X100",
            [](const std::string& j) { return Replace(j, "MIDlet-Jar-Size: 582", "MIDlet-Jar-Size: 9999"); },
            TMsgAnswer::Yes, QStringLiteral("размер .jar — 582 байт, а в .jad указано 9999"), true},
        TCheckCase{"box_closed_stops", "SGH-X100",
                   [](const std::string& j) {
                     // The manifest in the .jar still says Sample Games, so the question quotes
                     // both vendors; closing the box counts as No.
                     return Replace(j, "MIDlet-Vendor: Sample Games", "MIDlet-Vendor: Other");
                   },
                   TMsgAnswer::Closed,
                   QStringLiteral("MIDlet-Vendor в .jad («Other») и в .jar («Sample Games») не совпадают"),
                   false},
        TCheckCase{"midp2_on_midp1_phone", "SGH-X100",
                   [](const std::string& j) { return Replace(j, "MIDP-1.0", "MIDP-2.0"); }, TMsgAnswer::No,
                   QStringLiteral("игре нужен MIDP-2.0, а SGH-X100 поддерживает MIDP-1.0"), false},
        TCheckCase{"midp2_on_midp2_phone",
                   "SGH-E800",
                   [](const std::string& j) { return Replace(j, "MIDP-1.0", "MIDP-2.0"); },
                   TMsgAnswer::No,
                   {},
                   true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WindowTest, TheDetailsShowVendorVersionAndProfileOfTheShownGame) {
  CopySample();
  WriteText1251(program / "Tellurin.ini", SettingsLines());
  Start();
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  EXPECT_EQ(form->GameFacts->Vendor->text(), QStringLiteral("Sample Games"));
  EXPECT_EQ(form->GameFacts->Version->text(), QStringLiteral("1.0.2"));
  EXPECT_EQ(form->GameFacts->Profile->text(), QStringLiteral("MIDP-1.0, CLDC-1.0"));
  Select(QStringLiteral("SGH-X100/Головоломки/Шахматы"));
  EXPECT_EQ(form->GameFacts->Vendor->text(), QStringLiteral("Board Works"));
  // A game whose files only the server has, a folder: nothing to show.
  for (const char* node : {"SGH-X100/Аркады/Гонки", "SGH-X100/Аркады"}) {
    // The chess game has just filled the vendor label, so finding it empty at the first node shows
    // that old facts are cleared.
    Select(QString::fromUtf8(node));
    EXPECT_TRUE(form->GameFacts->Vendor->text().isEmpty()) << node;
    EXPECT_TRUE(form->GameFacts->Profile->text().isEmpty()) << node;
  }
}

}  // namespace
}  // namespace ui_test
