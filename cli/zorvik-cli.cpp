// zorvik-cli: drives a phone from the command line through zorvik.so, using
// the same binding as Tellurin and nothing but the plug-in's exports.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/binding/PluginBinding.h"
#include "cli/CliSupport.h"
#include "cli/InstallCheck.h"

namespace fs = std::filesystem;
using namespace zorvikcli;

namespace {

constexpr const char* kUsage =
    "Usage: zorvik-cli [OPTIONS] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  info                        manufacturer, model and serial number\n"
    "  ls [-l] PATH                list a phone folder (-l: size and kind)\n"
    "  get REMOTE [LOCAL]          copy a phone file to the PC\n"
    "  put LOCAL... REMOTE-FOLDER  copy PC files into a phone folder\n"
    "  rm REMOTE...                delete phone files\n"
    "  mv OLD NEW                  rename or move a phone file\n"
    "  at COMMAND                  send a raw AT command, print reply and status\n"
    "  compile                     rebuild the phone's Java suite registry\n"
    "  install GAME.jad...         check each game's .jad/.jar pair against the\n"
    "                              phone, upload them, then rebuild the registry once\n"
    "\n"
    "Options:\n"
    "  -p, --port PORT     COM number (3, COM3) or a serial device path (default 1)\n"
    "  -s, --speed BPS     port speed in bit/s (default 115200)\n"
    "  -m, --mode MODE     port mode: blocking (default) or overlapped\n"
    "      --plugin FILE   the plug-in library (default: zorvik.so beside this program)\n"
    "  -f, --force         overwrite existing targets (get, put, mv); install games\n"
    "                      that fail the checks\n"
    "  -v, --verbose       show the plug-in's log lines\n"
    "  -h, --help          this text\n"
    "\n"
    "Exit codes: 0 done, 2 bad usage or a game that fails its checks, 3 phone not\n"
    "reachable, 4 not found, 5 exists, 6 read error, 7 write error, 8 aborted,\n"
    "9 the phone answered an error.\n";

struct Options {
  std::string port = "1";
  int speed = 115200;
  bool overlapped = false;
  std::string plugin;
  bool verbose = false;
  bool force = false;
  std::vector<std::string> args;  // command and its arguments
};

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) {
        error = std::string("option ") + name + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    if (!o.args.empty() && o.args[0] == "at") {
      o.args.push_back(a);  // everything after "at" belongs to the command
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(kExitOk);
    } else if (a == "-p" || a == "--port") {
      auto v = value("--port");
      if (!v) return std::nullopt;
      o.port = *v;
    } else if (a == "-s" || a == "--speed") {
      auto v = value("--speed");
      if (!v) return std::nullopt;
      auto n = ParseNumber(*v);
      if (!n || *n <= 0) {
        error = "bad speed: " + *v;
        return std::nullopt;
      }
      o.speed = *n;
    } else if (a == "-m" || a == "--mode") {
      auto v = value("--mode");
      if (!v) return std::nullopt;
      if (*v != "blocking" && *v != "overlapped") {
        error = "bad port mode: " + *v + " (blocking or overlapped)";
        return std::nullopt;
      }
      o.overlapped = *v == "overlapped";
    } else if (a == "--plugin") {
      auto v = value("--plugin");
      if (!v) return std::nullopt;
      o.plugin = *v;
    } else if (a == "-v" || a == "--verbose") {
      o.verbose = true;
    } else if (a == "-f" || a == "--force") {
      o.force = true;
    } else if (a.size() > 1 && a[0] == '-' && o.args.empty()) {
      error = "unknown option: " + a;
      return std::nullopt;
    } else {
      o.args.push_back(a);
    }
  }
  if (o.args.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  return o;
}

// What a command works with besides its arguments.
struct Context {
  const Options& options;
  ProgressPrinter& progress;
};

// A phone session for the length of one command.
class Session {
 public:
  Session(const Options& o, ProgressPrinter& progress) : options_(o), progress_(progress) {}
  ~Session() {
    UnloadPlugin();
  }

