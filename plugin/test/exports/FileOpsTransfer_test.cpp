// SPDX-License-Identifier: GPL-2.0-or-later
// Copying, deleting and renaming single files through the real zorvik.so: the
// folder rules (read-only, picture and melody conversion, numbered melodies,
// suite names), the overwrite checks and what each leaves on both sides.
#include <algorithm>

#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

using namespace std::string_literals;

using Download = FileOpsTest;
using Upload = FileOpsTest;
using PhoneFiles = FileOpsTest;

// The entry is one that the /java listing adds itself, not a file on the phone. Copying it must
// report success, or the host would show an error, yet no command goes out, no PC file appears and
// the host's name stays as it was.
TEST_F(Download, CompileEntryCopiesNothing) {
  ASSERT_TRUE(Connect());
  HostString local((pc / "compile.jad").string());
  EXPECT_EQ(Get("\\java\\ [Компилировать Java]", local), FS_FILE_OK);
  EXPECT_EQ(local.text(), (pc / "compile.jad").string());
  EXPECT_TRUE(fs::is_empty(pc));
  EXPECT_TRUE(Commands().empty());
}

// Both names get the same answer, and it is given before any read command is sent. With no
// transfer begun, no zero-length x.txt is left on the PC either.
TEST_F(Download, EmptyOrMissingPhoneFileIsNotFound) {
  WriteFile(phone / "a/Other/empty.txt", "");
  ASSERT_TRUE(Connect());
  for (const char* remote : {"/Other/empty.txt", "/Other/none.txt"}) {
    HostString local((pc / "x.txt").string());
    EXPECT_EQ(Get(remote, local), FS_FILE_NOTFOUND) << remote;
  }
  EXPECT_TRUE(fs::is_empty(pc));
  EXPECT_FALSE(Sent("AT+FSFR"));
}

