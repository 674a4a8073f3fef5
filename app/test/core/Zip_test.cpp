// SPDX-License-Identifier: GPL-2.0-or-later
// TZip against archives made at test time by the zip tool (and python's
// zipfile where zip cannot make the case).
#include "core/Zip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include "app/test/core/HttpFixture.h"

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using testhttp::ReadAll;
using testhttp::Sh;

// Returns paths relative to dir, sorted because directory iteration order is not fixed and callers
// compare the list with literal values. Hidden files are included, so a leftover temporary file
// shows up in the size checks. Symbolic links to directories are not followed.
QStringList FilesUnder(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
  out.sort();
  return out;
}

// The text of the ZipException that opening `archive` raises; "" when none.
QString OpenError(TZip& zip, const QString& archive) {
  // Only ZipException is turned into text; another exception type passes through and fails the
  // calling test.
  try {
    zip.SetArchiveFileName(archive);
  } catch (const ZipException& e) {
    return e.message();
  }
  return {};
}

// Each test gets its own temporary folder: input files go in src, archives beside it in the root,
// and out is the extraction target. The members below start fresh for each test, but not for each
// pass of a loop inside one.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works with an empty dir_.
    ASSERT_TRUE(tmp_.isValid());
    dir_ = tmp_.path();
    QDir(dir_).mkpath(QStringLiteral("src"));
    QDir(dir_).mkpath(QStringLiteral("out"));
  }
  QString P(const QString& rel) const { return dir_ + QLatin1Char('/') + rel; }

  // Records what the component asks and answers from a script.
  void Script(TZip& zip) {
    // The lambdas capture the fixture, not copies of its values. answer_ and password_ are
    // therefore read when the question comes, and a test may set them after calling Script.
    zip.Prompts.Information = [this](const QString& t) { informed_ << t; };
    zip.Prompts.Ask = [this](const QString& t, TZipIcon, TZipAnswer def) {
      asked_ << t;
      defaults_.push_back(def);
      return answer_;
    };
    // Password questions go into the same asked_ list as the yes/no ones but add nothing to
    // defaults_. Until a test sets password_, the reply is nullopt.
    zip.Prompts.Password = [this](const QString& t) -> std::optional<QString> {
      asked_ << t;
      return password_;
    };
  }

  QTemporaryDir tmp_;
  QString dir_;
  // informed_ holds plain notices and asked_ holds questions, so a test can tell a refusal that
  // only informs from one that waits for an answer.
  QStringList informed_, asked_;
  std::vector<TZipAnswer> defaults_;
  TZipAnswer answer_ = TZipAnswer::No;
  std::optional<QString> password_;
};

TEST_F(ZipTest, MissingArchiveIsCreatedEmptyAndExtractsNothing) {
  TZip zip;
  bool changed = false;
  zip.OnContentsChanged = [&](TZip&) { changed = true; };
  zip.SetArchiveFileName(P("new.zip"));
  const QByteArray bytes = ReadAll(P("new.zip"));
  // 22 bytes is an end record with no archive comment: the four signature bytes and 18 bytes of
  // fields, all zero because there are no entries.
  ASSERT_EQ(bytes.size(), 22);
  EXPECT_EQ(bytes.left(4), QByteArray("PK\x05\x06", 4));
  EXPECT_EQ(bytes.mid(4), QByteArray(18, '\0'));
  EXPECT_TRUE(changed);
  EXPECT_EQ(zip.Count(), 0);
  EXPECT_EQ(zip.EndRecord().Position, 0);
  zip.TargetFolder = P("out");
  EXPECT_EQ(zip.Extract(), 0);
  EXPECT_TRUE(FilesUnder(P("out")).isEmpty());
}

TEST_F(ZipTest, ArchiveInAMissingFolderIsRefused) {
  TZip zip;
  EXPECT_EQ(OpenError(zip, P("no/such/folder/a.zip")), ZipText::kDriveAccess);
  EXPECT_FALSE(QFileInfo::exists(P("no/such/folder/a.zip")));
}

