// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/AppSettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Catalogue.h"
#include "platform/test/TestFiles.h"

namespace {

// Each test works in its own temporary folder, which holds both the settings file and the folder
// XDG_CONFIG_HOME points to, so the password key never touches the user's real configuration. A
// test fills the file through WriteSettings or, for content the writer would not produce, through
// WriteRaw, and then looks at it as raw bytes, as decoded lines or through ReadSettings.
class AppSettingsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString ini;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ini = dir.filePath(QStringLiteral("Tellurin.ini"));
    UseConfigHome("config");
  }
  // The environment belongs to the whole process, so the value stays set until the next call;
  // SetUp sets it afresh for each test. Only the path is named here, the folder itself is not
  // created.
  void UseConfigHome(const char* sub) {
    setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QString::fromLatin1(sub))).constData(), 1);
  }

  // A file that cannot be opened gives an empty array, the same as an empty file.
  QByteArray Bytes() const {
    QFile f(ini);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The file's lines, decoded, split at CR LF.
  QStringList Lines() const {
    // The CR LF after the last line leaves an empty string at the end of the split: "a\r\nb\r\n"
    // gives "a", "b" and "". Dropping that one entry makes the list size equal the number of
    // lines.
    QStringList lines = DecodeWindows1251(Bytes()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  // Puts lines on disk without WriteSettings, so a test can feed the reader a clear-text password
  // or a bad number. Each line, the last too, ends in CR LF. The file is closed when the function
  // returns, so a read that follows sees all of it.
  void WriteRaw(const QStringList& lines) {
    std::optional<QByteArray> bytes = EncodeWindows1251(lines.join(QStringLiteral("\r\n")) + "\r\n");
    ASSERT_TRUE(bytes.has_value());
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(*bytes);
  }
  // Builds a well-formed file of 16 lines in which five can be chosen. The parameters are numbered
  // from 1 like the lines of the file, so line11, the password, is index 10 in Lines().
  static QStringList FileWith(const QString& line3, const QString& line7, const QString& line9,
                              const QString& line11, const QString& line15) {
    return {"[Update Server]",
            "http://host/",
            line3,
            "1",
            "",
            "[Proxy Settings]",
            line7,
            "proxy.local",
            line9,
            "user",
            line11,
            "",
            "[Connection]",
            "COM3",
            line15,
            "0"};
  }

  // UseProxy is on, so ProxyPort has to be a number for WriteSettings to accept it; a test that
  // spoils the port relies on this. The Cyrillic values make a wrong encoding show.
  static TAppSettings Sample() {
    TAppSettings s;
    s.ServerAddress = QStringLiteral("http://обновления.example/база/");
    s.UpdateMode = 2;
    s.UpdateFolderPictures = true;
    s.UseProxy = true;
    s.ProxyHost = QStringLiteral("прокси.local");
    s.ProxyPort = QStringLiteral("3128");
    s.ProxyUser = QStringLiteral("Вася");
    s.ProxyPassword = QStringLiteral("пароль-123");
    s.PortName = QStringLiteral("COM7");
    s.PortSpeed = QStringLiteral("460800");
    s.AutoCompileJava = false;
    return s;
  }
};

// Compares the stored values only. PasswordProblem is not among them, so a test that cares about
// it has to check it itself.
void ExpectSame(const TAppSettings& a, const TAppSettings& b) {
  EXPECT_EQ(a.ServerAddress, b.ServerAddress);
  EXPECT_EQ(a.UpdateMode, b.UpdateMode);
  EXPECT_EQ(a.UpdateFolderPictures, b.UpdateFolderPictures);
  EXPECT_EQ(a.UseProxy, b.UseProxy);
  EXPECT_EQ(a.ProxyHost, b.ProxyHost);
  EXPECT_EQ(a.ProxyPort, b.ProxyPort);
  EXPECT_EQ(a.ProxyUser, b.ProxyUser);
  EXPECT_EQ(a.ProxyPassword, b.ProxyPassword);
  EXPECT_EQ(a.PortName, b.PortName);
  EXPECT_EQ(a.PortSpeed, b.PortSpeed);
  EXPECT_EQ(a.AutoCompileJava, b.AutoCompileJava);
}

TEST_F(AppSettingsTest, RoundTripOfAllSixteenLines) {
  const TAppSettings s = Sample();
  WriteSettings(ini, s);

  const QStringList lines = Lines();
  // An assertion that ends the test, because the loop below indexes 16 entries.
  ASSERT_EQ(lines.size(), 16);
  const QStringList expected = {"[Update Server]",
                                s.ServerAddress,
                                "2",
                                "1",
                                "",
                                "[Proxy Settings]",
                                "1",
                                s.ProxyHost,
                                "3128",
                                s.ProxyUser,
                                "(protected)",
                                "",
                                "[Connection]",
                                "COM7",
                                "460800",
                                "0"};
  for (int i = 0; i < 16; ++i) {
    if (i == 10) continue;
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  }
  EXPECT_TRUE(lines[10].startsWith(QLatin1String(kProtectedPasswordPrefix))) << lines[10].toStdString();
  EXPECT_TRUE(Bytes().endsWith("\r\n"));
  // Windows-1251 on disk: the Cyrillic server address is one byte per letter.
  EXPECT_TRUE(Bytes().contains(*EncodeWindows1251(s.ServerAddress)));
  // UTF-8 takes two bytes for a Cyrillic letter, so this pattern could be found only if the file
  // had been written in the wrong encoding.
  EXPECT_FALSE(Bytes().contains(s.ServerAddress.toUtf8()));
  // The password is in the file neither as Windows-1251 nor as UTF-8.
  EXPECT_FALSE(Bytes().contains(*EncodeWindows1251(s.ProxyPassword)));
  EXPECT_FALSE(Bytes().contains(s.ProxyPassword.toUtf8()));

  // Reading the password back needs the key from the write above, so XDG_CONFIG_HOME must not
  // change in between.
  const TAppSettings back = ReadSettings(ini);
  ExpectSame(back, s);
  EXPECT_TRUE(back.HasProxyPassword());
  EXPECT_TRUE(back.PasswordProblem.isEmpty());

  // KeyFolder() ends in a slash, so the file name is simply appended. The mask 0777 drops the file
  // type bits that st_mode also carries.
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(KeyFolder() + "proxy.key").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(QFile::encodeName(KeyFolder()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Tellurin.ini"});  // no temp left
}

// The file holds the proxy login: a new one is private, and a rewrite goes
// through a work file renamed over the old one (a new inode) that keeps the
// mode the user gave it.
TEST_F(AppSettingsTest, RewriteReplacesTheFileAndKeepsItsMode) {
  const QByteArray native = QFile::encodeName(ini);
  WriteSettings(ini, Sample());
  struct stat first {};
  ASSERT_EQ(stat(native.constData(), &first), 0);
  EXPECT_EQ(first.st_mode & 0777, 0600u);

  // 0640 differs from the 0600 of a new file, so the check below can tell a kept mode from a
  // freshly set one.
  ASSERT_EQ(chmod(native.constData(), 0640), 0);
  TAppSettings changed = Sample();
  changed.PortName = QStringLiteral("COM9");
  WriteSettings(ini, changed);
  struct stat second {};
  ASSERT_EQ(stat(native.constData(), &second), 0);
  EXPECT_EQ(second.st_mode & 0777, 0640u);
  // The work file and the old file exist at the same time until the rename, so the new file cannot
  // have been given the old inode number.
  EXPECT_NE(second.st_ino, first.st_ino);
  EXPECT_EQ(ReadSettings(ini).PortName, QStringLiteral("COM9"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Tellurin.ini"});
}

// A disk that fills up while the new settings are written: the old file
// stays whole and no work file is left (the size limit holds for root too).
TEST_F(AppSettingsTest, AFailedWriteLeavesTheOldFileWhole) {
  WriteSettings(ini, Sample());
  const QByteArray before = Bytes();
  TAppSettings big = Sample();
  // The address alone is 12 + 8192 = 8204 bytes, about twice the limit of 4096 set below, so the
  // write cannot complete.
  big.ServerAddress = QStringLiteral("http://host/") + QString(8192, u'x');

  bool refused = false;
  {
    // The limit object lives only in this block, and the result leaves it through `refused`, so
    // the checks run after the block has ended. Only TSettingsError counts as a refusal; another
    // exception would fail the test.
    testfiles::FileSizeLimit limit(4096);
    try {
      WriteSettings(ini, big);
    } catch (const TSettingsError&) {
      refused = true;
    }
  }

  EXPECT_TRUE(refused);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Tellurin.ini"});
}

// The environment is read at each call, so a change shows at once. Without XDG_CONFIG_HOME the
// folder falls back to .config under HOME. Both forms end in a slash, which callers rely on when
// they append a file name.
TEST_F(AppSettingsTest, KeyFolderFollowsXdgConfigHome) {
  EXPECT_EQ(KeyFolder(), dir.filePath(QStringLiteral("config/tellurin/")));
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(KeyFolder(), QStringLiteral("/home/someone/.config/tellurin/"));
}

TEST_F(AppSettingsTest, ProxyOffKeepsTheValues) {
  TAppSettings s = Sample();
  s.UseProxy = false;
  s.ProxyPort = QStringLiteral("not a number");  // only a used port must be a number
  WriteSettings(ini, s);
  EXPECT_EQ(Lines()[6], QStringLiteral("0"));
  EXPECT_EQ(Lines()[8], QStringLiteral("not a number"));
  ExpectSame(ReadSettings(ini), s);

  // The same rule from the reader's side: a switched-off proxy still hands over its host and its
  // clear-text password.
  WriteRaw(FileWith("1", "0", "8080", "clear", "115200"));
  const TAppSettings r = ReadSettings(ini);
  EXPECT_FALSE(r.UseProxy);
  EXPECT_EQ(r.ProxyHost, QStringLiteral("proxy.local"));
  EXPECT_EQ(r.ProxyPassword, QStringLiteral("clear"));
}

TEST_F(AppSettingsTest, ClearTextPasswordIsAcceptedAndWrittenBackProtected) {
  WriteRaw(FileWith("3", "1", "8080", "секрет", "230400"));
  TAppSettings s = ReadSettings(ini);
  EXPECT_EQ(s.ProxyPassword, QStringLiteral("секрет"));
  EXPECT_EQ(s.UpdateMode, 3);
  EXPECT_EQ(s.ProxyPortNumber(), 8080);
  EXPECT_EQ(s.PortSpeedNumber(), 230400);
  EXPECT_FALSE(s.AutoCompileJava);

  // Saving what was just read is what turns the clear text into the protected form; reading alone
  // leaves the file as it is.
  WriteSettings(ini, s);
  EXPECT_FALSE(Bytes().contains(*EncodeWindows1251(QStringLiteral("секрет"))));
  EXPECT_TRUE(IsProtectedPassword(Lines()[10]));
  EXPECT_EQ(ReadSettings(ini).ProxyPassword, QStringLiteral("секрет"));
}

TEST_F(AppSettingsTest, ProtectedPasswordThatCannotBeOpened) {
  WriteSettings(ini, Sample());
  // Taken while the right key folder is still set, so the damaged copy below differs from a
  // readable value by one character only.
  const QString good = Lines()[10];
  UseConfigHome("other-user");  // another key folder: the value cannot be opened
  TAppSettings s = ReadSettings(ini);
  EXPECT_TRUE(s.ProxyPassword.isEmpty());
  EXPECT_FALSE(s.PasswordProblem.isEmpty());
  // The message is meant for display, so it must not carry the password.
  EXPECT_FALSE(s.PasswordProblem.contains(Sample().ProxyPassword));

  UseConfigHome("config");
  QString damaged = good;
  // Swaps one character for A, or for B if it is an A already, so the value changes whatever it
  // held and keeps its length.
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
  // All other lines are valid. ReadSettings therefore returns normally: a password that cannot be
  // opened is reported in PasswordProblem, not thrown.
  WriteRaw(FileWith("1", "1", "80", damaged, "115200"));
  EXPECT_FALSE(ReadSettings(ini).PasswordProblem.isEmpty());
  EXPECT_TRUE(ReadSettings(ini).ProxyPassword.isEmpty());
}

TEST_F(AppSettingsTest, BadValueIsRefusedBeforeTheFileIsTouched) {
  WriteSettings(ini, Sample());
  const QByteArray before = Bytes();
  // Each case starts from a valid Sample() and spoils one field, so the exception can only come
  // from that field. 99999999999 consists of digits but exceeds a 32-bit integer, and the address
  // with a line break would add a line and a false section heading to the file.
  struct Case {
    const char* what;
    void (*spoil)(TAppSettings&);
  } cases[] = {
      {"speed", [](TAppSettings& s) { s.PortSpeed = QStringLiteral("fast"); }},
      {"empty speed", [](TAppSettings& s) { s.PortSpeed.clear(); }},
      {"speed too big", [](TAppSettings& s) { s.PortSpeed = QStringLiteral("99999999999"); }},
      {"used proxy port", [](TAppSettings& s) { s.ProxyPort = QStringLiteral("80a"); }},
      {"line break", [](TAppSettings& s) { s.ServerAddress = QStringLiteral("http://a/\r\n[Connection]"); }},
      {"no Windows-1251 form", [](TAppSettings& s) { s.ProxyUser = QStringLiteral("用户"); }},
  };
  for (const Case& c : cases) {
    TAppSettings s = Sample();
    c.spoil(s);
    EXPECT_THROW(WriteSettings(ini, s), TSettingsError) << c.what;
    EXPECT_EQ(Bytes(), before) << c.what;
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Tellurin.ini"});
}

TEST_F(AppSettingsTest, ReaderCases) {
  struct Case {
    QStringList lines;
    bool throws;
  } cases[] = {
      {FileWith("x", "0", "", "", "115200"), true},       // line 3 not a number
      {FileWith("", "0", "", "", "115200"), true},        // line 3 empty
      {FileWith("1", "0", "", "", "fast"), true},         // line 15 not a number
      {FileWith("1", "1", "port", "", "115200"), true},   // used proxy port not a number
      {FileWith("1", "0", "port", "", "115200"), false},  // unused proxy port: kept as text
      {FileWith("2 rest of line", "0", "", "", " 9600 "), false},
      {{"[Update Server]", "a", "1", "1"}, true},  // sections missing
  };
  for (const Case& c : cases) {
    WriteRaw(c.lines);
    if (c.throws)
      EXPECT_THROW(ReadSettings(ini), TSettingsError) << c.lines.join('|').toStdString();
    else
      EXPECT_NO_THROW(ReadSettings(ini)) << c.lines.join('|').toStdString();
  }

  // Other lines ahead of each section are skipped; line 4 other than "0" is on.
  WriteRaw({"; comment", "[Update Server]", "srv", "2 rest", "yes", "junk", "[Proxy Settings]", "0", "h", "p",
            "u", "", "", "extra", "[Connection]", "COM16", "115200", "1"});
  // In this file "2 rest" gives mode 2 and "yes" turns folder pictures on. "junk" and "extra"
  // stand before a section heading and are passed over, and the empty fifth line after [Proxy
  // Settings] means no password.
  const TAppSettings s = ReadSettings(ini);
  EXPECT_EQ(s.ServerAddress, QStringLiteral("srv"));
  EXPECT_EQ(s.UpdateMode, 2);
  EXPECT_TRUE(s.UpdateFolderPictures);
  EXPECT_EQ(s.PortName, QStringLiteral("COM16"));
  EXPECT_TRUE(s.AutoCompileJava);
  EXPECT_FALSE(s.HasProxyPassword());

  // A missing file is an error for the caller to handle, not a set of defaults.
  EXPECT_THROW(ReadSettings(dir.filePath(QStringLiteral("missing.ini"))), TSettingsError);
}

}  // namespace