// Each half is 128 x 64 pixels of two bytes, so the phone file has 32768 bytes, just what the
// folder's 128 x 128 at 16 bits asks for. 0xF800 sets only the red bits and 0x001F only the blue
// ones.
TEST_F(Download, PhonePictureArrivesAsBitmap) {
  // Top half red, bottom half blue: the rows keep their order.
  WriteFile(phone / "a/Pictures/logo.ani", PhonePixels(0xF800, 128 * 64) + PhonePixels(0x001F, 128 * 64));
  // The conversion goes by the file's ending: this one is no .ani, so it must come through with
  // its name and bytes unchanged although it lies in the picture folder.
  WriteFile(phone / "a/Pictures/anim.gif", "GIF89a not converted");
  ASSERT_TRUE(Connect());
  Enumerate("/Pictures");

  HostString local((pc / "logo.ani").string());
  ASSERT_EQ(Get("/Pictures/logo.ani", local), FS_FILE_OK);
  EXPECT_EQ(local.text(), (pc / "logo.bmp").string());
  EXPECT_FALSE(fs::exists(pc / "logo.ani"));
  const std::string rgb = PictureRgb(pc / "logo.bmp", tmp.path());
  ASSERT_EQ(rgb.size(), 128u * 128u * 3u);
  EXPECT_EQ(rgb.substr(0, 3), "\xFF\x00\x00"s);
  // The s suffix keeps the NUL bytes. As a plain C string this literal would end before its first
  // byte and compare as empty.
  EXPECT_EQ(rgb.substr(rgb.size() - 3), "\x00\x00\xFF"s);

  HostString gif((pc / "anim.gif").string());
  ASSERT_EQ(Get("/Pictures/anim.gif", gif), FS_FILE_OK);
  EXPECT_EQ(gif.text(), (pc / "anim.gif").string());
  EXPECT_EQ(ReadFile(pc / "anim.gif"), "GIF89a not converted");
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

// The same 46 bytes lie in both folders. /Sounds has header="30", so 16 bytes of melody arrive;
// /Tones has header="0", so all 46 do. The ending becomes .mmf in both cases, because that depends
// on the conversion switch and not on the header.
TEST_F(Download, MelodyLosesTheFolderHeader) {
  const std::string header(30, 'h'), melody = "MMMD melody data";
  WriteFile(phone / "a/Sounds/melody01.mel", header + melody);
  WriteFile(phone / "a/Tones/01.mel", header + melody);
  ASSERT_TRUE(Connect());
  const struct {
    const char* remote;
    std::string arrives;
  } cases[] = {{"/Sounds/melody01.mel", melody}, {"/Tones/01.mel", header + melody}};
  for (const auto& c : cases) {
    // Both cases write tune.mmf without the overwrite flag, so a file left by the first would turn
    // the second into FS_FILE_EXISTS.
    fs::remove_all(pc);
    fs::create_directories(pc);
    HostString local((pc / "tune.mel").string());
    ASSERT_EQ(Get(c.remote, local), FS_FILE_OK) << c.remote;
    EXPECT_EQ(local.text(), (pc / "tune.mmf").string());
    EXPECT_EQ(ReadFile(pc / "tune.mmf"), c.arrives) << c.remote;
    EXPECT_FALSE(fs::exists(pc / "tune.mel"));
  }
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

// A converted download lands under another name than the host gave; that
// name is the one a copy without the overwrite flag must not replace.
TEST_F(Download, OverwriteCheckLooksAtTheNameWritten) {
  // 0xFFDF has every red and blue bit set and only the lowest of the six green bits clear. The
  // bitmap is still expected to be pure white further down, so that bit must not darken the green.
  WriteFile(phone / "a/Pictures/a.ani", PhonePixels(0xFFDF, 128 * 128));
  WriteFile(phone / "a/Sounds/melody01.mel", std::string(30, 'h') + "MMMD new");
  WriteFile(pc / "a.bmp", "an older bitmap");
  WriteFile(pc / "melody01.mmf", "an older melody");
  ASSERT_TRUE(Connect());
  Enumerate("/Pictures");
  Enumerate("/Sounds");
  sim->clearLog();
  const struct {
    const char* remote;
    const char* local;
  } copies[] = {{"/Pictures/a.ani", "a.ani"}, {"/Sounds/melody01.mel", "melody01.mel"}};
  for (const auto& c : copies) {
    HostString local((pc / c.local).string());
    // The names passed in, a.ani and melody01.mel, do not exist on the PC; only a.bmp and
    // melody01.mmf do. A check of the name as given would miss them and start a transfer.
    EXPECT_EQ(Get(c.remote, local), FS_FILE_EXISTS) << c.remote;
  }
  EXPECT_FALSE(Sent("AT+FSFR"));
  EXPECT_EQ(ReadFile(pc / "a.bmp"), "an older bitmap");
  EXPECT_EQ(ReadFile(pc / "melody01.mmf"), "an older melody");

  HostString local((pc / "a.ani").string());
  // The flag applies to the converted name as well: the host still passes a.ani, and it is a.bmp
  // that gets replaced.
  ASSERT_EQ(Get("/Pictures/a.ani", local, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
  EXPECT_EQ(PictureRgb(pc / "a.bmp", tmp.path()), std::string(128 * 128 * 3, '\xFF'));
  HostString melody((pc / "melody01.mel").string());
  ASSERT_EQ(Get("/Sounds/melody01.mel", melody, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "melody01.mmf"), "MMMD new");

  sim->clearLog();
  HostString again((pc / "a.bmp").string());
  // /Other has not been listed in this session yet, so a file put on the phone this late is still
  // found. No conversion applies there, and the name checked is the one the host gave.
  WriteFile(phone / "a/Other/a.bmp", "x");
  EXPECT_EQ(Get("/Other/a.bmp", again), FS_FILE_EXISTS);
  EXPECT_FALSE(Sent("AT+FSFR"));
  EXPECT_EQ(Get("/Other/a.bmp", again, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "a.bmp"), "x");
}

// The folder has maxfiles="3" and the mask melody$$. With two slots taken, the first upload gets
// number 03 whatever the host called it, and the second finds no slot left.
TEST_F(Upload, NumberedMelodiesUntilTheFolderIsFull) {
  WriteFile(phone / "a/Sounds/melody01.mel", "one");
  WriteFile(phone / "a/Sounds/melody02.mel", "two");
  WriteFile(pc / "Song.mmf", "MMMD song");
  ASSERT_TRUE(Connect());
  Enumerate("/Sounds");

  HostString remote("/Sounds/Song of the sea.mmf");
  // The stored name is shorter than the host's own, so it fits into the host's string and is
  // reported back there.
  ASSERT_EQ(Put(pc / "Song.mmf", remote), FS_FILE_OK);
  EXPECT_EQ(remote.text(), "/Sounds/melody03.mel");
  EXPECT_EQ(ReadFile(phone / "a/Sounds/melody03.mel"),
            std::string("melody03") + std::string(22, '\0') + "MMMD song");
  // The size in the command counts the header: 8 bytes of name and 22 NULs make 30, and 9 bytes of
  // melody bring it to 39.
  EXPECT_EQ(Commands().back().rfind("AT+FSFW=-1,\"melody03.mel\",407,\" \",39,", 0), 0u) << Commands().back();

  sim->clearLog();
  HostString full("/Sounds/Song of the sea.mmf");
  // The plug-in's message shows up on stderr here, so it is captured around this one call and then
  // searched for the text about the full folder.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Put(pc / "Song.mmf", full), FS_FILE_WRITEERROR);
  const std::string box = testing::internal::GetCapturedStderr();
  EXPECT_NE(box.find("В данной папке уже находится максимальное количество файлов"), std::string::npos)
      << box;
  // The refusal comes before anything is sent, and the host's string must not already carry a
  // number that was never given out.
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(full.text(), "/Sounds/Song of the sea.mmf");
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

// The overwrite flag does not lift readonly="1". The raw command log is checked instead of
// Commands(), so that not even a data block may have gone out.
TEST_F(Upload, ReadOnlyFolderGetsNothing) {
  WriteFile(pc / "x.txt", "x");
  ASSERT_TRUE(Connect());
  HostString remote("/System/x.txt");
  EXPECT_EQ(Put(pc / "x.txt", remote, FS_COPYFLAGS_OVERWRITE), FS_FILE_WRITEERROR);
  EXPECT_EQ(remote.text(), "/System/x.txt");
  EXPECT_TRUE(sim->commandLog().empty());
  EXPECT_TRUE(fs::is_empty(phone / "a/System"));
}

// Both host names end up as Game_suite.jar on the phone, with the ending in lower case. The second
// upload therefore meets the first one's file and needs the overwrite flag.
TEST_F(Upload, JavaFilesGetTheSuiteEnding) {
  WriteFile(pc / "Game.JAR", std::string(700, 'J'));
  ASSERT_TRUE(Connect());
  // The host learns the phone's name only where it fits the host's string.
  const struct {
    const char* remote;
    const char* reported;
  } cases[] = {{"/java/Game.JAR", "/java/Game.JAR"}, {"/java/Game_suite.JAR", "/java/Game_suite.jar"}};
  for (const auto& c : cases) {
    HostString remote(c.remote);
    ASSERT_EQ(Put(pc / "Game.JAR", remote, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK) << c.remote;
    EXPECT_EQ(remote.text(), c.reported);
    // "/java/Game.JAR" takes 15 bytes with its NUL and the stored name 21, so writing it
    // regardless would spill 6 bytes into the 7-byte guard. The second name has the same length as
    // the stored one and can be replaced in place.
    EXPECT_TRUE(remote.guardIntact()) << c.remote;
  }
  EXPECT_EQ(ReadFile(phone / "a/java/Game_suite.jar"), std::string(700, 'J'));
  EXPECT_EQ(Names("/java"), (std::vector<std::string>{"Game_suite.jar", " [Компилировать Java]"}));
}

TEST_F(Upload, PicturesBecomePhonePictures) {
  // Fitting keeps the proportions: 4 x 2 grows 32 times to 128 x 64, which leaves 32 black rows
  // above and 32 below.
  ASSERT_TRUE(Convert("-size 4x2 xc:'#FF0000' '" + (pc / "photo.jpeg").string() + "'"));
  ASSERT_TRUE(Convert("-size 3x3 xc:'#00FF00' '" + (pc / "shot.png").string() + "'"));
  ASSERT_TRUE(Connect());
  Enumerate("/Pictures");

  char jpeg[260] = "/Pictures/photo.jpeg";
  ASSERT_EQ(host->FsPutFile((pc / "photo.jpeg").c_str(), jpeg, 0), FS_FILE_OK);
  EXPECT_STREQ(jpeg, "/Pictures/photo.ani");
  // Fitted to the folder's 128 x 128: 64 rows of red between black bars.
  EXPECT_EQ(ReadFile(phone / "a/Pictures/photo.ani"),
            PhonePixels(0, 128 * 32) + PhonePixels(0xF800, 128 * 64) + PhonePixels(0, 128 * 32));

  char png[260] = "/Pictures/shot.png";
  ASSERT_EQ(host->FsPutFile((pc / "shot.png").c_str(), png, 0), FS_FILE_OK);
  // A .png keeps its name and its bytes, even in a folder with a picture size: neither conversion
  // nor fitting touches it.
  EXPECT_STREQ(png, "/Pictures/shot.png");
  EXPECT_EQ(ReadFile(phone / "a/Pictures/shot.png"), ReadFile(pc / "shot.png"));
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

// The phone's pictures carry no size: one of any other size must be fitted to
// the folder's, or it comes back as noise, or not at all when it is smaller.
TEST_F(Upload, PictureOfAnotherSizeComesBackFittedToTheFolder) {
  // Fitted to 128 x 128, wide.bmp (200 x 50) becomes 128 x 32, small.gif (64 x 32) becomes 128 x
  // 64, and tall.jpg (80 x 100) becomes about 102 x 128 with its bars at the sides. Quality 100
  // and 1x1 sampling keep the JPEG's two colours from running into each other.
  const struct {
    const char* file;
    const char* make;
  } pictures[] = {
      {"wide.bmp", "-size 100x50 xc:'#FF0000' -size 100x50 xc:'#0000FF' +append"},
      {"small.gif", "-size 32x32 xc:'#FF0000' -size 32x32 xc:'#0000FF' +append"},
      {"tall.jpg",
       "-size 40x100 xc:'#FF0000' -size 40x100 xc:'#0000FF' +append -quality 100 -sampling-factor 1x1"}};
  for (const auto& p : pictures)
    ASSERT_TRUE(Convert(std::string(p.make) + " '" + (pc / p.file).string() + "'"));
  ASSERT_TRUE(Connect());
  Enumerate("/Pictures");
  const fs::path back = pc / "back";
  fs::create_directories(back);
  for (const auto& p : pictures) {
    // The buffer is larger than the name because the plug-in writes the stored name back into it.
    // The size check and the download below both use that name, not the one sent.
    char remote[FS_MAX_PATH] = {};
    std::snprintf(remote, sizeof remote, "/Pictures/%s", p.file);
    ASSERT_EQ(host->FsPutFile((pc / p.file).c_str(), remote, 0), FS_FILE_OK) << p.file;
    EXPECT_EQ(fs::file_size(phone / ("a" + std::string(remote))), 128u * 128u * 2u) << p.file;
    HostString local((back / p.file).string());
    ASSERT_EQ(Get(remote, local), FS_FILE_OK) << p.file;
    // The picture is read under the name the download reported, since the conversion may have
    // changed the ending the test asked for.
    const std::string rgb = PictureRgb(local.text(), tmp.path());
    ASSERT_EQ(rgb.size(), 128u * 128u * 3u) << p.file;
    // The middle row: red on the left half, blue on the right, no bar.
    const size_t row = 64 * 128 * 3;
    // Columns 44 and 84 lie 20 pixels either side of the centre, well inside the picture even for
    // tall.jpg, whose columns run from about 13 to 115. Row 64 is inside all three.
    EXPECT_EQ(rgb.substr(row + 44 * 3, 3), "\xFF\x00\x00"s) << p.file;
    EXPECT_EQ(rgb.substr(row + 84 * 3, 3), "\x00\x00\xFF"s) << p.file;
  }
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

// The old file stays until the new one is whole on the phone: a PC copy of
// it is fetched first (to be put back when the upload fails), then the new
// one goes up over it. The host's bar covers both, by their sizes.
TEST_F(Upload, OverwriteFetchesTheOldFileFirst) {
  WriteFile(phone / "a/Other/notes.txt", "old");
  WriteFile(pc / "notes.txt", "new notes");
  ASSERT_TRUE(Connect());
  Enumerate("/Other");

  HostString remote("/Other/notes.txt");
  EXPECT_EQ(Put(pc / "notes.txt", remote), FS_FILE_EXISTS);
  // The listing taken by Enumerate already shows the file, so the refusal costs no command.
  EXPECT_TRUE(Commands().empty());
  HostEvents::Get().Clear();
  ASSERT_EQ(Put(pc / "notes.txt", remote, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
  const std::vector<std::string> commands = Commands();
  // Exactly three commands: enter the folder, fetch, upload. An erase between the last two would
  // leave the phone without either file if the upload then failed.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], "AT+FSCD=\"/a/Other\"");
  EXPECT_EQ(commands[1], "AT+FSFR=-1,\"notes.txt\"");
  EXPECT_EQ(commands[2].rfind("AT+FSFW=-1,\"notes.txt\",407,\" \",9,", 0), 0u);
  EXPECT_EQ(ReadFile(phone / "a/Other/notes.txt"), "new notes");
  EXPECT_EQ(Names("/Other"), std::vector<std::string>{"notes.txt"});
  // 3 old bytes and 9 new: the fetch is the first quarter of the bar.
  const std::vector<int> percents = HostEvents::Get().Percents();
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.front(), 0);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_TRUE(std::find(percents.begin(), percents.end(), 25) != percents.end());
  // A single 100 means that the end of the fetch was not shown as the end of the whole operation;
  // it appears as 25 instead.
  EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});

  // An empty old file is fetched as such, and replaced.
  WriteFile(phone / "a/Other/empty.txt", "");
  // The listing kept for /Other was made before empty.txt existed. A new session reads it afresh,
  // so the upload is treated as an overwrite.
  host->FsDisconnect("\\");
  ASSERT_TRUE(Connect());
  HostString empty("/Other/empty.txt");
  ASSERT_EQ(Put(pc / "notes.txt", empty, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/empty.txt"), "new notes");
}

// A backup's restore: the name as the phone showed it and the bytes as they
// were, in folders that would otherwise rename or convert them.
TEST_F(Upload, ExactCopiesKeepNameAndBytes) {
  ASSERT_TRUE(Convert("-size 4x2 xc:'#FF0000' '" + (pc / "photo.JPEG").string() + "'"));
  WriteFile(pc / "Song.mmf", "MMMD song");
  WriteFile(pc / "Game.JAR", std::string(700, 'J'));
  WriteFile(pc / "Read.Me.TXT", "dots stay");
  // 16 pixels are far fewer than the folder's 128 x 128. An exact copy must not care, as it never
  // treats the bytes as a picture.
  WriteFile(phone / "a/Pictures/logo.ani", PhonePixels(0xF800, 16));
  ASSERT_TRUE(Connect());
  const struct {
    fs::path local;
    const char* remote;
    const char* stored;
  } cases[] = {
      {pc / "photo.JPEG", "/Pictures/photo.JPEG", "a/Pictures/photo.JPEG"},
      {pc / "Song.mmf", "/Sounds/Song.mmf", "a/Sounds/Song.mmf"},
      {pc / "Game.JAR", "/java/Game.JAR", "a/java/Game.JAR"},
      {pc / "Read.Me.TXT", "/Other/Read.Me.TXT", "a/Other/Read.Me.TXT"},
  };
  for (const auto& c : cases) {
    HostString remote(c.remote);
    ASSERT_EQ(Put(c.local, remote, FS_COPYFLAGS_EXACT), FS_FILE_OK) << c.remote;
    EXPECT_EQ(remote.text(), c.remote);
    EXPECT_EQ(ReadFile(phone / c.stored), ReadFile(c.local)) << c.remote;
  }
  // These are the names the folder rules would have given. Finding one would mean that the exact
  // flag was ignored.
  EXPECT_FALSE(fs::exists(phone / "a/Sounds/melody01.mel"));
  EXPECT_FALSE(fs::exists(phone / "a/java/Game_suite.jar"));

  // And back: a phone picture arrives as the phone holds it.
  HostString local((pc / "logo.ani").string());
  ASSERT_EQ(Get("/Pictures/logo.ani", local, FS_COPYFLAGS_EXACT), FS_FILE_OK);
  EXPECT_EQ(local.text(), (pc / "logo.ani").string());
  EXPECT_EQ(ReadFile(pc / "logo.ani"), PhonePixels(0xF800, 16));
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

// The command carries the name between quotes on one line, so a quote would end the name early and
// a line break would end the command. Such names are refused with nothing sent, not altered,
// because an exact copy must keep its name.
TEST_F(Upload, ExactNameTheCommandCannotCarryIsRefused) {
  WriteFile(pc / "x.txt", "x");
  ASSERT_TRUE(Connect());
  Enumerate("/Other");
  for (const char* name : {"/Other/say \"hi\".txt", "/Other/two\nlines.txt", "/Other/cr\r.txt"}) {
    HostString remote(name);
    EXPECT_EQ(Put(pc / "x.txt", remote, FS_COPYFLAGS_EXACT), FS_FILE_WRITEERROR) << name;
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(fs::is_empty(phone / "a/Other"));
}

// After a reconnect the phone is back in its root, so an upload into the
// folder entered before the disconnect must enter it again.
TEST_F(Upload, AfterAReconnectTheFolderIsEnteredAgain) {
  WriteFile(pc / "a.txt", "first");
  WriteFile(pc / "b.txt", "second");
  ASSERT_TRUE(Connect());
  HostString first("/Other/a.txt");
  ASSERT_EQ(Put(pc / "a.txt", first), FS_FILE_OK);
  host->FsDisconnect("/");
  ASSERT_TRUE(Connect());
  HostString second("/Other/b.txt");
  ASSERT_EQ(Put(pc / "b.txt", second), FS_FILE_OK);
  // Connect empties the log, so the folder command found here can only come from the second
  // session.
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+FSCD=\"/a/Other\""), commands.end())
      << sim->logText();
  EXPECT_EQ(ReadFile(phone / "a/Other/b.txt"), "second");
}

// A host that copies without listing the target folder first: the lookups
// and the listing kept for the folder are its own, not the root's.
TEST_F(Upload, UnlistedFolderIsLookedUpInItsOwnListing) {
  WriteFile(phone / "a/Other/notes.txt", "old");
  WriteFile(phone / "a/notes.txt", "root notes");
  WriteFile(pc / "notes.txt", "new notes");
  ASSERT_TRUE(Connect());
  HostString remote("/Other/notes.txt");
  EXPECT_EQ(Put(pc / "notes.txt", remote), FS_FILE_EXISTS);
  WriteFile(pc / "fresh.txt", "fresh");
  HostString fresh("/Other/fresh.txt");
  ASSERT_EQ(Put(pc / "fresh.txt", fresh), FS_FILE_OK);
  // The root's listing must show its own folders and notes.txt, without fresh.txt, which went into
  // /Other.
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"Other", "Pictures", "Sounds", "System", "Tones", "java",
                                                  "notes.txt"}));
  // The uploaded file stands last, after the one that was already there, not in alphabetical
  // order.
  EXPECT_EQ(Names("/Other"), (std::vector<std::string>{"notes.txt", "fresh.txt"}));
}

TEST_F(PhoneFiles, DeleteOnlyWhatTheFolderHolds) {
  WriteFile(phone / "a/Other/gone.txt", "bye");
  ASSERT_TRUE(Connect());
  // A name the folder does not hold is answered without an erase command. Paths with backslashes,
  // as in the next call, work like those with slashes.
  EXPECT_EQ(host->FsDeleteFile("/Other/none.txt"), FS_FALSE);
  EXPECT_FALSE(Sent("AT+FSFE"));
  EXPECT_EQ(host->FsDeleteFile("\\Other\\gone.txt"), FS_TRUE);
  EXPECT_FALSE(fs::exists(phone / "a/Other/gone.txt"));
  EXPECT_EQ(Names("/Other"), std::vector<std::string>{});
}

// The rows run in order on one phone, so a.txt has to outlive every row but the last, which moves
// it away. A move of a file onto itself must succeed without erasing it.
TEST_F(PhoneFiles, RenameCopiesAndMoveErases) {
  WriteFile(phone / "a/Other/a.txt", "file a");
  WriteFile(phone / "a/Other/taken.txt", "taken");
  ASSERT_TRUE(Connect());
  const struct {
    const char* from;
    const char* to;
    int32_t move, overwrite;
    int32_t result;
    bool fromStays;
  } cases[] = {
      {"/Other/none.txt", "/Other/b.txt", 0, 0, FS_FILE_NOTFOUND, false},
      {"/Other/a.txt", "/Other/taken.txt", 1, 0, FS_FILE_EXISTS, true},
      {"/Other/a.txt", "/Other/a.txt", 1, 0x100 | 1, FS_FILE_OK, true},  // only the low byte counts
      {"/Other/a.txt", "/Other/copy.txt", 0x100, 0, FS_FILE_OK, true},
      {"/Other/a.txt", "/java/moved.txt", 1, 0, FS_FILE_OK, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host->FsRenMovFile(c.from, c.to, c.move, c.overwrite, nullptr), c.result)
        << c.from << " " << c.to;
    EXPECT_EQ(fs::exists(phone / ("a" + std::string(c.from))), c.fromStays) << c.from << " " << c.to;
  }
  EXPECT_EQ(ReadFile(phone / "a/Other/copy.txt"), "file a");
  EXPECT_EQ(ReadFile(phone / "a/java/moved.txt"), "file a");
  EXPECT_EQ(ReadFile(phone / "a/Other/taken.txt"), "taken");
  EXPECT_EQ(Names("/Other"), (std::vector<std::string>{"taken.txt", "copy.txt"}));
  // The suite ending is for Java files; a .txt moved into /java keeps its name.
  EXPECT_EQ(Names("/java"), (std::vector<std::string>{"moved.txt", " [Компилировать Java]"}));
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zorvik_test