// The end record takes 22 bytes before the comment. With 65513 comment bytes it starts exactly
// 65535 bytes from the end and is found; with 65514 it starts at 65536, one byte outside the
// searched tail, and the archive is refused.
TEST_F(ZipTest, EndRecordIsSearchedInTheLast65535Bytes) {
  struct Case {
    int comment;
    bool found;
  };
  for (const Case c : {Case{65513, true}, Case{65514, false}}) {
    SCOPED_TRACE(c.comment);
    const QString name = QStringLiteral("c%1.zip").arg(c.comment);
    Sh(dir_, QStringLiteral("echo hello > a.txt; python3 -c \"import zipfile\n"
                            "z=zipfile.ZipFile('%1','w')\nz.write('a.txt')\n"
                            "z.comment=b'x'*%2\nz.close()\"")
                 .arg(name)
                 .arg(c.comment));
    const qint64 size = QFileInfo(P(name)).size();
    TZip zip;
    if (c.found) {
      zip.SetArchiveFileName(P(name));
      EXPECT_EQ(zip.EndRecord().Position, size - 22 - c.comment);
      EXPECT_EQ(zip.EndRecord().Comment, QString(c.comment, QLatin1Char('x')));
      ASSERT_EQ(zip.Count(), 1);
      EXPECT_EQ(zip.Files()[0].Name, QStringLiteral("a.txt"));
    } else {
      EXPECT_EQ(OpenError(zip, P(name)), ZipText::kNotValid.arg(P(name)));
    }
  }
}

TEST_F(ZipTest, CentralDirectoryUpTo1024000BytesIsRead) {
  // 1000 empty entries of 46 + 8 (name) + 970 (entry comment) = 1024 bytes;
  // the second archive has one comment byte more.
  for (const int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    const QString name = QStringLiteral("d%1.zip").arg(extra);
    // The two arg calls fill the lowest markers, %1 and %2, so python's own %03d stays intact. A
    // third arg call could break that. Only entry 0 gets the extra comment byte, which raises the
    // directory from 1024000 to 1024001 bytes.
    Sh(dir_, QStringLiteral("python3 -c \"import zipfile\n"
                            "z=zipfile.ZipFile('%1','w')\n"
                            "for i in range(1000):\n"
                            "  zi=zipfile.ZipInfo('f%03d.txt' % i)\n"
                            "  zi.comment=b'c'*(970+(%2 if i==0 else 0))\n"
                            "  z.writestr(zi,b'')\n"
                            "z.close()\"")
                 .arg(name)
                 .arg(extra));
    TZip zip;
    if (extra == 0) {
      zip.SetArchiveFileName(P(name));
      EXPECT_EQ(zip.EndRecord().CentralSize, 1024000u);
      ASSERT_EQ(zip.Count(), 1000);
      EXPECT_EQ(zip.Files()[999].Name, QStringLiteral("f999.txt"));
    } else {
      EXPECT_EQ(OpenError(zip, P(name)), ZipText::kNotValid.arg(P(name)));
      EXPECT_EQ(zip.Count(), 0);
    }
  }
}

// Removing every P from the random bytes makes sure junk.zip cannot hold a PK signature by chance.
// In bad.zip the end record is readable and claims one entry in a 46-byte directory (octal 056) at
// offset 0, where there are only X characters, so the failure comes one step later and has a
// different text.
TEST_F(ZipTest, BrokenArchivesRaiseTheirTexts) {
  // Not an archive at all; and an end record whose directory does not
  // start with a directory header.
  Sh(dir_,
     QStringLiteral(
         "head -c 3000 /dev/urandom | tr -d 'P' > junk.zip\n"
         "printf 'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX' > bad.zip\n"
         "printf 'PK\\005\\006\\0\\0\\0\\0\\001\\0\\001\\0\\056\\0\\0\\0\\0\\0\\0\\0\\0\\0' >> bad.zip"));
  struct Case {
    const char* file;
    QString text;
  };
  for (const Case& c :
       {Case{"junk.zip", ZipText::kNotValid.arg(P("junk.zip"))}, Case{"bad.zip", ZipText::kCentralHeader}}) {
    SCOPED_TRACE(c.file);
    TZip zip;
    EXPECT_EQ(OpenError(zip, P(QString::fromLatin1(c.file))), c.text);
    EXPECT_EQ(zip.Count(), 0);
  }
}

