// SPDX-License-Identifier: GPL-2.0-or-later
// Signed catalogues end to end: tellurin-catalogue makes the key pair and
// signs the archive it builds, a real nginx serves the tree, and the update
// takes the archive only when its signature matches the trusted key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/test/core/HttpFixture.h"
#include "app/test/core/QuietUpdateView.h"
#include "core/Update.h"

namespace fs = std::filesystem;

namespace {

// The initializer runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testhttp::TQtEnvironment("Signing_test"));

// The code stays -1 unless the tool exits normally, so a run ended by a signal can't pass for exit
// code 0 or 2.
struct TRun {
  int code = -1;
  std::string out;
};

// The command goes through the shell, so callers must quote paths themselves. Stderr is merged
// into the captured text, which lets tests search messages without knowing the stream. The pipe is
// read to its end before pclose, so a tool with much output doesn't stall on a full pipe.
TRun Tool(const std::string& args) {
  TRun r;
  FILE* p = ::popen((std::string(TELLURIN_CATALOGUE) + " " + args + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Parent directories are created as needed and an existing file is replaced. Binary mode keeps
// "\r\n" and archive bytes exact, and the temporary stream closes at the end of the statement, so
// the next step sees the full content.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The mask drops the file type and keeps the permission bits: a regular file with 0100600 gives
// 0600. A missing file gives 0, which fails a comparison with 0600.
mode_t Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.Error().toStdString();
    root_ = work_.path().toStdString();
    // The tool builds straight into the server's root, so whatever a test builds or writes there
    // is what the next update downloads.
    out_ = nginx_.Root().toStdString();
    Write(src_ / "news.txt", "Новости\n");
    Write(src_ / "SGH-X100/folder.txt", "Desc: Игры\nVersion: 3.0\n");
    fs::create_directories(prog_ / "Base");
    // The installed catalogue starts at version 1.0 while the source says 3.0, so a taken update
    // can be told from a refused one.
    Write(prog_ / "Javadata.xml", "<model name=\"Old\" vers=\"1.0\">\r\n<end>\r\n");
    settings_.ServerAddress = nginx_.Url();
  }

  // Single quotes keep the shell from splitting or expanding the path; the path itself must not
  // contain one.
  std::string Quoted(const fs::path& p) const { return "'" + p.string() + "'"; }
  TRun Build(const std::string& options = {}) {
    return Tool(options + " " + Quoted(src_) + " " + Quoted(out_));
  }
  // The update with `key` trusted ("" for none); the catalogue version after.
  QString Update(const fs::path& key) {
    // The view lives for the whole test, so its messages are cleared first and the checks after a
    // call see that run alone.
    view_.log.clear();
    view_.infos.clear();
    view_.errors.clear();
    // An empty key becomes the path of a file that no test creates, so "no key" is tested as an
    // absent key file.
    updater_.TrustedKeyPath =
        QString::fromStdString(key.empty() ? (root_ / "none.pub").string() : key.string());
    updater_.UpdateCatalogue(settings_);
    // Taken or refused, an update must leave neither download behind in the program directory.
    EXPECT_FALSE(fs::exists(prog_ / "Javadata.zip"));
    EXPECT_FALSE(fs::exists(prog_ / "Javadata.zip.sig"));
    return catalogue_.BaseVersion;
  }
  QString Stopped(const QString& cause) const { return UpdateText::UpdateStopped().arg(cause); }
  QString KeyText(const fs::path& key) const { return QString::fromStdString(key.string()); }

  testhttp::TNginx nginx_;
  QTemporaryDir work_;
  // Members initialize in declaration order: work_ must precede root_, root_ must precede src_ and
  // prog_, and catalogue_ and view_ must precede updater_, which is built from both.
  fs::path root_ = work_.path().toStdString();
  fs::path src_ = root_ / "src";
  fs::path prog_ = root_ / "prog";
  fs::path out_;
  TCatalogue catalogue_;
  TRecordingView view_{catalogue_, QString::fromStdString(prog_.string())};
  TUpdater updater_{view_, catalogue_, QString::fromStdString(prog_.string())};
  TUpdateSettings settings_;
};

TEST_F(SigningTest, MakeKeyWritesAPrivateSecretKeyAndNeverOverwritesOne) {
  const fs::path key = root_ / "server.key";
  const TRun made = Tool("--make-key " + Quoted(key));
  ASSERT_EQ(made.code, 0) << made.out;
  EXPECT_EQ(Mode(key), 0600u);
  EXPECT_TRUE(fs::is_regular_file(key.string() + ".pub"));
  const std::string secret = testhttp::ReadAll(QString::fromStdString(key.string())).toStdString();
  const TRun again = Tool("--make-key " + Quoted(key));
  // A refusal is exit code 2, and the key's bytes are compared as well, since a message alone
  // wouldn't prove the file was left alone.
  EXPECT_EQ(again.code, 2);
  EXPECT_NE(again.out.find("never overwritten"), std::string::npos) << again.out;
  EXPECT_EQ(testhttp::ReadAll(QString::fromStdString(key.string())).toStdString(), secret);
  // A public key is not a secret key: nothing is signed with it.
  const TRun wrong = Build("--sign " + Quoted(key.string() + ".pub"));
  EXPECT_EQ(wrong.code, 2) << wrong.out;
  EXPECT_FALSE(fs::exists(out_ / "Javadata.zip.sig"));
}

TEST_F(SigningTest, ATrustedKeyTakesOnlyArchivesSignedWithIt) {
  const fs::path key = root_ / "server.key", pub = root_ / "server.key.pub";
  const fs::path other = root_ / "other.key";
  ASSERT_EQ(Tool("--make-key " + Quoted(key)).code, 0);
  ASSERT_EQ(Tool("--make-key " + Quoted(other)).code, 0);
  const TRun built = Build("--sign " + Quoted(key));
  ASSERT_EQ(built.code, 0) << built.out;
  // The good archive and signature are kept in memory so that each refused case can start from a
  // matching pair.
  const std::string archive =
      testhttp::ReadAll(QString::fromStdString((out_ / "Javadata.zip").string())).toStdString();
  const std::string signature =
      testhttp::ReadAll(QString::fromStdString((out_ / "Javadata.zip.sig").string())).toStdString();

  // Tampered: a byte more behind the archive (it still unpacks), or another
  // archive under the old signature; unsigned; signed with another key.
  const struct {
    const char* what;
    std::function<void()> serve;
    bool unsigned_;
  } refused[] = {
      {"a byte appended", [&] { Write(out_ / "Javadata.zip", archive + "x"); }, false},
      {"another archive",
       [&] {
         // The changed source yields a different archive. An unsigned build drops a signature that
         // no longer matches, so the old one is written back after the build; otherwise this would
         // repeat the unsigned case.
         Write(src_ / "SGH-X100/folder.txt", "Desc: Подмена\nVersion: 6.6\n");
         ASSERT_EQ(Build().code, 0);
         Write(out_ / "Javadata.zip.sig", signature);
       },
       false},
      {"unsigned", [&] { fs::remove(out_ / "Javadata.zip.sig"); }, true},
      {"another key", [&] { ASSERT_EQ(Build("--sign " + Quoted(other)).code, 0); }, false},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    // Restoring the pair before serve() makes the served files independent of the previous case,
    // for instance after "unsigned" has deleted the signature.
    Write(out_ / "Javadata.zip", archive);
    Write(out_ / "Javadata.zip.sig", signature);
    c.serve();
    const QByteArray before = testhttp::ReadAll(QString::fromStdString((prog_ / "Javadata.xml").string()));
    Update(pub);
    // A missing signature and a wrong one have different messages; the unsigned_ flag picks the
    // expected one.
    const QString cause =
        c.unsigned_ ? UpdateText::Unsigned().arg(UpdatePath::kArchive, UpdatePath::kSignature, KeyText(pub))
                    : UpdateText::BadSignature().arg(UpdatePath::kArchive, KeyText(pub));
    // Comparing the whole list demands exactly one error, so a second message would fail too.
    EXPECT_EQ(view_.errors, QStringList{Stopped(cause)});
    EXPECT_TRUE(view_.infos.isEmpty());
    EXPECT_EQ(testhttp::ReadAll(QString::fromStdString((prog_ / "Javadata.xml").string())), before);
  }

  // Signed with the trusted key: taken, and said so.
  Write(src_ / "SGH-X100/folder.txt", "Desc: Игры\nVersion: 3.0\n");
  // The source was put back first because "another archive" left it at version 6.6; without that,
  // this build would carry 6.6 and the check for 3.0 would fail.
  ASSERT_EQ(Build("--sign " + Quoted(key)).code, 0);
  EXPECT_EQ(Update(pub), QStringLiteral("3.0"));
  EXPECT_EQ(view_.errors, QStringList());
  EXPECT_TRUE(view_.log.contains(UpdateText::SignatureGood().arg(UpdatePath::kArchive, KeyText(pub))));
}

TEST_F(SigningTest, WithoutAKeyArchivesAreTakenAsTheyAreAndABrokenKeyStopsTheUpdate) {
  ASSERT_EQ(Build().code, 0);
  EXPECT_FALSE(fs::exists(out_ / "Javadata.zip.sig"));
  EXPECT_EQ(Update({}), QStringLiteral("3.0"));
  EXPECT_EQ(view_.errors, QStringList());
  EXPECT_EQ(view_.infos, QStringList{UpdateText::Updated()});

  const fs::path broken = root_ / "broken.pub";
  Write(broken, "not a key\n");
  // The first update took the new catalogue, so the old text is put back to give the comparison at
  // the end a known start.
  Write(prog_ / "Javadata.xml", "<model name=\"Old\" vers=\"1.0\">\r\n<end>\r\n");
  catalogue_.BaseVersion.clear();
  Update(broken);
  // A key file that exists but can't be read as a key must stop the update, not count as having no
  // key.
  EXPECT_EQ(view_.errors,
            QStringList{Stopped(UpdateText::BadKey().arg(KeyText(broken), "это не открытый ключ"))});
  EXPECT_EQ(testhttp::ReadAll(QString::fromStdString((prog_ / "Javadata.xml").string())),
            "<model name=\"Old\" vers=\"1.0\">\r\n<end>\r\n");
}

TEST_F(SigningTest, ARebuildWithoutSigningDropsASignatureTheNewArchiveNoLongerMatches) {
  const fs::path key = root_ / "server.key";
  ASSERT_EQ(Tool("--make-key " + Quoted(key)).code, 0);
  ASSERT_EQ(Build("--sign " + Quoted(key)).code, 0);
  // The same archive: its signature still holds and stays.
  ASSERT_EQ(Build().code, 0);
  // This holds only if building unchanged sources twice gives an archive the old signature still
  // fits.
  EXPECT_TRUE(fs::exists(out_ / "Javadata.zip.sig"));
  Write(src_ / "SGH-X100/folder.txt", "Desc: Другие игры\nVersion: 4.0\n");
  const TRun rebuilt = Build();
  EXPECT_EQ(rebuilt.code, 0) << rebuilt.out;
  EXPECT_FALSE(fs::exists(out_ / "Javadata.zip.sig"));
  // The removal must also be reported, so whoever runs the build learns that the catalogue is now
  // unsigned.
  EXPECT_NE(rebuilt.out.find("removed Javadata.zip.sig"), std::string::npos) << rebuilt.out;
}

}  // namespace