  int Open() {
    std::string error;
    auto port = PreparePort(options_.port, PluginFolder(), link_, error);
    if (!port) return Fail(kExitUsage, error);
    // No windows from a command-line run: the plug-in reports without them.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!LoadPlugin(PluginPath())) return Fail(kExitUnreachable, PluginError());
    // Tellurin's settings with the chosen port mode: a later item for the
    // same key wins.
    const std::string settings =
        std::string(kPluginSetupString) + ",NewFMMode=" + (options_.overlapped ? "0" : "1");
    bool verbose = options_.verbose;
    auto log = [verbose](const std::string& text) {
      if (verbose) std::fprintf(stderr, "%s\n", text.c_str());
    };
    auto onProgress = [this](const std::string& source, const std::string& target, int percent) {
      progress_.Report(source, target, percent);
    };
    // The plug-in's own error box would add a second line: its text comes
    // back as PluginError() and makes the one error line.
    StderrHold hold;
    const bool connected = ConnectPlugin(*port, options_.speed, log, onProgress, settings);
    hold.Release(connected);
    if (!connected) {
      const bool linked = options_.port.find('/') != std::string::npos;
      return Fail(kExitUnreachable, linked ? NameGivenPort(PluginError(), *port, options_.port) : PluginError());
    }
    return kExitOk;
  }

 private:
  std::string PluginPath() const {
    return options_.plugin.empty() ? DefaultPluginPath() : options_.plugin;
  }
  std::string PluginFolder() const {
    return fs::path(PluginPath()).parent_path().string();
  }

  const Options& options_;
  ProgressPrinter& progress_;
  PortLink link_;
};

int CmdInfo(Context&, const std::vector<std::string>&) {
  static const std::pair<const char*, const char*> fields[] = {
      {"Manufacturer", "AT+CGMI"}, {"Model", "AT+CGMM"}, {"Serial", "AT+CGSN"}};
  for (const auto& [label, command] : fields) {
    PhoneReply r = SendPhoneCommand(command);
    if (r.status != "OK") return FailStatus(r.status, command);
    std::printf("%s: %s\n", label, r.reply.c_str());
  }
  return kExitOk;
}

int CmdLs(Context&, const std::vector<std::string>& args) {
  bool longForm = false;
  std::string path;
  for (const auto& a : args) {
    if (a == "-l")
      longForm = true;
    else if (path.empty())
      path = a;
    else
      return Fail(kExitUsage, "ls takes one folder");
  }
  if (path.empty()) path = "/";
  FsFindData data{};
  FsHandle h = PhoneFindFirst(path, data);
  if (h == FS_INVALID_HANDLE) return Fail(kExitUnreachable, "phone not reachable");
  do {
    std::string name = data.cFileName;
    bool folder = data.dwFileAttributes & FS_ATTR_DIRECTORY;
    if (longForm)
      std::printf("%c %10u  %s\n", folder ? 'd' : '-', data.nFileSizeLow, name.c_str());
    else
      std::printf("%s%s\n", name.c_str(), folder ? "/" : "");
  } while (PhoneFindNext(h, data));
  PhoneFindClose(h);
  return kExitOk;
}

int CmdGet(Context& c, const std::vector<std::string>& args) {
  const std::string& remote = args[0];
  std::string local = args.size() == 2 ? args[1] : RemoteBaseName(remote);
  if (fs::is_directory(local)) local = (fs::path(local) / RemoteBaseName(remote)).string();
  std::string written;
  c.progress.SetLabel(local);
  int code = DownloadAtomically(remote, local, c.options.force, written);
  if (code == kExitOk) std::printf("%s\n", written.c_str());
  return code;
}

int CmdPut(Context& c, const std::vector<std::string>& args) {
  std::string folder = args.back();
  if (folder.empty() || folder.back() != '/') folder += '/';
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& local = args[i];
    if (!fs::is_regular_file(local)) return Fail(kExitNotFound, "no such file: " + local);
    std::string remote = folder + fs::path(local).filename().string();
    c.progress.SetLabel(local);
    int code = ExitForFileResult(PutPhoneFile(local, remote, c.options.force), remote);
    if (code != kExitOk) return code;
    std::printf("%s\n", remote.c_str());
  }
  return kExitOk;
}