TEST_F(ZipTest, StoredDeflatedCommentedAndSelfExtractingArchivesUnpack) {
  // The -0 switch stores a.txt unpacked (method 0), while sub/b.txt is repetitive enough to be
  // deflated (method 8). For sfx.zip, 7000 bytes are put in front and zip -A then adjusts the
  // recorded offsets to match, so both archives must give the same results.
  Sh(P("src"), QStringLiteral("printf 'stored text\\n' > a.txt\n"
                              "mkdir -p sub; seq 1 20000 > sub/b.txt\n"
                              "zip -q -0 ../plain.zip a.txt\n"
                              "zip -q ../plain.zip sub/b.txt\n"
                              "printf 'catalogue archive\\n' | zip -q -z ../plain.zip\n"
                              "head -c 7000 /dev/urandom > ../stub.bin\n"
                              "cat ../stub.bin ../plain.zip > ../sfx.zip\n"
                              "zip -q -A ../sfx.zip"));
  for (const char* archive : {"plain.zip", "sfx.zip"}) {
    SCOPED_TRACE(archive);
    const QString out = P(QStringLiteral("out/") + QString::fromLatin1(archive));
    QDir().mkpath(out);
    TZip zip;
    zip.SetArchiveFileName(P(QString::fromLatin1(archive)));
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Files()[0].Name, QStringLiteral("a.txt"));
    EXPECT_EQ(zip.Files()[0].Method, 0);
    EXPECT_EQ(zip.Files()[1].Name, QStringLiteral("sub/b.txt"));
    EXPECT_EQ(zip.Files()[1].Method, 8);
    EXPECT_EQ(zip.EndRecord().Comment, QStringLiteral("catalogue archive"));
    QStringList begun;
    // Starting at -1 separates an end event that never fired from one that reported zero files.
    int ended = -1;
    zip.OnZEDBeginFileEvent = [&](TZip&, const QString& f, qint64, int, qint64) { begun << f; };
    zip.OnZEDEndBatchEvent = [&](TZip&, int skipped, int count, qint64) { ended = count - skipped; };
    zip.TargetFolder = out;
    EXPECT_EQ(zip.Extract(), 2);
    EXPECT_EQ(begun, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}));
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(ReadAll(out + QStringLiteral("/a.txt")), ReadAll(P("src/a.txt")));
    EXPECT_EQ(ReadAll(out + QStringLiteral("/sub/b.txt")), ReadAll(P("src/sub/b.txt")));
  }
  // A name list picks entries and is emptied afterwards.
  TZip zip;
  // This pass extracts straight into out, so its paths do not collide with the per-archive
  // subfolders filled by the loop above.
  zip.SetArchiveFileName(P("plain.zip"));
  zip.TargetFolder = P("out");
  zip.NameList << QStringLiteral("sub/b.txt");
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_TRUE(zip.NameList.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(P("out/sub/b.txt")));
  EXPECT_FALSE(QFileInfo::exists(P("out/a.txt")));
}

// The zipped files are all dated 2020. The 2019 local file is replaced and the missing one is
// created, giving a count of 2; the 2021 file and the one with an equal time stay. Equal times
// work because 12:00:00 is an even second, which fits the two-second steps of ZIP's DOS time
// field.
TEST_F(ZipTest, UpdateFlagReplacesExactlyTheOlderFiles) {
  Sh(P("src"), QStringLiteral("for f in older newer same fresh; do echo \"zipped $f\" > $f.txt; done\n"
                              "touch -d '2020-06-01 12:00:00' *.txt\n"
                              "zip -q ../u.zip older.txt newer.txt same.txt fresh.txt\n"
                              "cd ../out\n"
                              "for f in older newer same; do echo \"local $f\" > $f.txt; done\n"
                              "touch -d '2019-01-01 12:00:00' older.txt\n"
                              "touch -d '2021-01-01 12:00:00' newer.txt\n"
                              "touch -d '2020-06-01 12:00:00' same.txt"));
  TZip zip;
  Script(zip);
  zip.SetArchiveFileName(P("u.zip"));
  zip.TargetFolder = P("out");
  // The test relies on the update flag being the default, so it stops here if that changes.
  ASSERT_EQ(zip.ExtractFlags, kZipUpdate);
  EXPECT_EQ(zip.Extract(), 2);
  EXPECT_EQ(ReadAll(P("out/older.txt")), "zipped older\n");
  EXPECT_EQ(ReadAll(P("out/newer.txt")), "local newer\n");
  EXPECT_EQ(ReadAll(P("out/same.txt")), "local same\n");
  EXPECT_EQ(ReadAll(P("out/fresh.txt")), "zipped fresh\n");
  // The extracted file takes the archived time, not the time of extraction; otherwise later update
  // runs would compare against the wrong date.
  EXPECT_EQ(QFileInfo(P("out/older.txt")).lastModified(), QFileInfo(P("src/older.txt")).lastModified());
  EXPECT_TRUE(asked_.isEmpty());
  EXPECT_EQ(FilesUnder(P("out")).size(), 4);  // no temporary file left
}

