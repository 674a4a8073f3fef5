// SPDX-License-Identifier: GPL-2.0-or-later
// The entry points of the real zorvik.so: its symbol table, a C host, set-up,
// connect, the fixed texts, raw commands and the library's unload.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ExportsFixture.h"

namespace zorvik_test {
namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::set<std::string> MapNames() {
  const std::string map = ReadFile(fs::path(TEST_SOURCE_DIR) / "plugin/zorvik.map");
  std::set<std::string> names;
  const std::regex name(R"(\b(Fs[A-Za-z]+)\s*;)");
  for (std::sregex_iterator i(map.begin(), map.end(), name), end; i != end; ++i) names.insert((*i)[1]);
  return names;
}

TEST(Symbols, ExactlyTheInterfaceIsExported) {
  const std::string out = RunCommand(std::string("nm -D --defined-only ") + ZORVIK_SO);
  std::set<std::string> exported;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    std::string addr, type, name;
    if (f >> addr >> type >> name) exported.insert(name);
  }
  const std::set<std::string> map = MapNames();
  ASSERT_EQ(map.size(), 17u);
  for (const char* mine : {"FsInit", "FsSetup", "FsConnect", "FsDisconnect", "FsVersion", "FsGetDefRootName",
                           "FsIsBusy", "FsSendCommand", "FsFindFirst", "FsFindNext", "FsFindClose"})
    EXPECT_EQ(exported.count(mine), 1u) << mine;
  for (const std::string& name : exported) EXPECT_EQ(map.count(name), 1u) << "exported: " << name;
  // Once the file operations are in the module, nothing may be missing.
  if (fs::exists(fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik/ExportsFileOps.cpp")) {
    EXPECT_EQ(exported, map);
  }
}

// A host written in C against the interface header alone. "list" connects,
// lists "\java" and disconnects. "exit" and "unload" connect in the overlapped
// port mode and never call FsDisconnect; then the port must be closed and its
// threads stopped: "unload" checks right after dlclose; "exit" ends without
// unloading, and its own exit handler, registered between the load and the
// connect, checks: it runs after the plug-in's unload (made at the connect)
// and before the plug-in's other static objects are destroyed.
const char kCHost[] = R"(#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "fsplugin.h"
_Static_assert(sizeof(FsFindData) == 320, "find record");
static int kinds[4];
static int filesBefore, threadsBefore;
static void Log(int32_t nr, int32_t kind, const char *text) { (void)text; if (nr == 42 && kind > 0 && kind < 4) kinds[kind]++; }
static int32_t Progress(int32_t nr, const char *s, const char *t, int32_t p) { (void)nr; (void)s; (void)t; (void)p; return 0; }
static void *Nothing(void *arg) { *(pid_t *)arg = gettid(); return NULL; }
static int Count(const char *folder) {
  int n = 0;
  DIR *d = opendir(folder);
  struct dirent *e;
  if (!d) return -1;
  while ((e = readdir(d)) != NULL) if (e->d_name[0] != '.') n++;
  closedir(d);
  return n - (strcmp(folder, "/proc/self/fd") == 0); /* the listing's own descriptor */
}
/* A joined thread leaves /proc/self/task a moment after the join returns. */
static int TasksOnceSettled(int expected) {
  for (int waited = 0; Count("/proc/self/task") != expected && waited < 5000; waited++) usleep(1000);
  return Count("/proc/self/task");
}
static void CheckReleased(void) {
  if (TasksOnceSettled(threadsBefore) != threadsBefore || Count("/proc/self/fd") != filesBefore) {
    fprintf(stdout, "not released: threads=%d/%d files=%d/%d\n", Count("/proc/self/task"), threadsBefore,
            Count("/proc/self/fd"), filesBefore);
    fflush(stdout);
    _exit(3);
  }
}
int main(int argc, char **argv) {
  if (argc < 3) return 2;
  void *lib = dlopen(argv[1], RTLD_NOW);
  if (!lib) { printf("dlopen %s\n", dlerror()); return 1; }
  int32_t (*init)(int32_t, FsProgressProc, FsLogProc, FsRequestProc) = (int32_t (*)(int32_t, FsProgressProc, FsLogProc, FsRequestProc))dlsym(lib, "FsInit");
  uint8_t (*setup)(int32_t, int32_t, int32_t, int32_t, const char *) = (uint8_t (*)(int32_t, int32_t, int32_t, int32_t, const char *))dlsym(lib, "FsSetup");
  uint8_t (*connect)(void) = (uint8_t (*)(void))dlsym(lib, "FsConnect");
  FsHandle (*first)(const char *, FsFindData *) = (FsHandle (*)(const char *, FsFindData *))dlsym(lib, "FsFindFirst");
  FsBool (*next)(FsHandle, FsFindData *) = (FsBool (*)(FsHandle, FsFindData *))dlsym(lib, "FsFindNext");
  FsBool (*disconnect)(const char *) = (FsBool (*)(const char *))dlsym(lib, "FsDisconnect");
  void (*version)(char *) = (void (*)(char *))dlsym(lib, "FsVersion");
  if (!init || !setup || !connect || !first || !next || !disconnect || !version) { printf("dlsym\n"); return 1; }
  if (strcmp(argv[2], "exit") == 0 || strcmp(argv[2], "unload") == 0) {
    init(42, Progress, Log, NULL);
    pthread_t t; /* a first thread, so that a checker's own helper thread is there before counting */
    pid_t tid = 0;
    pthread_create(&t, NULL, Nothing, &tid);
    pthread_join(t, NULL);
    char entry[64];
    snprintf(entry, sizeof entry, "/proc/self/task/%d", (int)tid);
    for (int waited = 0; access(entry, F_OK) == 0 && waited < 5000; waited++) usleep(1000);
    filesBefore = Count("/proc/self/fd");
    threadsBefore = Count("/proc/self/task");
    if (strcmp(argv[2], "exit") == 0) atexit(CheckReleased);
    setup(0, 0, 3, 115200, "NewFMMode=0");
    const int connected = connect();
    printf("connect=%d threads=%d\n", connected, Count("/proc/self/task") > threadsBefore);
    fflush(stdout);
    if (strcmp(argv[2], "unload") == 0) {
      dlclose(lib);
      CheckReleased();
      printf("unloaded\n");
    }
    return 0;
  }
  char text[64];
  version(text);
  printf("version=%s\n", text);
  printf("init=%d\n", init(42, Progress, Log, NULL));
  printf("setup=%d\n", setup(0, 0, 3, 115200, "PIMS=0"));
  printf("connect=%d\n", connect());
  FsFindData fd;
  FsHandle h = first("\\java", &fd);
  printf("first=%ld %s\n", (long)(intptr_t)h, fd.cFileName);
  while (next(h, &fd) == FS_TRUE) printf("entry=%s %u %u\n", fd.cFileName, fd.dwFileAttributes, fd.nFileSizeLow);
  printf("disconnect=%d\n", disconnect("\\"));
  printf("logs=%d %d %d\n", kinds[1], kinds[2], kinds[3] > 0);
  printf("invalid=%d\n", first("\\", &fd) == FS_INVALID_HANDLE);
  return 0;
}
)";

class CHostTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    host.reset();  // the C program loads its own instance from the same folder
    WriteFile(tmp / "host.c", kCHost);
    // A module built with sanitizers needs their run-time libraries in the
    // host from the start.
    const std::string needed = RunCommand(std::string("readelf -d ") + ZORVIK_SO);
    const struct {
      const char* lib;
      const char* flag;
    } runtimes[] = {{"[libasan.so", "address"}, {"[libubsan.so", "undefined"}, {"[libtsan.so", "thread"}};
    std::string sanitize;
    for (const auto& r : runtimes)
      if (needed.find(r.lib) != std::string::npos)
        sanitize += (sanitize.empty() ? "" : ",") + std::string(r.flag);
    const std::string build = "cc -std=c11 -Wall -Wextra -Werror " +
                              (sanitize.empty() ? std::string() : "-fsanitize=" + sanitize + " ") + "-I" +
                              std::string(TEST_SOURCE_DIR) + "/plugin " + (tmp / "host.c").string() + " -o " +
                              (tmp / "host").string() + " -ldl -pthread 2>&1";
    ASSERT_EQ(RunCommand(build), "");
  }
  // Runs the C host; its standard output and exit status.
  std::pair<std::string, int> Run(const char* mode) {
    std::string out;
    const std::string cmd = (tmp / "host").string() + " " + (pluginDir / "zorvik.so").string() + " " + mode;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return {"", -1};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
};

TEST_F(CHostTest, DrivesAConnectAndAListing) {
  const auto [out, status] = Run("list");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "version=Zorvik v1.4 by Zemby\n"
            "init=0\n"
            "setup=0\n"
            "connect=1\n"
            "first=1 ..\n"
            "entry=Game_suite.jad 0 77\n"
            "entry=games 0 0\n"
            "entry= [Компилировать Java] 0 0\n"
            "disconnect=-1\n"
            "logs=1 1 1\n"
            "invalid=0\n");
  EXPECT_EQ(CountCommands("ATZ"), 2u);  // after the disconnect, FsFindFirst connected again
}

// A host that never calls FsDisconnect: the library's unload closes the port
// and stops the overlapped port's threads, at dlclose or at the host's exit.
TEST_F(CHostTest, UnloadReleasesTheSessionAndStopsItsThreads) {
  struct {
    const char* mode;
    const char* out;
  } const cases[] = {{"unload", "connect=1 threads=1\nunloaded\n"}, {"exit", "connect=1 threads=1\n"}};
  for (const auto& c : cases) {
    const auto [out, status] = Run(c.mode);
    EXPECT_EQ(out, c.out) << c.mode;
    EXPECT_EQ(status, 0) << c.mode;
  }
}

