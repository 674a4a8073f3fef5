// SPDX-License-Identifier: GPL-2.0-or-later
#include "binding/PluginBinding.h"
#include "binding/SuiteRebuild.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// Whether a library of that path is still mapped into the process.
bool StillLoaded(const fs::path& p) {
  // RTLD_NOLOAD gives a handle only for a library that is already mapped. That handle adds a
  // reference, which has to be given back, or the check itself would keep the library loaded.
  void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// Every test ends with nothing loaded and no hooks.
class BindingTest : public ::testing::Test {
 protected:
  std::vector<std::string> logs;
  std::vector<std::pair<std::string, int>> progress;  // source, percent

  // Both hooks capture this and write into the fixture's vectors, so they must not outlive the
  // test; TearDown clears them.
  PluginLogHook LogHook() {
    return [this](const std::string& text) { logs.push_back(text); };
  }
  PluginProgressHook ProgressHook() {
    return [this](const std::string& source, const std::string&, int percent) {
      progress.emplace_back(source, percent);
    };
  }
  // The unload comes first because it may still disconnect and report through the hooks. The
  // fixture's members, and those of a derived fixture, are still alive at this point.
  void TearDown() override {
    UnloadPlugin();
    SetPluginLogHook({});
    SetPluginProgressHook({});
  }
};

TEST(SplitPhoneReplyTest, Cases) {
  struct Case {
    const char* text;
    const char* reply;
    // The last line that is not blank is expected as the status and the text before it, trimmed,
    // as the reply. A lone CR does not end a line, so "a\rb" stays whole, and a text of nothing
    // but line ends gives two empty strings.
    const char* status;
  } cases[] = {
      {"SGH-X100\r\nOK\r\n", "SGH-X100", "OK"},
      {"OK", "", "OK"},
      {"\r\nERROR\r\n", "", "ERROR"},
      {"line 1\r\nline 2\r\n\r\nOK\r\n\r\n", "line 1\r\nline 2", "OK"},
      {" a\rb \n TIMEOUT \t", "a\rb", "TIMEOUT"},
      {"\r\n\r\n", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const PhoneReply r = SplitPhoneReply(c.text);
    EXPECT_EQ(r.reply, c.reply) << c.text;
    EXPECT_EQ(r.status, c.status) << c.text;
  }
}

TEST_F(BindingTest, MissingLibraryIsAnErrorNotACrash) {
  const std::string path = "/nonexistent-folder/zorvik.so";
  EXPECT_FALSE(LoadPlugin(path));
  EXPECT_EQ(PluginLibrary(), nullptr);
  // The error has to name the path that was tried, so that a user can see where the library was
  // expected.
  EXPECT_NE(PluginError().find(path), std::string::npos) << PluginError();
  EXPECT_FALSE(ConnectPlugin(1, 115200, LogHook(), ProgressHook()));
  EXPECT_FALSE(PluginConnected());

  // Every operation refuses cleanly without a library.
  EXPECT_EQ(SendPhoneCommand("AT").status, "");
  FsFindData data{};
  EXPECT_EQ(PhoneFindFirst("/java/", data), FS_INVALID_HANDLE);
  EXPECT_FALSE(PhoneFindNext(FS_INVALID_HANDLE, data));
  // The remote name is passed as a variable that the call may rewrite. A refused upload has to
  // leave it as it was, which is checked after the call.
  std::string remote = "/java/x_suite.jad";
  EXPECT_EQ(PutPhoneFile("/tmp/x.jad", remote, true), FS_FILE_WRITEERROR);
  EXPECT_EQ(remote, "/java/x_suite.jad");
  EXPECT_FALSE(CompileJavaSuites(true));
  EXPECT_FALSE(PluginError().empty());
}

TEST_F(BindingTest, DefaultPathIsBesideTheExecutable) {
  // On Linux this link leads to the running program, which gives the expected folder without
  // relying on the working directory.
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ExecutableFolder(), exe.parent_path().string() + "/");
  EXPECT_EQ(DefaultPluginPath(), exe.parent_path().string() + "/zorvik.so");
}

TEST_F(BindingTest, MissingExportsAreNamedAndTheLibraryIsReleased) {
  EXPECT_FALSE(LoadPlugin(FAKE_INIT_ONLY_SO));
  EXPECT_EQ(PluginLibrary(), nullptr);
  // Each required export the library lacks must appear in the one error text, not just the first
  // one found missing.
  for (const char* name : {"FsSetup", "FsConnect", "FsDisconnect", "FsSendCommand", "FsFindFirst",
                           "FsFindNext", "FsFindClose", "FsPutFile"})
    EXPECT_NE(PluginError().find(name), std::string::npos) << name << " in: " << PluginError();
  // FsCompileJava is optional, so its absence is no reason to refuse the library and must not be
  // listed. FsInit must not be listed either.
  EXPECT_EQ(PluginError().find("FsCompileJava"), std::string::npos) << PluginError();
  EXPECT_EQ(PluginError().find("FsInit"), std::string::npos) << PluginError();
  EXPECT_FALSE(StillLoaded(FAKE_INIT_ONLY_SO));
}

TEST_F(BindingTest, LibraryWithoutCompileJava) {
  TempDir tmp;
  const fs::path path = tmp.path() / "zorvik.so";
  // The file does not exist yet, so this load fails, but the path is remembered for the connect
  // below.
  EXPECT_FALSE(LoadPlugin(path.string()));
  fs::copy_file(FAKE_COMPLETE_SO, path);
  // The connect loads the library it could not load before.
  ASSERT_TRUE(ConnectPlugin(1, 115200, LogHook(), ProgressHook())) << PluginError();
  EXPECT_NE(PluginLibrary(), nullptr);
  EXPECT_EQ(PluginVersion(), "fake plug-in 0");
  EXPECT_TRUE(logs.empty());  // the first connect's report came before the hook was set
  // The hooks are in place by now, so this second connect is the one whose report reaches logs.
  ASSERT_TRUE(ConnectPlugin(1, 115200, LogHook(), ProgressHook()));
  EXPECT_EQ(logs, std::vector<std::string>{"CONNECT \\"});

  // The library loads and connects without the export; only the operation that needs it fails, and
  // its error names the export.
  EXPECT_FALSE(CompileJavaSuites(true));
  EXPECT_NE(PluginError().find("FsCompileJava"), std::string::npos) << PluginError();
  UnloadPlugin();
  EXPECT_EQ(PluginLibrary(), nullptr);
  EXPECT_FALSE(PluginConnected());
  EXPECT_FALSE(StillLoaded(path));
}

#ifdef ZORVIK_SO

// The real plug-in, copied with its model description into a folder whose
// ports/com3 points at the simulated phone.
class RealPluginTest : public BindingTest {
 protected:
  // The order of these members matters: the paths are initialised from tmp, and sim, declared
  // last, is destroyed before tmp is.
  TempDir tmp;
  fs::path pluginDir = tmp.path() / "plugin";
  fs::path phoneRoot = tmp.path() / "phone";
  fs::path javaDir = phoneRoot / "a" / "java";
  std::unique_ptr<phonesim::PhoneSim> sim;

  void SetUp() override {
    unsetenv("DISPLAY");  // message boxes go to standard error
    unsetenv("WAYLAND_DISPLAY");
    // Settings and cache folders are moved into the temporary folder, so the tests neither read
    // nor change those of the user running them.
    setenv("XDG_CONFIG_HOME", (tmp.path() / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp.path() / "cache").c_str(), 1);
    fs::create_directories(pluginDir / "ports");
    fs::copy_file(fs::path(ZORVIK_SO).parent_path() / "Zorvik.xml", pluginDir / "Zorvik.xml");
    // The two sizes, 100 and 2000 bytes, are what the listing test expects to get back from the
    // phone.
    WriteFile(javaDir / "Snake_suite.jad", std::string(100, 'd'));
    WriteFile(javaDir / "Snake_suite.jar", std::string(2000, 'r'));
    phonesim::Options opts;
    opts.root = phoneRoot;
    sim = std::make_unique<phonesim::PhoneSim>(opts);
    // The number in the link's name is the port number the tests pass to ConnectPlugin: 3 reaches
    // the simulator, 4 finds nothing.
    sim->linkAs(pluginDir / "ports" / "com3");
  }
  // The library is copied next to Zorvik.xml in pluginDir. Another name lets a test install it
  // late under a path that failed before.
  void InstallPlugin(const char* name = "zorvik.so") { fs::copy_file(ZORVIK_SO, pluginDir / name); }
  // The whole command has to match, not a part of it.
  bool SimSaw(const std::string& command) const {
    const auto log = sim->commandLog();
    return std::find(log.begin(), log.end(), command) != log.end();
  }
  long Count(const std::string& text) const { return std::count(logs.begin(), logs.end(), text); }
};

TEST_F(RealPluginTest, ConnectCommandAndListing) {
  InstallPlugin();
  ASSERT_TRUE(LoadPlugin((pluginDir / "zorvik.so").string())) << PluginError();
  EXPECT_EQ(PluginVersion(), "Zorvik v1.4 by Zemby");
  ASSERT_TRUE(ConnectPlugin(3, 115200, LogHook(), ProgressHook())) << sim->logText();
  EXPECT_TRUE(PluginConnected());
  EXPECT_TRUE(SimSaw("AT+CGMM"));
  EXPECT_TRUE(logs.empty()) << logs.front();  // reports of the first connect are dropped
  // FsSetup(0, 0, ...) with PIMS=0: no settings file, no PIMS&FM switch.
  EXPECT_FALSE(fs::exists(pluginDir / "Zorvik.ini"));
  // Searching backwards from position 0 can match only at the start, so this looks for commands
  // that begin with AT+FSIF.
  const auto commands = sim->commandLog();
  EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const std::string& c) {
    return c.rfind("AT+FSIF", 0) == 0;
  })) << sim->logText();

  PhoneReply model = SendPhoneCommand("AT+CGMM");
  EXPECT_EQ(model.status, "OK");
  EXPECT_EQ(model.reply, "SGH-X100");
  EXPECT_EQ(SendPhoneCommand("AT+CGMI").reply, "SAMSUNG");
  EXPECT_EQ(SendPhoneCommand("AT+CGSN").reply, "354000000000001");

  FsFindData data{};
  FsHandle h = PhoneFindFirst("/java/", data);
  ASSERT_NE(h, FS_INVALID_HANDLE);
  // The first entry arrives with the open call itself and is the parent folder; the loop below
  // collects the ones after it.
  EXPECT_STREQ(data.cFileName, "..");
  std::map<std::string, std::pair<bool, uint32_t>> entries;
  while (PhoneFindNext(h, data))
    entries[data.cFileName] = {(data.dwFileAttributes & FS_ATTR_DIRECTORY) != 0, data.nFileSizeLow};
  PhoneFindClose(h);
  // Looking up an absent name inserts a pair of false and 0, so a file missing from the listing
  // fails here on its size.
  EXPECT_EQ(entries["Snake_suite.jad"], std::make_pair(false, 100u));
  EXPECT_EQ(entries["Snake_suite.jar"], std::make_pair(false, 2000u));

  // The listing reported through both hooks.
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
    return l.find("/java") != std::string::npos;
  })) << logs.size();
  EXPECT_FALSE(progress.empty());
}

