// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile inputs for the whole catalogue update on a real nginx: a catalogue
// of 5,000 games with unclosed quotes and names with path parts, a picture
// list naming "../x", and catalogue archives made by the zip tool with
// traversal, absolute and symbolic-link entries or a corrupt member, with
// settings and program files, with members and catalogues past their limits,
// and a disk too small for them. Each run ends with a clear message or skips
// the bad item, and nothing is written outside the program folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "app/test/core/HttpFixture.h"
#include "app/test/core/QuietUpdateView.h"
#include "core/Update.h"

namespace {

using testhttp::Sh;

[[maybe_unused]] auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testhttp::TQtEnvironment("Hostile_test"));

// Every path under root with its kind and content, symbolic links not followed.
std::map<QString, QByteArray> Tree(const QString& root) {
  std::map<QString, QByteArray> tree;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString rel = path.mid(root.size());
    if (info.isSymLink())
      tree[rel] = "link -> " + info.symLinkTarget().toUtf8();
    else if (info.isDir())
      tree[rel] = "folder";
    else
      tree[rel] = testhttp::ReadAll(path);
  }
  return tree;
}

QStringList SymbolicLinks(const QString& root) {
  QStringList links;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    if (QFileInfo(it.next()).isSymLink()) links << it.filePath();
  return links;
}

// A catalogue of `games` games in one folder; a few of them hostile.
QByteArray HostileCatalogue(int games) {
  QString text = QStringLiteral(
      "<model name=\"SGH-X100\" disp=\"128\" desc=\"\" vers=\"9.9\" pic=\"x100\">\r\n"
      "<folder name=\"Аркады\" desc=\"\" pic=\"../../outside/pic\">\r\n"
      "<game name=\"Без кавычки>\r\n<size=\"12\r\n<file=\"noquote\r\n</game>\r\n"
      "<game name=\"Путь\">\r\n<file=\"../../outside/evil\">\r\n<screen=\"/etc/passwd\">\r\n</game>\r\n");
  for (int i = 0; i < games; ++i)
    text += QStringLiteral(
                "<game name=\"Игра %1\">\r\n<size=\"100\">\r\n<file=\"g%1\">\r\n<screen=\"g%1.gif\">\r\n"
                "<owner=\"x\">\r\n<desc=\"d\">\r\n</game>\r\n")
                .arg(i);
  text += QStringLiteral("</folder>\r\n<end>\r\n");
  return *EncodeWindows1251(text);
}

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.Error().toStdString();
    ASSERT_TRUE(root_.isValid());
    for (const char* d : {"program/Base/dir", "program/Base/screen", "program/Base/games", "outside"})
      QDir(root_.path()).mkpath(QString::fromLatin1(d));
    Write(Local("Javadata.xml"),
          *EncodeWindows1251(QStringLiteral("<model name=\"Old\" vers=\"1\">\r\n<end>\r\n")));
    Write(root_.path() + "/outside/keep.txt", "mine");
    Write(Server("Base/news.new"), "news\r\n");
    Write(Server("Base/dir/dir.lst"), "../x\r\n../../outside/x\r\n/etc/x\r\narcade\r\n<end>\r\n");
    Write(Server("Base/dir/arcade.gif"), "GIF89a arcade");
    Write(Server("Base/x.gif"), "GIF89a outside the picture folder");
    settings_.ServerAddress = nginx_.Url();
    settings_.UpdateMode = 1;
    settings_.UpdateFolderPictures = true;
    updater_.TrustedKeyPath = root_.path() + "/no-key.pub";
  }

  static void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(testhttp::WriteText(path, data)) << path.toStdString();
  }
  QString Server(const QString& rel) const { return nginx_.Root() + "/" + rel; }
  QString Local(const QString& rel) const { return root_.path() + "/program/" + rel; }
  QString Stage() const { return nginx_.Root() + "/stage"; }

  // Javadata.zip from the stage folder with zip's own options.
  void MakeArchive(const QString& zipArgs) { Sh(Stage(), "rm -f ../Javadata.zip && zip -q " + zipArgs); }
  // Replaces the bytes `from` by `to` (same length) in the archive, where
  // they occur exactly `count` times.
  void PatchArchive(const QByteArray& from, const QByteArray& to, int count) {
    ASSERT_EQ(from.size(), to.size());
    QByteArray bytes = testhttp::ReadAll(Server("Javadata.zip"));
    ASSERT_EQ(bytes.count(from), count);
    bytes.replace(from, to);
    Write(Server("Javadata.zip"), bytes);
  }

  // Runs the update; checks that everything outside the program folder is
  // as it was and that no symbolic link was made inside it.
  void RunUpdate() {
    const auto outside = Tree(root_.path() + "/outside");
    const auto server = Tree(nginx_.Root());
    updater_.UpdateCatalogue(settings_);
    EXPECT_EQ(Tree(root_.path() + "/outside"), outside);
    EXPECT_EQ(Tree(nginx_.Root()), server);
    EXPECT_EQ(QDir(root_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"outside", "program"}));
    EXPECT_EQ(SymbolicLinks(Local("")), QStringList());
  }

  bool Logged(const QString& text) const { return view_.log.contains(text); }

  testhttp::TNginx nginx_;
  QTemporaryDir root_;
  TCatalogue catalogue_;
  TRecordingView view_{catalogue_, root_.path() + "/program"};
  TUpdater updater_{view_, catalogue_, root_.path() + "/program"};
  TUpdateSettings settings_;
};