TEST_F(ZipTest, EntriesLeavingTheTargetFolderAreSkipped) {
  // Nine entries: good.txt and dir/fine.txt may be written, the other seven not. They cover a
  // stored symbolic link (zip -y), parent steps at the start and in the middle, an absolute path,
  // a drive letter, a backslash, and escape/, which looks local but is a link leading out. The
  // eight backslashes shrink to one through C++, the shell and python.
  Sh(dir_, QStringLiteral("mkdir -p outside; echo secret > outside/keep.txt\n"
                          "ln -s \"$PWD/outside\" out/escape\n"
                          "cd src; echo ok > good.txt; ln -s ../outside/keep.txt link\n"
                          "zip -q -y ../h.zip good.txt link\n"
                          "python3 -c \"import zipfile\n"
                          "z=zipfile.ZipFile('../h.zip','a')\n"
                          "for n in ['../evil1.txt','/tmp/evil2.txt','C:/evil3.txt','a/../../evil4.txt',"
                          "'..\\\\\\\\evil5.txt','escape/evil6.txt','dir/fine.txt']:\n"
                          "  z.writestr(n, b'evil')\n"
                          "z.close()\""));
  TZip zip;
  zip.SetArchiveFileName(P("h.zip"));
  ASSERT_EQ(zip.Count(), 9);
  int skipped = -1;
  zip.OnZEDEndBatchEvent = [&](TZip&, int s, int, qint64) { skipped = s; };
  zip.TargetFolder = P("out");
  EXPECT_EQ(zip.Extract(), 2);
  EXPECT_EQ(skipped, 7);
  EXPECT_EQ(ReadAll(P("out/good.txt")), "ok\n");
  EXPECT_EQ(ReadAll(P("out/dir/fine.txt")), "evil");
  // exists() follows a link and isSymLink() looks at the link itself, so a dangling link would be
  // noticed too.
  EXPECT_FALSE(QFileInfo(P("out/link")).exists() || QFileInfo(P("out/link")).isSymLink());
  EXPECT_EQ(FilesUnder(P("outside")), QStringList{QStringLiteral("keep.txt")});
  EXPECT_EQ(ReadAll(P("outside/keep.txt")), "secret\n");
  EXPECT_FALSE(QFileInfo::exists(dir_ + QStringLiteral("/evil1.txt")));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil2.txt")));
}