int CmdRm(Context&, const std::vector<std::string>& args) {
  for (const auto& remote : args)
    if (!DeletePhoneFile(remote)) return Fail(kExitNotFound, "cannot delete " + remote);
  return kExitOk;
}

int CmdMv(Context& c, const std::vector<std::string>& args) {
  c.progress.SetLabel(args[0] + " -> " + args[1]);
  int code = ExitForFileResult(RenamePhoneFile(args[0], args[1], true, c.options.force), args[1]);
  c.progress.Finish();
  return code;
}

int CmdAt(Context&, const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  PhoneReply r = SendPhoneCommand(command);
  if (!r.reply.empty()) std::printf("%s\n", r.reply.c_str());
  std::printf("%s\n", r.status.c_str());
  return r.status == "OK" ? kExitOk : FailStatus(r.status, command);
}

int CmdCompile(Context& c, const std::vector<std::string>&) {
  c.progress.SetLabel("Java registry");
  if (!CompileJavaSuites(true)) return Fail(kExitWrite, "the plug-in cannot rebuild the registry");
  return kExitOk;
}

int CmdInstall(Context& c, const std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> games;
  for (const auto& jad : args) {
    auto jar = CompanionJar(jad);
    if (!jar) return Fail(kExitNotFound, "no .jad/.jar pair for " + jad);
    games.emplace_back(jad, *jar);
  }
  // Every game is checked before the first file goes out.
  if (!c.options.force) {
    PhoneReply model = SendPhoneCommand("AT+CGMM");
    if (model.status != "OK") return FailStatus(model.status, "AT+CGMM");
    for (const auto& [jad, jar] : games)
      if (auto problems = InstallProblems(jad, jar, model.reply)) return Fail(kExitUsage, *problems);
  }
  for (const auto& [jad, jar] : games) {
    for (const auto& local : {jad, jar}) {
      std::string remote = "/java/" + SuiteFileName(local);
      c.progress.SetLabel(local);
      int code = ExitForFileResult(PutPhoneFile(local, remote, true), remote);
      if (code != kExitOk) return code;
      std::printf("%s\n", remote.c_str());
    }
  }
  c.progress.SetLabel("Java registry");
  if (!CompileJavaSuites(true)) return Fail(kExitWrite, "the plug-in cannot rebuild the registry");
  return kExitOk;
}

struct Command {
  std::function<int(Context&, const std::vector<std::string>&)> run;
  size_t minArgs;
  size_t maxArgs;
  const char* usage;
};

constexpr size_t kMany = ~size_t{0};

const std::map<std::string, Command> kCommands = {
    {"info", {CmdInfo, 0, 0, "info"}},
    {"ls", {CmdLs, 0, 2, "ls [-l] PATH"}},
    {"get", {CmdGet, 1, 2, "get REMOTE [LOCAL]"}},
    {"put", {CmdPut, 2, kMany, "put LOCAL... REMOTE-FOLDER"}},
    {"rm", {CmdRm, 1, kMany, "rm REMOTE..."}},
    {"mv", {CmdMv, 2, 2, "mv OLD NEW"}},
    {"at", {CmdAt, 1, kMany, "at COMMAND"}},
    {"compile", {CmdCompile, 0, 0, "compile"}},
    {"install", {CmdInstall, 1, kMany, "install GAME.jad..."}},
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = ParseOptions(argc, argv, error);
  if (!options) {
    Fail(kExitUsage, error + " (see --help)");
    return kExitUsage;
  }
  auto command = kCommands.find(options->args[0]);
  if (command == kCommands.end()) return Fail(kExitUsage, "unknown command: " + options->args[0]);
  std::vector<std::string> args(options->args.begin() + 1, options->args.end());
  if (args.size() < command->second.minArgs || args.size() > command->second.maxArgs)
    return Fail(kExitUsage, std::string("usage: zorvik-cli ") + command->second.usage);
  InstallInterruptCleanup();
  ProgressPrinter progress(isatty(STDERR_FILENO) == 1);
  Session session(*options, progress);
  if (int code = session.Open(); code != kExitOk) return code;
  Context context{*options, progress};
  int code = command->second.run(context, args);
  progress.Finish();
  return code;
}