TEST_F(RealPluginTest, RetriedLoadAndDisconnects) {
  const fs::path path = pluginDir / "late.so";
  // The same path is tried before and after the file exists: load and connect fail first, then a
  // connect alone succeeds once the library has been copied there.
  EXPECT_FALSE(LoadPlugin(path.string()));
  EXPECT_FALSE(ConnectPlugin(3, 115200, LogHook(), ProgressHook()));
  InstallPlugin("late.so");
  ASSERT_TRUE(ConnectPlugin(3, 115200, LogHook(), ProgressHook())) << PluginError();

  DisconnectPlugin();
  // Count compares whole log lines, so the number is that of the disconnect reports themselves,
  // one so far and two after the unload.
  EXPECT_EQ(Count("DISCONNECT"), 1);
  EXPECT_TRUE(PluginConnected());  // a disconnect keeps the flag
  UnloadPlugin();                  // ... so the unload disconnects once more
  EXPECT_EQ(Count("DISCONNECT"), 2);
  EXPECT_FALSE(PluginConnected());
  EXPECT_EQ(PluginLibrary(), nullptr);
}

TEST_F(RealPluginTest, WrongPortFailsTheConnect) {
  InstallPlugin();
  ASSERT_TRUE(LoadPlugin((pluginDir / "zorvik.so").string())) << PluginError();
  EXPECT_FALSE(ConnectPlugin(4, 115200, LogHook(), ProgressHook()));  // nothing on COM4
  EXPECT_FALSE(PluginConnected());
  // The simulator must not have seen the modem reset, which shows that the failed connect did not
  // fall back to the port that works.
  EXPECT_FALSE(SimSaw("ATZ"));
}

