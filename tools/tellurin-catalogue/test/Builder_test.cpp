// SPDX-License-Identifier: GPL-2.0-or-later
// tellurin-catalogue run as a process on a small games folder with good and
// bad games; the tree it makes is then served by a real nginx to a real
// catalogue update, and a game from it is installed with zorvik-cli on the
// simulated phone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <Magick++.h>
#include <QDir>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/test/core/HttpFixture.h"
#include "app/test/core/QuietUpdateView.h"
#include "app/test/games/JarMaker.h"
#include "core/Update.h"
#include "games/Jar.h"
#include "platform/CodePage.h"
#include "tools/phone-sim/PhoneSim.h"

namespace fs = std::filesystem;
using gamestest::MakeJar;
using gamestest::WriteFile;

namespace {

// Runs the built tool through a shell on a source tree made afresh for each test, and checks its
// exit code, its messages and the files it leaves. BuilderTest writes that tree and points OUT at
// nginx's root folder, so what a build writes is served at once. The first test follows the result
// through TUpdater into a program folder and on to the simulated phone; the others cover rebuilds,
// a failed build, unreadable news and bad usage. The source holds faults on purpose, so a build
// that works ends with 10, not 0.
[[maybe_unused]] auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testhttp::TQtEnvironment("Builder_test"));