TEST_F(HostileTest, BigCatalogueWithBadLinesAndEscapingEntriesLoadsAndStaysInside) {
  Write(Stage() + "/Javadata.xml", HostileCatalogue(5000));
  // Entries that would land in the folder beside the program folder: "../",
  // "a/../../", an absolute name (patched in after zip over a plain name of
  // the same length, in the local header and the central directory), and a
  // symbolic link to that folder with a member to be written through it.
  const QString outside = root_.path() + "/outside";
  const QByteArray absolute = (outside + "/abs.txt").toUtf8();
  const QByteArray plain(absolute.size(), 'a');
  Sh(Stage(),
     "mkdir -p ../outside Base/screen ../stage2/Base/screen/link && echo up > ../outside/up.txt && echo abs "
     "> " +
         QString(plain) + " && ln -s " + outside +
         " Base/screen/link && echo through > ../stage2/Base/screen/link/through.txt");
  MakeArchive("-y ../Javadata.zip Javadata.xml ../outside/up.txt Base/../../outside/up.txt " +
              QString(plain) +
              " Base/screen/link && cd ../stage2 && zip -q ../Javadata.zip Base/screen/link/through.txt");
  PatchArchive(plain, absolute, 2);
  Sh(Stage(), "rm -rf ../outside ../stage2 Base " + QString(plain));

  RunUpdate();
  EXPECT_EQ(view_.errors, QStringList());
  // The catalogue is the new one, whole; the bad lines give empty values.
  EXPECT_EQ(catalogue_.GameCount(), 5002);
  EXPECT_EQ(catalogue_.BaseVersion, "9.9");
  const TJavaBaseItem* unclosed = catalogue_.FindGame(QString());
  ASSERT_NE(unclosed, nullptr);
  EXPECT_EQ(unclosed->File, "");
  // The picture list's names with path parts are skipped, and said so.
  for (const char* name : {"../x", "../../outside/x", "/etc/x"})
    EXPECT_TRUE(Logged(UpdateText::SkippedName().arg(QString::fromLatin1(name)))) << name;
  EXPECT_TRUE(QFileInfo::exists(Local("Base/dir/arcade.gif")));
  EXPECT_FALSE(QFileInfo::exists(Local("Base/x.gif")));
  EXPECT_FALSE(QFileInfo(Local("Base/screen/link")).isSymLink());
}