TEST_F(RealPluginTest, UploadAndRecompile) {
  InstallPlugin();
  ASSERT_TRUE(LoadPlugin((pluginDir / "zorvik.so").string())) << PluginError();
  ASSERT_TRUE(ConnectPlugin(3, 115200, LogHook(), ProgressHook())) << PluginError();
  const std::string jad = "MIDlet-Name: Tetris\r\nMIDlet-Jar-Size: 1300\r\n";
  WriteFile(tmp.path() / "local" / "tetris.jad", jad);

  std::string remote = "/java/tetris_suite.jad";
  ASSERT_EQ(PutPhoneFile((tmp.path() / "local" / "tetris.jad").string(), remote, true), FS_FILE_OK)
      << sim->logText();
  // Only the folder is fixed here, since the upload may change the name. The file is then looked
  // up under the name that came back in remote.
  EXPECT_EQ(remote.rfind("/java/", 0), 0u) << remote;
  EXPECT_EQ(ReadFile(javaDir / fs::path(remote).filename()), jad);
  EXPECT_FALSE(progress.empty());

  // A fresh variable is used because the first upload may have rewritten remote. With the last
  // argument false, a file already there is reported and not replaced.
  std::string again = "/java/tetris_suite.jad";
  EXPECT_EQ(PutPhoneFile((tmp.path() / "local" / "tetris.jad").string(), again, false), FS_FILE_EXISTS);

  ASSERT_TRUE(CompileJavaSuites(true)) << PluginError();
  // The list file was not among those SetUp wrote, so its presence shows that the recompile
  // reached the phone's folder.
  EXPECT_TRUE(fs::exists(javaDir / "suitesList.utf"));
}

