// SPDX-License-Identifier: GPL-2.0-or-later
// The language the real program picks: the desktop's (LANG, LANGUAGE) unless
// its settings file names one. Run unattended, it prints its boxes and its
// log; --help shows its own and Qt's texts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/test/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process in a controlled environment, once per row of a table,
// and judges its language by the text it prints. A row fixes the locale variables and the settings
// file, and says whether English or Russian must come out. The fixture writes the settings into a
// temporary folder, builds a shell command and returns everything printed as one string. The test
// body does this twice, for a connection attempt and for the help text.
struct Case {
  const char* Name;
  const char* Lang;
  const char* Language;  // LANGUAGE, "" unset
  const char* Setting;   // the settings file's Language, "" none
  bool English;
};

const Case Cases[] = {
    {"EnglishDesktop", "en_US.UTF-8", "", "", true},
    {"RussianDesktop", "ru_RU.UTF-8", "", "", false},
    {"SettingRussianOverEnglishDesktop", "en_US.UTF-8", "", "ru", false},
    {"SettingEnglishOverRussianDesktop", "ru_RU.UTF-8", "", "en", true},
    {"LanguageListFindsEnglishAfterAnUnshippedOne", "de_DE.UTF-8", "de:en", "", true},
    {"LanguageListFindsRussianAfterAnUnshippedOne", "en_US.UTF-8", "fr:ru", "", false},
};

class ProgramLanguage : public ::testing::TestWithParam<Case> {
 protected:
  // The program's output (both streams) run in a program folder without a
  // catalogue, whose phone port has no phone.
  std::string Run(const std::string& args) {
    const fs::path program = dir.path() / "program";
    fs::create_directories(program);
    // Opening truncates the file, so the second Run of a test starts from the same settings as the
    // first.
    std::ofstream ini(program / "Tellurin.ini", std::ios::binary);
    ini << "[Update Server]\r\nhttp://127.0.0.1:9/\r\n1\r\n0\r\n\r\n[Proxy "
           "Settings]\r\n0\r\n\r\n\r\n\r\n\r\n\r\n"
        << "[Connection]\r\nCOM16\r\n115200\r\n1\r\n";
    if (*GetParam().Setting) ini << "[Interface]\r\nLanguage=" << GetParam().Setting << "\r\n";
    ini.close();
    // LC_ALL, LC_MESSAGES and LANGUAGE would outrank LANG, so inherited values are cleared and the
    // row alone decides. HOME and XDG_CONFIG_HOME point into the temporary folder, which keeps the
    // tester's own configuration out.
    std::string command = "cd '" + program.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL" +
                          " -u LC_MESSAGES -u LANGUAGE QT_QPA_PLATFORM=offscreen HOME='" +
                          dir.path().string() + "' XDG_CONFIG_HOME='" + (dir.path() / "config").string() +
                          "' LANG=" + GetParam().Lang;
    // env handles its -u options before the assignments, so LANGUAGE can be unset and set again in
    // one command.
    if (*GetParam().Language) command += std::string(" LANGUAGE=") + GetParam().Language;
    command += std::string(" '") + TELLURIN_BIN + "' " + args + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
  }

  testfiles::TempDir dir;
};

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Comparing with the flag checks both directions: for the "fr:ru" row english is false, so the
// Russian texts must appear and the English ones must not.
TEST_P(ProgramLanguage, BoxesLogAndHelpSpeakTheChosenLanguage) {
  const bool english = GetParam().English;
  const std::string run = Run("--connect --quit");
  EXPECT_EQ(Has(run, "error: Cannot open the file "), english) << run;
  EXPECT_EQ(Has(run, " Could not connect to the phone. "), english) << run;
  EXPECT_EQ(Has(run, "error: Не могу открыть файл "), !english) << run;
  EXPECT_EQ(Has(run, " Не удалось установить соединение с телефоном. "), !english) << run;

  const std::string help = Run("--help");
  EXPECT_EQ(Has(help, "Usage: tellurin [options]"), english) << help;
  EXPECT_EQ(Has(help, "A catalogue of Java games for Samsung SGH phones"), english) << help;
  EXPECT_EQ(Has(help, "Использование: tellurin [параметры]"), !english) << help;
  EXPECT_EQ(Has(help, "Каталог Java-игр для телефонов Samsung SGH"), !english) << help;
}

// The row's Name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramLanguage, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
