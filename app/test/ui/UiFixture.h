// SPDX-License-Identifier: GPL-2.0-or-later
// The window tests' fixture: Qt's offscreen platform, a temporary program
// folder that is the current folder, a temporary plug-in folder holding a
// copy of the real zorvik.so with its model file, message boxes answered by
// the test, and (on request) the simulated phone behind COM3.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMovie>
#include <QRegularExpression>
#include <QStringList>

#include "core/Catalogue.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"
#include "ui/AppLanguage.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"
#include "ui/WindowStyle.h"
#ifdef UI_TEST_REAL_DISPLAY
#include "XSession.h"
#endif

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace ui_test {

namespace fs = std::filesystem;

// The desktop's language: Russian, as every test runs on, unless the test
// program is built for another one.
#ifdef UI_TEST_DESKTOP_LANG
inline constexpr const char* kDesktopLanguage = UI_TEST_DESKTOP_LANG;
#else
inline constexpr const char* kDesktopLanguage = "ru_RU.UTF-8";
#endif

// One application object for the whole test program, made before the first
// test and destroyed after the last one (before the exit handlers run).
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
#ifdef UI_TEST_REAL_DISPLAY
    // A real X server with a window manager: clicks go through the server.
    display_ = std::make_unique<testx::XSession>();
    qputenv("QT_QPA_PLATFORM", "xcb");
#ifdef UI_TEST_SCREEN_READER
    screenReader_ = std::make_unique<testx::ScreenReaderBus>();
#endif
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The plug-in shows its own boxes only with a display; tests have none.
    unsetenv("DISPLAY");
#endif
    unsetenv("WAYLAND_DISPLAY");
    setenv("LANG", kDesktopLanguage, 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName(QStringLiteral("Tellurin"));
    // As the program does: its own and Qt's standard texts in the desktop's
    // language.
    const QString language = QString::fromLatin1(kDesktopLanguage).left(2);
    EXPECT_EQ(SetUpLanguage(*app_, QString()), language);
    if (language == u"ru") {
      EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"))
          << "qt6-translations-l10n is not installed";
    }
  }
  void TearDown() override {
    app_.reset();
#ifdef UI_TEST_REAL_DISPLAY
#ifdef UI_TEST_SCREEN_READER
    screenReader_.reset();
#endif
    display_.reset();
#endif
  }

 private:
#ifdef UI_TEST_REAL_DISPLAY
  std::unique_ptr<testx::XSession> display_;
#ifdef UI_TEST_SCREEN_READER
  std::unique_ptr<testx::ScreenReaderBus> screenReader_;
#endif
#endif
  int argc_ = 1;
  char name_[16] = "tellurin-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
inline ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A text file in Windows-1251 with CR LF line ends.
inline void WriteText1251(const fs::path& file, const QStringList& lines) {
  const auto bytes = EncodeWindows1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  ASSERT_TRUE(bytes.has_value());
  WriteBytes(file, bytes->toStdString());
}

// The settings file with the given update server, port and auto-compile mark.
inline QStringList SettingsLines(const QString& port = QStringLiteral("COM3"),
                                 const QString& autoCompile = QStringLiteral("1")) {
  return {QStringLiteral("[Update Server]"),
          QStringLiteral("http://server.test/cat/"),
          QStringLiteral("2"),
          QStringLiteral("1"),
          QString(),
          QStringLiteral("[Proxy Settings]"),
          QStringLiteral("0"),
          QString(),
          QString(),
          QString(),
          QString(),
          QString(),
          QStringLiteral("[Connection]"),
          port,
          QStringLiteral("115200"),
          autoCompile};
}

inline QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Records every box and answers it: the queued answers first, then Ok/Yes.
class ScriptedBoxes {
 public:
  ScriptedBoxes() {
    SetMessageHandler([this](TMsgKind kind, const QString& text) {
      shown.emplace_back(kind, text);
      if (!answers.empty()) {
        const TMsgAnswer a = answers.front();
        answers.pop_front();
        return a;
      }
      return kind == TMsgKind::Information || kind == TMsgKind::Error ? TMsgAnswer::Ok : TMsgAnswer::Yes;
    });
  }
  ~ScriptedBoxes() { SetMessageHandler({}); }
  ScriptedBoxes(const ScriptedBoxes&) = delete;
  ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

  std::vector<QString> Errors() const {
    std::vector<QString> out;
    for (const auto& [kind, text] : shown)
      if (kind == TMsgKind::Error) out.push_back(text);
    return out;
  }

  std::vector<std::pair<TMsgKind, QString>> shown;
  std::deque<TMsgAnswer> answers;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = tmpDir.path();
    program = tmp / "program";
    pluginDir = tmp / "plugin";
    phone = tmp / "phone";
    fs::create_directories(program);
    fs::create_directories(pluginDir / "ports");
    fs::copy_file(ZORVIK_SO, pluginDir / "zorvik.so");
    fs::copy_file(fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik.xml", pluginDir / "Zorvik.xml");
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp / "cache").c_str(), 1);
    oldCwd = fs::current_path();
    fs::current_path(program);
  }

  void TearDown() override {
    form.reset();
    sim.reset();
    fs::current_path(oldCwd);
  }

  // The sample catalogue, news, history and game files of app/sample.
  void CopySample() {
    const fs::path sample = fs::path(TEST_SOURCE_DIR) / "app/sample";
    for (const char* item : {"Javadata.xml", "history.txt", "Base"})
      fs::copy(sample / item, program / item, fs::copy_options::recursive);
  }

  // The simulated phone with an empty Java folder, linked as COM3.
  void StartPhone(const std::string& model = "SGH-X100") {
    fs::create_directories(phone / "a/java");
    phonesim::Options o;
    o.root = phone;
    o.model = model;
    o.serial = "354000111222333";
    sim = std::make_unique<phonesim::PhoneSim>(o);
    sim->linkAs(pluginDir / "ports/com3");
  }

  // Creates the window: start-up runs in its constructor.
  void Start(const fs::path& plugin = {}) {
    TMainFormOptions options;
    options.PluginPath = Q(plugin.empty() ? pluginDir / "zorvik.so" : plugin);
    form = std::make_unique<TMainForm>(options);
  }

  void Select(const QString& path) {
    ASSERT_TRUE(form->SelectNode(path.split(QLatin1Char('/')))) << path.toStdString();
  }

  // The sample game made `jarBytes` long (several blocks of an upload): its
  // manifest and a stored filler in a real zip, the .jad's size to match.
  void MakeLargeTetra(long jarBytes) {
    const fs::path games = program / "Base/games", work = tmp / "jar";
    fs::create_directories(work / "META-INF");
    ASSERT_TRUE(Shell("unzip -p '" + (games / "tetra.jar").string() + "' META-INF/MANIFEST.MF > '" +
                      (work / "META-INF/MANIFEST.MF").string() + "'"));
    std::string filler;
    for (int i = 0; i < jarBytes; ++i) filler += static_cast<char>((i * 7919 + i / 3) % 251);
    const std::string zip = "cd '" + work.string() + "' && rm -f '" + (games / "tetra.jar").string() +
                            "' && zip -q -0 -X '" + (games / "tetra.jar").string() +
                            "' META-INF/MANIFEST.MF filler.bin";
    WriteBytes(work / "filler.bin", filler);
    ASSERT_TRUE(Shell(zip));
    // Cut to the planned size by the filler's length.
    const auto size = static_cast<long>(fs::file_size(games / "tetra.jar"));
    ASSERT_GT(size, jarBytes);
    filler.resize(filler.size() - static_cast<size_t>(size - jarBytes));
    WriteBytes(work / "filler.bin", filler);
    ASSERT_TRUE(Shell(zip));
    ASSERT_EQ(static_cast<long>(fs::file_size(games / "tetra.jar")), jarBytes);
    std::string jad = ReadBytes(games / "tetra.jad");
    const size_t at = jad.find("MIDlet-Jar-Size: ");
    ASSERT_NE(at, std::string::npos);
    jad.replace(at, jad.find('\n', at) - at, "MIDlet-Jar-Size: " + std::to_string(jarBytes) + "\r");
    WriteBytes(games / "tetra.jad", jad);
  }

  static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

  // The picture file the picture box plays, relative to the program folder.
  QString Picture() const {
    QMovie* movie = form->GIFImage1->movie();
    if (!movie) return {};
    return QDir(Q(program)).relativeFilePath(movie->fileName());
  }

  // The phone's Java registry: 2-byte big-endian length, then the text.
  std::vector<std::string> Registry() const {
    const std::string bytes = ReadBytes(phone / "a/java/suitesList.utf");
    std::vector<std::string> out;
    for (size_t i = 0; i + 2 <= bytes.size();) {
      const size_t n = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
      out.push_back(bytes.substr(i + 2, n));
      i += 2 + n;
    }
    return out;
  }

  // Log lines, newest first, without the time in front.
  QStringList LogTexts() const {
    static const QRegularExpression time(QStringLiteral("^[0-9:.]+( ?[AaPp][Mm])?"));
    QStringList out;
    for (int i = 0; i < form->ComboBox->count(); ++i) {
      QString line = form->ComboBox->itemText(i);
      const QRegularExpressionMatch m = time.match(line);
      EXPECT_TRUE(m.hasMatch() && m.capturedLength() > 0) << line.toStdString();
      out << line.mid(m.capturedLength());
    }
    return out;
  }

  testfiles::TempDir tmpDir;
  fs::path tmp, program, pluginDir, phone;
  fs::path oldCwd;
  ScriptedBoxes boxes;
  std::unique_ptr<phonesim::PhoneSim> sim;
  std::unique_ptr<TMainForm> form;
};

}  // namespace ui_test