#else
// A skipped test keeps the gap visible in the results when the plug-in is not part of the build.
TEST(RealPluginTest, NeedsTheBuiltPlugin) { GTEST_SKIP() << "zorvik.so is not built yet"; }
#endif

// The rebuild learns which files it wrote from the plug-in's upload lines,
// which the plug-in writes in its user's language: a language shipped
// without its line in the rebuild's list would make every rebuild look as
// if it wrote nothing.
TEST(SuiteRebuild, TheUploadLineIsKnownInEveryLanguageThePluginShips) {
  // The source text is itself one of the languages and is written here by hand; the loop adds one
  // line for each translation file.
  std::vector<std::string> lines{"Закачка файла /java/suitesList.utf"};
  // The group captures the translated text up to the next tag, and the blank run allows for the
  // line break and indent between the two elements.
  const std::regex translated("<source>Закачка файла %1</source>\\s*<translation>([^<]*)</translation>");
  for (const auto& entry : fs::directory_iterator(fs::path(TEST_SOURCE_DIR) / "i18n")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("zorvik_") || !name.ends_with(".ts")) continue;
    std::smatch found;
    const std::string text = ReadFile(entry.path());
    ASSERT_TRUE(std::regex_search(text, found, translated)) << name << " has no upload line";
    // The placeholder is filled in the way the plug-in would report an upload of this file, so
    // each line can go through the real parser.
    lines.push_back(std::regex_replace(found[1].str(), std::regex("%1"), "/java/suitesList.utf"));
  }
  // At least one translation must have been found; with an empty folder the loop below would
  // otherwise pass on the source line alone.
  ASSERT_GE(lines.size(), 2u);
  for (const std::string& line : lines)
    EXPECT_EQ(AnnouncedUploads({line}), std::vector<std::string>{"suitesList.utf"}) << line;
  // The line for a download has the same shape and also names a file under /java/, but must not
  // count as something written.
  EXPECT_EQ(AnnouncedUploads({"Скачивание файла /java/a.jad"}), std::vector<std::string>{});
}

}  // namespace