// A file that cannot be opened reads as "", so where a missing file matters the tests ask
// fs::exists or list the folder with Files.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A PNG of the given size and colour.
std::string Png(const std::string& size, const std::string& colour) {
  Magick::Image image{Magick::Geometry(size), Magick::Color(colour)};
  // A blob has no file name to take the format from, so it is set before the write.
  image.magick("PNG");
  Magick::Blob blob;
  image.write(&blob);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// Gives format and size in one string, such as "GIF 128x128", so one comparison checks both. ping
// reads the image's properties without decoding its pixels.
std::string GifSize(const std::string& bytes) {
  Magick::Image image;
  image.ping(Magick::Blob(bytes.data(), bytes.size()));
  return image.magick() + " " + std::to_string(image.columns()) + "x" + std::to_string(image.rows());
}

// The defaults describe a game that passes the checks for both models, so a test names just the
// fields it wants different.
struct TGameSpec {
  std::string name = "Game", vendor = "Maker", version = "1.0", profile = "MIDP-1.0";
  std::string body = "class bytes";  // makes the .jar differ
  long sizeDelta = 0;                // added to the real size in the .jad
  std::string icon;                  // a member name for an icon of 20x20
};

// A suite dir/file.jad + .jar.
void MakeGame(const fs::path& dir, const std::string& file, const TGameSpec& g) {
  // The same attributes go into the manifest and the .jad, so the two agree and a game fails just
  // for the fault its spec asks for.
  const std::string attributes =
      "MIDlet-Name: " + g.name + "\r\nMIDlet-Vendor: " + g.vendor + "\r\nMIDlet-Version: " + g.version +
      "\r\nMicroEdition-Profile: " + g.profile + "\r\nMicroEdition-Configuration: CLDC-1.0\r\n";
  std::string manifest = "Manifest-Version: 1.0\r\n" + attributes;
  if (!g.icon.empty()) manifest += "MIDlet-1: " + g.name + ", /" + g.icon + ", x.Main\r\n";
  std::vector<std::pair<std::string, std::string>> members = {{"META-INF/MANIFEST.MF", manifest + "\r\n"},
                                                              {"x/Main.class", g.body}};
  if (!g.icon.empty()) members.push_back({g.icon, Png("20x20", "blue")});
  // The .jar is written first because the .jad states its size. ASSERT_TRUE leaves this function
  // alone; the test that called it runs on.
  ASSERT_TRUE(MakeJar(dir / (file + ".jar"), members));
  // With sizeDelta 10 a .jar of 700 bytes gets a .jad that says 710, which the size check must
  // catch.
  const auto size = static_cast<long>(fs::file_size(dir / (file + ".jar"))) + g.sizeDelta;
  WriteFile(dir / (file + ".jad"), attributes + "MIDlet-Jar-URL: " + file +
                                       ".jar\r\nMIDlet-Jar-Size: " + std::to_string(size) + "\r\n");
}

struct TRun {
  int code = -1;
  std::string out;
};

// Runs the command through sh, so callers put paths in single quotes. stderr is joined to stdout,
// and out holds both. code stays -1 when the process did not exit by itself, for example when a
// signal ended it.
TRun Shell(const std::string& command) {
  TRun r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The output has been read to its end by now, so the child cannot hang on a full pipe while
  // pclose waits for it.
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The lines that begin with prefix, sorted, so a comparison does not depend on the order in which
// the tool printed them.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

// Paths relative to root in byte order; folders are not listed, so an empty one left behind does
// not show.
std::vector<std::string> Files(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Magick::InitializeMagick(nullptr);
    // Without a running server the rest has no use; a fatal failure in SetUp also keeps the test
    // body from running.
    ASSERT_TRUE(nginx_.Running()) << nginx_.Error().toStdString();
    src_ = fs::path(work_.path().toStdString()) / "src";
    prog_ = fs::path(work_.path().toStdString()) / "prog";
    // The server's root is the tool's OUT, so nothing has to be copied between the build and the
    // update.
    out_ = nginx_.Root().toStdString();
    // The source gives three good games (good, iconic, and newer under SGH-E800) and six files to
    // leave out: sized, two words, the long name, newer under SGH-X100, orphan.jar and notes.doc.
    // The counts in the tests rest on this, so a file added here changes them.
    const fs::path arcade = src_ / "SGH-X100" / "Аркады";
    WriteFile(src_ / "news.txt", "Новости\nНовая игра «Хорошая».\n");
    WriteFile(src_ / "template.png", Png("64x64", "green"));
    // Pic: names the picture in the output: folder.png of this model comes out as
    // Base/dir/x100.gif.
    WriteFile(src_ / "SGH-X100/folder.txt", "Desc: Игры для SGH-X100\nPic: x100\nVersion: 2.0\n");
    WriteFile(src_ / "SGH-X100/folder.png", Png("300x300", "red"));
    WriteFile(arcade / "folder.txt", "Desc: An epic folder with pictures\nPic: arcade\n");
    WriteFile(arcade / "folder.png", Png("128x128", "white"));
    MakeGame(arcade, "good", {.name = "Good"});
    // Twice as wide as high, so the 128x128 expected later shows that the picture was fitted to
    // the screen and not just converted.
    WriteFile(arcade / "good.png", Png("256x128", "yellow"));
    // The double quotes in the name and the line break in the description are there to be changed:
    // the catalogue holds single quotes and one line.
    WriteFile(arcade / "good.txt",
              "Name: Хорошая \"игра\"\nOwner: Игорь\n\nПервая строка,\nвторая строка.\n");
    MakeGame(arcade, "iconic", {.name = "Iconic", .vendor = "Icons Inc", .icon = "icons/i.png"});
    MakeGame(arcade, "sized", {.name = "Sized", .sizeDelta = 10});
    // MIDP-2.0 is too new for the SGH-X100, so this copy is left out, while the same files under
    // SGH-E800 are kept.
    MakeGame(arcade, "newer", {.name = "Newer", .profile = "MIDP-2.0", .icon = "n.png"});
    MakeGame(arcade, "two words", {.name = "Two"});
    MakeGame(arcade / "Epic", "a_very_long_game_file_name_x", {.name = "Long"});
    WriteFile(arcade / "orphan.jar", "PK");
    WriteFile(arcade / "notes.doc", "words");
    // The same game for a phone that runs it.
    fs::create_directories(src_ / "SGH-E800" / "Разное");
    for (const char* ext : {".jad", ".jar"})
      fs::copy_file(arcade / (std::string("newer") + ext),
                    src_ / "SGH-E800" / "Разное" / (std::string("newer") + ext));
  }

  // Builds without --sign and without -q, so notes and the summary line are in the output. The
  // quotes keep paths with spaces whole.
  TRun Build() {
    return Shell(std::string(TELLURIN_CATALOGUE) + " '" + src_.string() + "' '" + out_.string() + "'");
  }

  testhttp::TNginx nginx_;
  QTemporaryDir work_;
  fs::path src_, prog_, out_;
};

TEST_F(BuilderTest, BuildsWhatTheUpdateReadsAndLeavesOutWhatWouldFail) {
  const TRun r = Build();
  EXPECT_EQ(r.code, 10) << r.out;  // incomplete
  EXPECT_EQ(
      Lines(r.out, "skipped "),
      (std::vector<std::string>{
          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one message split over two lines
          "skipped SGH-X100/Аркады/Epic/a_very_long_game_file_name_x.jad: the phone would store "
          "a_very_long_game_file_name_x_suite.jad as a_very_long_game_file_na_suite.jad",
          "skipped SGH-X100/Аркады/newer.jad: the game needs MIDP-2.0, the SGH-X100 runs MIDP-1.0",
          "skipped SGH-X100/Аркады/notes.doc: not a game, a picture of one or its text",
          "skipped SGH-X100/Аркады/orphan.jar: no .jad beside it",
          "skipped SGH-X100/Аркады/sized.jad: the .jar has " +
              std::to_string(fs::file_size(src_ / "SGH-X100/Аркады/sized.jar")) + " bytes, its .jad says " +
              std::to_string(fs::file_size(src_ / "SGH-X100/Аркады/sized.jar") + 10),
          "skipped SGH-X100/Аркады/two words.jad: the phone would store two words_suite.jad as "
          "two_words_suite.jad"}));
  EXPECT_NE(r.out.find("3 games in the catalogue, 6 left out"), std::string::npos) << r.out;
  // Nothing of the six files left out may appear here, and no work files either. newer is there
  // once, from the SGH-E800.
  EXPECT_EQ(Files(out_),
            (std::vector<std::string>{
                ".tellurin-catalogue", "Base/dir/arcade.gif", "Base/dir/dir.lst", "Base/dir/template.gif",
                "Base/dir/x100.gif", "Base/games/good.jad", "Base/games/good.jar", "Base/games/iconic.jad",
                "Base/games/iconic.jar", "Base/games/newer.jad", "Base/games/newer.jar", "Base/news.new",
                "Base/screen/good.gif", "Base/screen/iconic.gif", "Base/screen/newer.gif", "Javadata.zip"}));
  EXPECT_EQ(GifSize(ReadAll(out_ / "Base/screen/good.gif")), "GIF 128x128");
  EXPECT_EQ(GifSize(ReadAll(out_ / "Base/screen/iconic.gif")), "GIF 128x128");  // from the icon
  // This game has no picture beside it, so its icon is used, at a size taken from the model the
  // game was kept for.
  EXPECT_EQ(GifSize(ReadAll(out_ / "Base/screen/newer.gif")), "GIF 176x220");   // the E800's screen
  EXPECT_EQ(GifSize(ReadAll(out_ / "Base/dir/x100.gif")), "GIF 128x128");
  EXPECT_EQ(ReadAll(out_ / "Base/games/good.jar"), ReadAll(src_ / "SGH-X100/Аркады/good.jar"));
  // The names are sorted, without extension, with CRLF line ends and a closing "<end>" line.
  EXPECT_EQ(ReadAll(out_ / "Base/dir/dir.lst"), "arcade\r\ntemplate\r\nx100\r\n<end>\r\n");

  // The update of a fresh program folder takes the whole tree as it is.
  for (const char* d : {"Base/dir", "Base/screen", "Base/games"}) fs::create_directories(prog_ / d);
  TCatalogue catalogue;
  TQuietUpdateView view(catalogue, QString::fromStdString(prog_.string()));
  TUpdater updater(view, catalogue, QString::fromStdString(prog_.string()));
  TUpdateSettings settings;
  settings.ServerAddress = nginx_.Url();
  settings.UpdateMode = 3;
  settings.UpdateFolderPictures = true;
  updater.UpdateCatalogue(settings);
  // Three files are left out of the comparison: the tool's own state file, the archive, and
  // dir.lst.
  for (const auto& f : Files(out_)) {
    if (f != ".tellurin-catalogue" && f != "Javadata.zip" && f != "Base/dir/dir.lst") {
      EXPECT_EQ(ReadAll(prog_ / f), ReadAll(out_ / f)) << f;
    }
  }
  // The source news is UTF-8 with LF; the phone side's copy is Windows-1251 with CRLF, so it is
  // turned back before comparing.
  EXPECT_EQ(platform::Cp1251ToUtf8(ReadAll(prog_ / "Base/news.new")), "Новости\r\nНовая игра «Хорошая».\r\n");
  ASSERT_EQ(catalogue.GameCount(), 3);
  std::vector<QString> files;
  for (const TJavaBaseItem& g : catalogue.Games) files.push_back(g.File);
  // Models come in byte order, so SGH-E800 with newer stands before SGH-X100 with good and iconic.
  // The indexes 1 and 2 below rely on that.
  EXPECT_EQ(files, (std::vector<QString>{QStringLiteral("newer"), QStringLiteral("good"),
                                         QStringLiteral("iconic")}));
  // The order of the fields matters to the mid() calls below: mid(0, 1) takes the name and mid(2,
  // 2) the screenshot and owner, so size and description are passed over.
  auto fields = [](const TJavaBaseItem& g) { return QStringList{g.Name, g.Size, g.Screen, g.Owner, g.Desc}; };
  const QString goodSize = QString::number(fs::file_size(src_ / "SGH-X100/Аркады/good.jar"));
  EXPECT_EQ(fields(catalogue.Games[1]),
            (QStringList{QStringLiteral("Хорошая 'игра'"), goodSize, QStringLiteral("good.gif"),
                         QStringLiteral("Игорь"), QStringLiteral("Первая строка, вторая строка.")}));
  // Without a text file: the descriptor's name and vendor.
  EXPECT_EQ(
      fields(catalogue.Games[2]).mid(0, 1) + fields(catalogue.Games[2]).mid(2, 2),
      (QStringList{QStringLiteral("Iconic"), QStringLiteral("iconic.gif"), QStringLiteral("Icons Inc")}));
  EXPECT_EQ(catalogue.BaseVersion, QStringLiteral("2.0"));
  // Models sorted, each folder once; the folder's description holds "pic"
  // and still reads back whole, with its picture.
  std::vector<QString> folders;
  // Each folder becomes "name|picture|description"; one without a folder.txt, such as SGH-E800,
  // leaves both parts empty: "SGH-E800||".
  for (const TFolderItem& f : catalogue.Folders)
    folders.push_back(f.Name + QLatin1Char('|') + f.Pic + QLatin1Char('|') + f.Desc);
  EXPECT_EQ(folders, (std::vector<QString>{QStringLiteral("SGH-E800||"), QStringLiteral("Разное||"),
                                           QStringLiteral("SGH-X100|x100|Игры для SGH-X100"),
                                           QStringLiteral("Аркады|arcade|An epic folder with pictures"),
                                           QStringLiteral("Epic||")}));

  // A built game goes onto the simulated phone as it is.
  const fs::path phone = fs::path(work_.path().toStdString()) / "phone";
  // The phone's folders are made before the simulator starts on them.
  for (const char* d : {"a/java", "a/Sounds", "a/Pictures", "a/Other", "a/System"})
    fs::create_directories(phone / d);
  phonesim::Options o;
  o.root = phone;
  phonesim::PhoneSim sim(o);
  // Standard input comes from /dev/null, so a question from the program meets the end of input and
  // the test does not wait for an answer.
  const TRun install = Shell(std::string(ZORVIK_CLI) + " --port " + sim.slavePath() + " install '" +
                             (prog_ / "Base/games/good.jad").string() + "' </dev/null");
  EXPECT_EQ(install.code, 0) << install.out;
  // The game is stored under its file name with "_suite" added, the form the messages about names
  // that do not fit speak of.
  EXPECT_EQ(ReadAll(phone / "a/java/good_suite.jar"), ReadAll(src_ / "SGH-X100/Аркады/good.jar"));
}

TEST_F(BuilderTest, ARebuildWritesOnlyWhatChanged) {
  // The first build has to work, or "0 files written" below would mean nothing.
  ASSERT_EQ(Build().code, 10);
  const TRun again = Build();
  EXPECT_NE(again.out.find("0 files written"), std::string::npos) << again.out;

  // One game changes: its two files and the catalogue are written, nothing
  // else (its screenshot is made from the picture beside it, which stayed).
  const fs::path arcade = src_ / "SGH-X100" / "Аркады";
  std::map<std::string, fs::file_time_type> before;
  // Times are taken after the second build, so a file counts as touched just when the third one
  // wrote it.
  for (const auto& f : Files(out_)) before[f] = fs::last_write_time(out_ / f);
  // The longer body changes the size of the .jar, and with it the size line in the .jad and in the
  // catalogue.
  MakeGame(arcade, "good", {.name = "Good", .version = "1.0", .body = "a changed class, longer than before"});
  const TRun changed = Build();
  EXPECT_NE(changed.out.find("3 files written"), std::string::npos) << changed.out;
  std::vector<std::string> touched;
  for (const auto& f : Files(out_))
    if (!before.count(f) || before[f] != fs::last_write_time(out_ / f)) touched.push_back(f);
  // Four files are touched though the summary says 3: the state file is written as well but not
  // counted.
  EXPECT_EQ(touched, (std::vector<std::string>{".tellurin-catalogue", "Base/games/good.jad",
                                               "Base/games/good.jar", "Javadata.zip"}));
  std::string error;
  // Looks inside the archive, since a new time alone would not show that the catalogue holds the
  // new size.
  auto xml = games::ReadJarMember((out_ / "Javadata.zip").string(), "Javadata.xml", 1 << 20, error);
  ASSERT_TRUE(xml) << error;
  EXPECT_NE(xml->find("<size=\"" + std::to_string(fs::file_size(arcade / "good.jar")) + "\">"),
            std::string::npos);

  // A game that goes away, or starts failing its checks, takes its files along.
  fs::remove(arcade / "iconic.jad");
  // A size wrong by 3 bytes makes a game that was fine fail its check, which has to clear its old
  // files just as the missing iconic.jad does.
  MakeGame(arcade, "good", {.name = "Good", .version = "1.0", .body = "x", .sizeDelta = 3});
  const TRun removed = Build();
  EXPECT_EQ(removed.code, 10);
  for (const char* f : {"Base/games/iconic.jad", "Base/games/iconic.jar", "Base/screen/iconic.gif",
                        "Base/games/good.jad", "Base/games/good.jar", "Base/screen/good.gif"})
    EXPECT_FALSE(fs::exists(out_ / f)) << f;
  // The game that stayed good keeps its files, so the clearing is not a wipe of the folder.
  EXPECT_TRUE(fs::exists(out_ / "Base/games/newer.jar"));
  EXPECT_NE(removed.out.find("skipped SGH-X100/Аркады/iconic.jar: no .jad beside it"), std::string::npos);
}

// The catalogue goes in last, so a build that fails on the way keeps the
// old one, with no work files left behind, and the next build completes.
TEST_F(BuilderTest, ABuildThatFailsKeepsTheOldCatalogue) {
  ASSERT_EQ(Build().code, 10);
  const std::string catalogue = ReadAll(out_ / "Javadata.zip"), state = ReadAll(out_ / ".tellurin-catalogue");
  const fs::path arcade = src_ / "SGH-X100" / "Аркады";
  // The game has to change, or the build would have no reason to replace good.jar and would not
  // meet the obstacle below.
  MakeGame(arcade, "good", {.name = "Good", .version = "1.1", .body = "a new class"});
  fs::remove(out_ / "Base/games/good.jar");
  // A folder with a file in it now stands where good.jar belongs, and a file cannot be put in
  // place of that.
  WriteFile(out_ / "Base/games/good.jar/in the way", "x");
  const TRun failed = Build();
  EXPECT_EQ(failed.code, 2);
  EXPECT_NE(failed.out.find("cannot replace " + (out_ / "Base/games/good.jar").string()), std::string::npos)
      << failed.out;
  // The archive and the state file are compared byte for byte with those of the first build: a
  // state that ran ahead of the files would mislead the next build.
  EXPECT_EQ(ReadAll(out_ / "Javadata.zip"), catalogue);
  EXPECT_EQ(ReadAll(out_ / ".tellurin-catalogue"), state);
  EXPECT_FALSE(fs::exists(out_ / ".tellurin-catalogue.work"));

  // With the obstacle gone, the same source must build to the end. The archive now differs from
  // the old one, which shows that the failed run had really held it back.
  fs::remove_all(out_ / "Base/games/good.jar");
  EXPECT_EQ(Build().code, 10);
  EXPECT_NE(ReadAll(out_ / "Javadata.zip"), catalogue);
  EXPECT_EQ(ReadAll(out_ / "Base/games/good.jar"), ReadAll(arcade / "good.jar"));
}

// News that cannot be read is told and left out; the build goes on.
TEST_F(BuilderTest, NewsThatCannotBeReadIsANoteNotAFailure) {
  fs::remove(src_ / "news.txt");
  // A link to nothing is still listed as a folder entry, so the scan takes it as the news by its
  // name, and the failure comes when it is read. The old file is removed first, as create_symlink
  // does not replace one.
  fs::create_symlink(src_ / "nowhere.txt", src_ / "news.txt");
  const TRun run = Build();
  EXPECT_EQ(run.code, 10) << run.out;  // the fixture's skipped files
  EXPECT_NE(run.out.find("note: cannot read " + (src_ / "news.txt").string()), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(out_ / "Javadata.zip"));
  EXPECT_EQ(ReadAll(out_ / "Base/news.new"), "");
}

// Bad usage and unusable folders both end with 2. The first three calls give no folders, one too
// many and an unknown option.
TEST_F(BuilderTest, UsageAndFoldersThatCannotBeUsed) {
  const std::string b = TELLURIN_CATALOGUE;
  EXPECT_EQ(Shell(b).code, 2);
  EXPECT_EQ(Shell(b + " a b c").code, 2);
  EXPECT_EQ(Shell(b + " --frob a b").code, 2);
  const TRun help = Shell(b + " --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: tellurin-catalogue"), std::string::npos);
  const TRun missing = Shell(b + " '" + (src_ / "nothing").string() + "' '" + out_.string() + "'");
  EXPECT_EQ(missing.code, 2);
  // The whole output is compared, so the message must be the one line printed: no skipped files
  // and no summary.
  EXPECT_EQ(missing.out, "tellurin-catalogue: no such folder: " + (src_ / "nothing").string() + "\n");
  const TRun inside = Shell(b + " '" + src_.string() + "' '" + (src_ / "out").string() + "'");
  EXPECT_EQ(inside.code, 2);
  EXPECT_NE(inside.out.find("must not lie inside each other"), std::string::npos);
  // OUT inside SRC has to be refused before anything is made, or the output folder would become
  // part of the next scan.
  EXPECT_FALSE(fs::exists(src_ / "out"));
}

}  // namespace