TEST_F(HostileTest, GameWithPathPartsIsRefusedWithAClearMessage) {
  Write(Stage() + "/Javadata.xml", HostileCatalogue(3));
  MakeArchive("../Javadata.zip Javadata.xml");
  RunUpdate();
  ASSERT_EQ(catalogue_.GameCount(), 5);
  const TJavaBaseItem* evil = catalogue_.FindGame(QStringLiteral("Путь"));
  ASSERT_NE(evil, nullptr);
  Write(Server("outside/evil.jad"), "served where the name points");
  const auto before = Tree(root_.path());
  updater_.DownloadGame(settings_, evil->File);
  updater_.DownloadScreenshot(settings_, evil->Screen);
  EXPECT_EQ(Tree(root_.path()), before);
  EXPECT_EQ(view_.errors,
            (QStringList{UpdateText::BadName().arg(evil->File), UpdateText::BadName().arg(evil->Screen)}));
}

// Archives whose catalogue cannot be taken: the old catalogue stays, the
// user is told why (a logged line, or the archive's error box), and nothing
// lands outside.
TEST_F(HostileTest, ArchiveWithoutAUsableCatalogueKeepsTheOldOne) {
  const struct {
    const char* what;
    bool unreadable;  // the archive itself is refused, else only its catalogue
    std::function<void()> make;
  } cases[] = {
      {"corrupt catalogue member", false,
       [&] {
         Write(Stage() + "/Javadata.xml", HostileCatalogue(50));
         MakeArchive("-0 ../Javadata.zip Javadata.xml");
         PatchArchive("\"g7\"", "\"g8\"", 1);
       }},
      {"truncated archive", true,
       [&] {
         Write(Stage() + "/Javadata.xml", HostileCatalogue(50));
         MakeArchive("../Javadata.zip Javadata.xml");
         const QByteArray bytes = testhttp::ReadAll(Server("Javadata.zip"));
         Write(Server("Javadata.zip"), bytes.left(bytes.size() / 2));
       }},
      {"catalogue as a symbolic link", false,
       [&] {
         Sh(Stage(), "rm -f Javadata.xml && ln -s " + root_.path() + "/outside/keep.txt Javadata.xml");
         MakeArchive("-y ../Javadata.zip Javadata.xml");
         Sh(Stage(), "rm -f Javadata.xml");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_.log.clear();
    view_.errors.clear();
    const QByteArray old = testhttp::ReadAll(Local("Javadata.xml"));
    c.make();
    RunUpdate();
    EXPECT_EQ(testhttp::ReadAll(Local("Javadata.xml")), old);
    if (c.unreadable)
      EXPECT_EQ(view_.errors, QStringList{ZipText::kNotValid.arg(Local(UpdatePath::kArchive))});
    else
      EXPECT_TRUE(Logged(UpdateText::NoCatalogueInArchive().arg(UpdatePath::kArchive)));
  }
}

// An archive is a catalogue, not an installer: of its members only the
// catalogue and the files under Base/ that this catalogue names are
// unpacked.  The settings, program files and anything else stay out, each
// said so, and the user's settings keep their content and mode.
TEST_F(HostileTest, AnArchiveGivesOnlyTheCatalogueAndTheFilesItNames) {
  Write(Local("Tellurin.ini"), "[Update]\nServer=mine\n");
  ASSERT_TRUE(QFile::setPermissions(Local("Tellurin.ini"), QFile::ReadOwner | QFile::WriteOwner));
  Write(Stage() + "/Javadata.xml", HostileCatalogue(2));
  const QStringList known = {"Base/games/g0.jar", "Base/games/g1.jad", "Base/screen/g1.gif",
                             "Base/dir/x100.gif"};
  const QStringList foreign = {"Tellurin.ini",         "tellurin",       "zorvik.so",
                               "Base/games/g9.jar",    "Base/other.txt", "Base/dir/pic.gif",
                               "Base/screen/g0.gif.sh"};
  for (const QString& name : known + foreign)
    Write(Stage() + "/" + name, "from the archive: " + name.toUtf8());
  MakeArchive("-r ../Javadata.zip .");
  RunUpdate();
  EXPECT_EQ(catalogue_.GameCount(), 4);
  for (const QString& name : known) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(testhttp::ReadAll(Local(name)), "from the archive: " + name.toUtf8());
  }
  for (const QString& name : foreign) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(
        Logged(UpdateText::MemberDropped().arg(name, UpdatePath::kArchive, UpdateText::NotOfCatalogue())));
    if (name != "Tellurin.ini") {
      EXPECT_FALSE(QFileInfo::exists(Local(name)));
    }
  }
  EXPECT_EQ(testhttp::ReadAll(Local("Tellurin.ini")), "[Update]\nServer=mine\n");
  EXPECT_EQ(QFile::permissions(Local("Tellurin.ini")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// Members past their limits are left out, each with a line naming the
// limit; the others come out.  A catalogue member past the catalogue's
// size limit leaves the old catalogue in place.
TEST_F(HostileTest, MembersPastTheirLimitsAreLeftOutAndSaidSo) {
  Write(Stage() + "/Javadata.xml", HostileCatalogue(3));
  Sh(Stage(),
     QStringLiteral(
         "mkdir -p Base/games Base/screen && head -c %1 /dev/zero > Base/games/g0.jar && "
         "head -c %2 /dev/zero > Base/screen/g0.gif && head -c %2 /dev/urandom > Base/screen/g1.gif && "
         "head -c 2000003 /dev/zero > Base/games/g2.jar && ln -s /etc/passwd Base/games/g1.jad")
         .arg(UpdateLimit::kMemberBytes + 1)
         .arg(2 * TUnzParams::kRatioFloorBytes));
  MakeArchive("-ry ../Javadata.zip .");
  // One that says it holds 100 bytes, in its local header and the
  // directory, and unpacks to 2,000,003.
  PatchArchive(QByteArray("\x83\x84\x1e\x00", 4), QByteArray("\x64\x00\x00\x00", 4), 2);
  RunUpdate();
  EXPECT_EQ(catalogue_.GameCount(), 5);
  EXPECT_TRUE(
      Logged(UpdateText::MemberDropped().arg("Base/games/g0.jar", UpdatePath::kArchive,
                                             UpdateText::MemberTooLarge().arg(UpdateLimit::kMemberBytes))));
  EXPECT_TRUE(
      Logged(UpdateText::MemberDropped().arg("Base/screen/g0.gif", UpdatePath::kArchive,
                                             UpdateText::MemberRatio().arg(UpdateLimit::kExpansionRatio))));
  EXPECT_TRUE(Logged(UpdateText::MemberDropped().arg("Base/games/g2.jar", UpdatePath::kArchive,
                                                     UpdateText::MemberLonger().arg(100))))
      << view_.log.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(Local("Base/games/g0.jar")));
  EXPECT_FALSE(QFileInfo::exists(Local("Base/games/g2.jar")));
  EXPECT_FALSE(QFileInfo::exists(Local("Base/screen/g0.gif")));
  // A link stored as a member is no file of the catalogue.
  EXPECT_TRUE(Logged(UpdateText::MemberDropped().arg("Base/games/g1.jad", UpdatePath::kArchive,
                                                     UpdateText::MemberNotAFile())))
      << view_.log.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo(Local("Base/games/g1.jad")).exists() ||
               QFileInfo(Local("Base/games/g1.jad")).isSymLink());
  EXPECT_EQ(QFileInfo(Local("Base/screen/g1.gif")).size(), 2 * TUnzParams::kRatioFloorBytes);
  // Four files of the catalogue did not arrive: the update ends as a failure.
  EXPECT_EQ(view_.errors, QStringList{UpdateText::SomeFailed().arg(4)});

  // A catalogue one byte past its size limit is not even unpacked.
  const QByteArray old = testhttp::ReadAll(Local("Javadata.xml"));
  Sh(Stage(),
     QStringLiteral("rm -rf Base && truncate -s %1 Javadata.xml").arg(CatalogueLimit::kFileBytes + 1));
  MakeArchive("../Javadata.zip Javadata.xml");
  view_.log.clear();
  RunUpdate();
  EXPECT_TRUE(Logged(UpdateText::MemberDropped().arg(
      "Javadata.xml", UpdatePath::kArchive, UpdateText::MemberTooLarge().arg(CatalogueLimit::kFileBytes))));
  EXPECT_TRUE(Logged(UpdateText::NoCatalogueInArchive().arg(UpdatePath::kArchive)));
  EXPECT_EQ(testhttp::ReadAll(Local("Javadata.xml")), old);
  EXPECT_EQ(catalogue_.GameCount(), 5);
}

// A catalogue beyond a limit of its own is refused after unpacking, with
// the limit named: the catalogue in place and its checked copy stay, and
// a start whose catalogue was spoilt meanwhile opens that copy.
TEST_F(HostileTest, ACatalogueBeyondItsLimitsLeavesTheLastGoodOneInPlace) {
  Write(Stage() + "/Javadata.xml", HostileCatalogue(3));
  MakeArchive("../Javadata.zip Javadata.xml");
  RunUpdate();
  ASSERT_EQ(catalogue_.GameCount(), 5);
  const QByteArray good = testhttp::ReadAll(Local("Javadata.xml"));
  EXPECT_EQ(testhttp::ReadAll(Local(kGoodCatalogueName)), good);

  // The 72 MB catalogue (200,000 folders deep and a value of 64 MiB),
  // stored so that it unpacks; and one only a folder too deep.
  auto nested = [](int depth, const QByteArray& value) {
    QByteArray text = "<model name=\"Evil\" vers=\"6.6\">\r\n";
    for (int i = 0; i < depth; ++i) text += "<folder name=\"F\">\r\n";
    text += "<game name=\"G\">\r\n<desc=\"" + value + "\">\r\n";
    for (int i = 0; i < depth; ++i) text += "</folder>\r\n";
    return text + "<end>\r\n";
  };
  const QString tooDeep = CatalogueText::Refused().arg(
      UpdatePath::kCatalogue,
      CatalogueText::TooDeep().arg(CatalogueLimit::kDepth + 2).arg(CatalogueLimit::kDepth));
  const struct {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"72 MB", nested(200000, QByteArray(64 * 1024 * 1024, 'x'))},
      {"a folder too deep", nested(CatalogueLimit::kDepth + 1, "d")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Stage() + "/Javadata.xml", c.text);
    MakeArchive("-0 ../Javadata.zip Javadata.xml");
    view_.log.clear();
    view_.errors.clear();
    RunUpdate();
    EXPECT_TRUE(Logged(UpdateText::CatalogueNotTaken().arg(UpdatePath::kArchive, tooDeep)))
        << view_.log.join('\n').toStdString();
    EXPECT_EQ(view_.errors, QStringList{UpdateText::SomeFailed().arg(1)});
    EXPECT_EQ(testhttp::ReadAll(Local("Javadata.xml")), good);
    EXPECT_EQ(testhttp::ReadAll(Local(kGoodCatalogueName)), good);
    EXPECT_EQ(catalogue_.GameCount(), 5);
    EXPECT_EQ(QDir(Local("")).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"Base", "Javadata.good", "Javadata.xml"}));
  }

  // Spoilt in place, here by a value past its limit.
  Write(Local("Javadata.xml"), nested(1, QByteArray(CatalogueLimit::kValueBytes + 1, 'd')));
  TCatalogue started;
  const TCatalogueLoadResult r = started.Load(Local(""));
  EXPECT_TRUE(r.TreeReplaced);
  EXPECT_EQ(started.GameCount(), 5);
  EXPECT_TRUE(r.Error.contains(CatalogueText::OpenedGood().arg(kGoodCatalogueName))) << r.Error.toStdString();
  EXPECT_TRUE(r.Error.contains(CatalogueText::LongValue().arg(4).arg(CatalogueLimit::kValueBytes)))
      << r.Error.toStdString();
}