TEST_F(ZipTest, DamagedMemberAsksTheCrcQuestion) {
  // Flip one byte inside the stored data of bad.txt.
  Sh(P("src"), QStringLiteral("seq 1 500 > bad.txt; echo fine > fine.txt\n"
                              "zip -q -0 ../crc.zip bad.txt fine.txt\n"
                              "python3 -c \"import zipfile,struct\n"
                              "z=zipfile.ZipFile('../crc.zip'); i=z.getinfo('bad.txt'); z.close()\n"
                              "d=bytearray(open('../crc.zip','rb').read())\n"
                              "n,e=struct.unpack('<HH',d[i.header_offset+26:i.header_offset+30])\n"
                              "d[i.header_offset+30+n+e+100]^=0x5a\n"
                              "open('../crc.zip','wb').write(d)\""));
  const QByteArray original = ReadAll(P("src/bad.txt"));
  for (const TZipAnswer a : {TZipAnswer::No, TZipAnswer::Yes}) {
    SCOPED_TRACE(a == TZipAnswer::Yes ? "yes" : "no");
    // Both passes share the fixture, so the output folder and the recorded questions are reset;
    // otherwise the second pass would see files and prompts from the first.
    QDir(P("out")).removeRecursively();
    QDir().mkpath(P("out"));
    asked_.clear();
    defaults_.clear();
    answer_ = a;
    TZip zip;
    Script(zip);
    zip.SetArchiveFileName(P("crc.zip"));
    zip.TargetFolder = P("out");
    // Answering No drops the damaged member but extraction goes on to fine.txt, giving 1. Yes
    // keeps the damaged file and counts it, giving 2.
    EXPECT_EQ(zip.Extract(), a == TZipAnswer::Yes ? 2 : 1);
    EXPECT_EQ(asked_, QStringList{ZipText::kCrcError.arg(QStringLiteral("bad.txt"))});
    ASSERT_EQ(defaults_.size(), 1u);
    EXPECT_EQ(defaults_[0], TZipAnswer::No);
    EXPECT_EQ(ReadAll(P("out/fine.txt")), "fine\n");
    if (a == TZipAnswer::Yes) {
      const QByteArray got = ReadAll(P("out/bad.txt"));
      EXPECT_EQ(got.size(), original.size());
      EXPECT_NE(got, original);
    } else {
      EXPECT_FALSE(QFileInfo::exists(P("out/bad.txt")));
    }
    // The exact file count also shows that no partial or temporary file remains after either
    // answer.
    EXPECT_EQ(FilesUnder(P("out")).size(), a == TZipAnswer::Yes ? 2 : 1);
  }
}

TEST_F(ZipTest, EncryptedMemberAsksForThePassword) {
  Sh(P("src"), QStringLiteral("echo hidden > s.txt; zip -q -P opensesame ../p.zip s.txt"));
  TZip zip;
  Script(zip);
  zip.SetArchiveFileName(P("p.zip"));
  ASSERT_EQ(zip.Count(), 1);
  // The flag is known once the archive is open, before a password has been asked for.
  EXPECT_TRUE(zip.Files()[0].Encrypted);
  zip.TargetFolder = P("out");
  password_ = QStringLiteral("opensesame");
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(asked_, QStringList{ZipText::kPassword.arg(QStringLiteral("s.txt"))});
  EXPECT_EQ(ReadAll(P("out/s.txt")), "hidden\n");
}

// In the end record, offset 4 holds this disk's number and offset 6 the disk where the directory
// starts, both two-byte little-endian, so setting the low bytes makes each 1.
TEST_F(ZipTest, MultiDiskArchiveIsRefused) {
  // A normal archive whose end record claims to be disk 1 of a set.
  Sh(P("src"),
     QStringLiteral("echo one > one.txt; zip -q ../m.zip one.txt\n"
                    "python3 -c \"d=bytearray(open('../m.zip','rb').read()); i=d.rfind(b'PK\\\\x05\\\\x06')\n"
                    "d[i+4]=1; d[i+6]=1\nopen('../m.zip','wb').write(d)\""));
  TZip zip;
  Script(zip);
  // Opening succeeds and the entry is listed; the refusal comes only from Extract, as a notice and
  // a count of 0 rather than an exception.
  zip.SetArchiveFileName(P("m.zip"));
  EXPECT_EQ(zip.EndRecord().ThisDisk, 1);
  EXPECT_EQ(zip.Count(), 1);
  zip.TargetFolder = P("out");
  EXPECT_EQ(zip.Extract(), 0);
  EXPECT_EQ(informed_, QStringList{ZipText::kMultiDisk});
  EXPECT_TRUE(FilesUnder(P("out")).isEmpty());
}

// Unlike a missing folder for the archive itself, which raises ZipException on opening, a missing
// target is reported through the Information prompt. Extract returns 0 and does not create the
// folder.
TEST_F(ZipTest, MissingTargetFolderIsRefused) {
  Sh(P("src"), QStringLiteral("echo one > one.txt; zip -q ../t.zip one.txt"));
  TZip zip;
  Script(zip);
  zip.SetArchiveFileName(P("t.zip"));
  zip.TargetFolder = P("nowhere");
  EXPECT_EQ(zip.Extract(), 0);
  EXPECT_EQ(informed_, QStringList{ZipText::kNoFolder.arg(P("nowhere"))});
  EXPECT_FALSE(QFileInfo::exists(P("nowhere")));
}

}  // namespace
