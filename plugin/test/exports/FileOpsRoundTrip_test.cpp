// SPDX-License-Identifier: GPL-2.0-or-later
// A game, a picture and a melody go from the PC to the phone and back through
// the real zorvik.so in both port modes, and the phone's registry lists the
// game after FsCompileJava.
#include <cstring>

#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

// Every byte value, line ends and record marks among them.
std::string BinaryData(size_t size) {
  std::string data;
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data += static_cast<char>(x >> 16);
    if (i % 97 == 0) data += "\r\n#OK#\r\n+FSFR: 3,1,";
  }
  return data;
}

// A binary PPM whose pixels take eight pure colours by column and row.
std::string PurePicture(int width, int height) {
  static const char kColours[][4] = {"\xFF\x00\x00", "\x00\xFF\x00", "\x00\x00\xFF", "\xFF\xFF\xFF",
                                     "\x00\x00\x00", "\xFF\xFF\x00", "\x00\xFF\xFF", "\xFF\x00\xFF"};
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ppm.append(kColours[(x / 3 + y / 5) % 8], 3);
  return ppm;
}

// NewFMMode: the blocking port (true) or the overlapped one (false).
class RoundTrip : public FileOpsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTrip, GameMelodyAndPictureComeBackAsTheyWent) {
  const std::string jad = "MIDlet-Name: Game\r\nMIDlet-Jar-URL: Game.jar\r\n";
  const std::string jar = BinaryData(5000);
  const std::string melody = BinaryData(1500);
  WriteFile(pc / "Game.jad", jad);
  WriteFile(pc / "Game.jar", jar);
  WriteFile(pc / "Song.mmf", melody);
  // Pure colours in the folder's picture size: they survive 5 bits per component.
  WriteFile(pc / "pic.ppm", PurePicture(128, 128));
  ASSERT_TRUE(Convert("'" + (pc / "pic.ppm").string() + "' '" + (pc / "pic.gif").string() + "'"));
  ASSERT_TRUE(Connect(GetParam()));

  const struct {
    const char* local;
    const char* remote;
    const char* onPhone;
  } uploads[] = {{"Game.jad", "/java/Game_suite.jad", "/java/Game_suite.jad"},
                 {"Game.jar", "/java/Game_suite.jar", "/java/Game_suite.jar"},
                 {"Song.mmf", "/Sounds/Song of mine.mmf", "/Sounds/melody01.mel"},
                 {"pic.gif", "/Pictures/pic.gif", "/Pictures/pic.ani"}};
  for (const auto& u : uploads) {
    char remote[FS_MAX_PATH] = {};
    std::strcpy(remote, u.remote);
    ASSERT_EQ(host->FsPutFile((pc / u.local).c_str(), remote, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK) << u.local;
    EXPECT_STREQ(remote, u.onPhone);
  }
  EXPECT_EQ(ReadFile(phone / "a/Pictures/pic.ani").size(), 128u * 128u * 2u);

  host->FsCompileJava(1);
  EXPECT_EQ(ReadFile(phone / "a/java/suitesList.utf"), std::string("\x00\x05", 2) + "Game_");

  const fs::path back = pc / "back";
  fs::create_directories(back);
  const struct {
    const char* remote;
    const char* local;
    const char* arrives;
  } downloads[] = {{"/java/Game_suite.jad", "g.jad", "g.jad"},
                   {"/java/Game_suite.jar", "g.jar", "g.jar"},
                   {"/Sounds/melody01.mel", "s.mel", "s.mmf"},
                   {"/Pictures/pic.ani", "p.ani", "p.bmp"}};
  for (const auto& d : downloads) {
    HostString local((back / d.local).string());
    ASSERT_EQ(Get(d.remote, local), FS_FILE_OK) << d.remote;
    EXPECT_EQ(local.text(), (back / d.arrives).string());
  }
  EXPECT_EQ(ReadFile(back / "g.jad"), jad);
  EXPECT_EQ(ReadFile(back / "g.jar"), jar);
  EXPECT_EQ(ReadFile(back / "s.mmf"), melody);
  const std::string picture = PictureRgb(pc / "pic.gif", tmp.path());
  ASSERT_EQ(picture.size(), 128u * 128u * 3u);
  EXPECT_TRUE(PictureRgb(back / "p.bmp", tmp.path()) == picture);
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BothPortModes, RoundTrip, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blocking" : "Overlapped"; });

}  // namespace
}  // namespace zorvik_test