// A full disk, for real: the test runs again in user and mount namespaces
// of its own (where the machine allows them), with the program folder on a
// 4 MiB file system.  An archive larger than the free space is not
// fetched, a member larger than what is left is not unpacked, each with a
// line saying the disk is full, and no part of either is left.
TEST_F(HostileTest, AFullDiskIsNamedAndLeavesNothingHalfWritten) {
  static const char* const kDisk = "TELLURIN_TEST_SMALL_DISK";  // where it is mounted
  if (!qEnvironmentVariableIsSet(kDisk)) {
    // Mounted as the namespace's root; the test itself runs as another
    // user there, so that nginx does not act as root.  The same steps with
    // `true` first show whether the machine allows them.
    const QTemporaryDir disk;
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=4m tmpfs \"$1\" && exec unshare -U --map-user=4242 --map-group=4242 \"$0\" "
        "\"$2\"");
    auto run = [&](QProcess& p, const QString& program, const QString& argument) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(kDisk, disk.path());
      p.setProcessEnvironment(env);
      p.setProcessChannelMode(QProcess::MergedChannels);
      p.start("unshare", {"-rm", "sh", "-c", script, program, disk.path(), argument});
    };
    QProcess probe;
    run(probe, "true", {});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
      GTEST_SKIP() << "no user and mount namespace here: " << probe.readAll().toStdString();
    QProcess inside;
    run(inside, QCoreApplication::applicationFilePath(),
        "--gtest_filter=HostileTest.AFullDiskIsNamedAndLeavesNothingHalfWritten");
    ASSERT_TRUE(inside.waitForFinished(120000));
    const QString out = QString::fromUtf8(inside.readAll());
    EXPECT_EQ(inside.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return;
  }
  ASSERT_TRUE(QDir(Local("")).removeRecursively());
  ASSERT_TRUE(QFile::link(qEnvironmentVariable(kDisk), root_.path() + "/program"));
  QDir(Local("")).mkpath("Base");
  Write(Local("Javadata.xml"),
        *EncodeWindows1251(QStringLiteral("<model name=\"Old\" vers=\"1\">\r\n<end>\r\n")));
  settings_.UpdateFolderPictures = false;
  Write(Stage() + "/Javadata.xml", HostileCatalogue(1));
  const QString member = "Base/games/g0.jar";
  const struct {
    const char* what;
    int memberBytes;
    QString line;  // the start of the line that names the full disk
    QStringList left;
  } cases[] = {
      {"the archive",
       5 << 20,
       UpdateText::FailedDiskFull().arg(settings_.ServerAddress + UpdatePath::kArchive, UpdatePath::kArchive),
       {"Base", "Javadata.xml"}},
      {"a member",
       5 << 19,
       UpdateText::MemberDropped()
           .arg(member, UpdatePath::kArchive, UpdateText::DiskFree())
           .section("%1", 0, 0),
       {"Base", "Javadata.good", "Javadata.xml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sh(Stage(),
       QStringLiteral("mkdir -p Base/games && head -c %1 /dev/urandom > %2").arg(c.memberBytes).arg(member));
    MakeArchive("-r ../Javadata.zip .");
    const QByteArray before = testhttp::ReadAll(Local("Javadata.xml"));
    view_.log.clear();
    view_.errors.clear();
    RunUpdate();
    EXPECT_TRUE(std::any_of(view_.log.begin(), view_.log.end(), [&](const QString& line) {
      return line.startsWith(c.line);
    })) << view_.log.join('\n').toStdString();
    EXPECT_EQ(view_.errors, QStringList{UpdateText::SomeFailed().arg(1)});
    EXPECT_FALSE(QFileInfo::exists(Local(member)));
    EXPECT_EQ(QDir(Local("")).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot), c.left);
    EXPECT_EQ(QDir(Local("Base/games")).entryList(QDir::Hidden | QDir::Files), QStringList());
    // The catalogue changes only where its archive came whole.
    EXPECT_EQ(testhttp::ReadAll(Local("Javadata.xml")) == before, c.left.size() == 2);
  }
}

}  // namespace