TEST_F(ExportsTest, FixedTexts) {
  char buf[128];
  std::memset(buf, 'x', sizeof buf);
  host->FsVersion(buf);
  EXPECT_STREQ(buf, "Zorvik v1.4 by Zemby");
  struct {
    int size;
    const char* want;
  } const cases[] = {{100, "SGH Phone"}, {10, "SGH Phone"}, {9, "SGH Phon"}, {4, "SGH"}, {1, ""}};
  for (const auto& c : cases) {
    std::memset(buf, 'x', sizeof buf);
    host->FsGetDefRootName(buf, c.size);
    EXPECT_STREQ(buf, c.want) << c.size;
    EXPECT_EQ(buf[c.size], 'x') << c.size;  // nothing written past the given size
  }
  std::memset(buf, 'x', sizeof buf);
  host->FsGetDefRootName(buf, 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(host->FsIsBusy(), 0);
}

// FsSetup's clamps, flags and settings string, seen in the settings file it writes.
TEST_F(ExportsTest, SetupWritesTheSettingsFileOnlyWhenAskedTo) {
  const fs::path ini = pluginDir / "Zorvik.ini";
  host->FsSetup(0, 0, 0, 9600, "");
  host->FsSetup(0x100, 0x100, 3, 115200, "");  // flags count by their low byte: both off
  EXPECT_FALSE(fs::exists(ini));
  struct {
    int32_t useIni, port, baud;
    const char* settings;
    const char* want;
  } const cases[] = {
      {0x201, 0, 9600, "",
       "[FileManager]\nCOMPort=1\nBaudRate=115200\nPIMS=0\nAutoBmpAni=0\nAutoAniBmp=0\nAutoMmfMel=0\n"
       "AutoMelMmf=0\nNewFMMode=1\nAddHiddenMidlets=0\n"},
      {1, 300, 1000000,
       "pImS=2,AutoBmpAni=x,autoanibmp=-1,bogus,Unknown=1,AddHiddenMidlets=1,AutoMmfMel=+7,AutoMelMmf=1,"
       "automelmmf=0,NewFMMode=0",
       "[FileManager]\nCOMPort=255\nBaudRate=921600\nPIMS=1\nAutoBmpAni=0\nAutoAniBmp=1\nAutoMmfMel=1\n"
       "AutoMelMmf=0\nNewFMMode=0\nAddHiddenMidlets=0\n"},
  };
  for (const auto& c : cases) {
    host->FsSetup(c.useIni, 0, c.port, c.baud, c.settings);
    std::string text = ReadFile(ini);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text, c.want) << c.settings;
  }
}

TEST_F(ExportsTest, SetupWhileConnectedReconnectsAndConnectWhenConnectedSendsNothing) {
  ASSERT_TRUE(ConnectCom3());
  phonesim::Options o;
  o.root = phone;
  o.model = "SGH-X100";
  phonesim::PhoneSim second(o);
  second.linkAs(pluginDir / "ports/com4");
  host->FsSetup(0, 0, 4, 230400, "");
  EXPECT_EQ((std::vector<std::string>{"ATZ", "AT+CGMM"}), second.commandLog());
  EXPECT_EQ(host->FsConnect(), 1);
  EXPECT_EQ(second.commandLog().size(), 2u);
  EXPECT_EQ(CountCommands("ATZ"), 1u);
  // Disconnect: log kind 2, and it may be called again without a session.
  HostEvents::Get().Clear();
  EXPECT_EQ(host->FsDisconnect("\\"), FS_TRUE);
  EXPECT_EQ(host->FsDisconnect("\\"), FS_TRUE);
  EXPECT_EQ(HostEvents::Get().Logs().size(), 2u);
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
}

TEST_F(ExportsTest, SendCommandReplyAndItsBufferLimit) {
  ASSERT_TRUE(ConnectCom3());
  std::vector<char> reply(256);
  host->FsSendCommand("AT+CGMM", reply.data());
  EXPECT_STREQ(reply.data(), "SGH-X100\r\nOK\r\n");
  // A reply far longer than the 65535 bytes the host provides.
  for (int i = 0; i < 1600; ++i)
    WriteFile(phone / "big" / ("file-with-a-long-name-" + std::to_string(i)), "");
  constexpr size_t kBuffer = 65535;
  std::vector<char> big(kBuffer + 4096, '#');
  host->FsSendCommand("AT+FSDL=\"/big\"", big.data());
  const size_t len = strnlen(big.data(), big.size());
  EXPECT_EQ(len, kBuffer - 1);
  EXPECT_TRUE(std::all_of(big.begin() + kBuffer, big.end(), [](char c) { return c == '#'; }));
}

}  // namespace
}  // namespace zorvik_test
