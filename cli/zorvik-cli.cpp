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

#include "binding/PluginBinding.h"
#include "cli/Backup.h"
#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/InstallCheck.h"
#include "cli/PhoneFolders.h"
#include "cli/Ports.h"
#include "cli/Transfer.h"

namespace fs = std::filesystem;
using namespace zorvikcli;

namespace {

// Turns the command line into one phone operation and an exit code. main parses the options, finds
// the command in kCommands, checks its argument count and calls its handler with a Context. The
// handler validates what it can and then calls connect, which opens the Session on first use, so
// many mistakes are reported without a phone. Session loads the plug-in, connects it and unloads
// it at the end. Handlers print results to stdout and return the exit code, which main passes on.
constexpr const char* kUsage =
    "Usage: zorvik-cli [OPTIONS] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  info                        manufacturer, model and serial number\n"
    "  ls [-l] PATH                list a phone folder (-l: size, and the kind of each folder)\n"
    "  get REMOTE... [LOCAL]       copy phone files to the PC (REMOTE may be a pattern\n"
    "                              such as '/java/*.jad'; -r: folders)\n"
    "  put LOCAL... REMOTE-FOLDER  copy PC files into a phone folder (-r: folders)\n"
    "  rm REMOTE...                delete phone files (REMOTE may be a pattern)\n"
    "  mv OLD NEW                  rename or move a phone file\n"
    "  at COMMAND                  send a raw AT command, print reply and status\n"
    "  compile                     rebuild the phone's Java suite registry\n"
    "  install GAME.jad...         check each game's .jad/.jar pair against the\n"
    "                              phone, upload them, then rebuild the registry once\n"
    "  backup DIR                  copy every file of the phone into DIR, with a manifest;\n"
    "                              again: only what is new or changed size\n"
    "  restore DIR                 upload what the phone lacks or holds in another size\n"
    "  ports [--probe]             the COM numbers and their devices; --probe asks each\n"
    "                              free one for maker and model (AT+CGMI, AT+CGMM)\n"
    "\n"
    "Options:\n"
    "  -p, --port PORT     COM number (3, COM3) or a serial device path (default 1)\n"
    "  -s, --speed BPS     port speed in bit/s (default 115200)\n"
    "  -m, --mode MODE     port mode: blocking (default) or overlapped\n"
    "      --plugin FILE   the plug-in library (default: zorvik.so beside this program)\n"
    "      --trace FILE    append a protocol trace of the run to FILE (for bug reports)\n"
    "  -f, --force         overwrite existing targets (get, put, mv; a phone file is\n"
    "                      replaced only once the new one is whole on the phone);\n"
    "                      install games that fail the checks; backup/restore: go on\n"
    "                      with another phone or model\n"
    "  -n, --skip-existing leave targets that exist alone (get, put)\n"
    "  -r, --recursive     get and put folders\n"
    "      --dry-run       backup/restore: print what would move, move nothing\n"
    "      --verify        backup: re-read every file and compare CRCs\n"
    "      --delete        backup: drop copies of files gone from the phone;\n"
    "                      restore: erase phone files the backup does not hold\n"
    "  -q, --quiet         no progress lines\n"
    "  -v, --verbose       show the plug-in's log lines\n"
    "      --version       program and plug-in versions\n"
    "  -h, --help          this text\n"
    "\n"
    "A failure prints one line and the run goes on with the next item; the exit\n"
    "code is then that of the first failure.\n"
    "Exit codes: 0 done, 2 bad usage or a game that fails its checks, 3 phone not\n"
    "reachable, 4 not found, 5 exists, 6 read error, 7 write error, 8 aborted,\n"
    "9 the phone answered an error.\n";

std::string PluginPathOf(const Options& o) { return o.plugin.empty() ? DefaultPluginPath() : o.plugin; }

// The program's version, and the plug-in's own text when it loads.
void PrintVersion(const Options& o) {
  std::printf("zorvik-cli %s\n", ZORVIK_CLI_VERSION);
  // The version or error text is printed before the unload that follows, which runs on both paths.
  if (LoadPlugin(PluginPathOf(o)))
    std::printf("plug-in: %s (%s)\n", PluginVersion().c_str(), PluginPathOf(o).c_str());
  else
    std::printf("plug-in: not loaded (%s)\n", PluginError().c_str());
  UnloadPlugin();
}

// The options that only turn one setting on; short name "" when there is none.
struct Switch {
  const char* shortName;
  const char* longName;
  // A pointer to member lets the parser set the chosen setting without a branch per switch.
  // Options that take a value are handled in ParseOptions instead.
  bool Options::*field;
};
constexpr Switch kSwitches[] = {
    {"-v", "--verbose", &Options::verbose},
    {"-f", "--force", &Options::force},
    {"-n", "--skip-existing", &Options::skipExisting},
    {"-r", "--recursive", &Options::recursive},
    {"-q", "--quiet", &Options::quiet},
    {"", "--dry-run", &Options::dryRun},
    {"", "--verify", &Options::verify},
    {"", "--delete", &Options::deleteExtra},
};

const Switch* SwitchNamed(const std::string& a) {
  // Switches without a short form store "", so the first-character test is needed: otherwise an
  // empty argument would match --dry-run and turn it on.
  for (const Switch& s : kSwitches)
    if (a == s.longName || (s.shortName[0] && a == s.shortName)) return &s;
  return nullptr;
}

// Returns nothing with error filled in on bad input, while --help and --version end the process
// from here. Known options are accepted before or after the command name. An unknown dash word is
// refused before the command but kept as an argument after it, so "ls -l /java" yields ls, -l and
// /java, while "-l ls" fails.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next word as it stands, even if it starts with a dash, and advances i so that the
    // loop does not read it again.
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) {
        error = std::string("option ") + name + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    // This test comes before the switch lookup, so in "at -v" the -v is sent to the phone. Options
    // meant for the program have to precede "at".
    if (!o.args.empty() && o.args[0] == "at") {
      o.args.push_back(a);  // everything after "at" belongs to the command
      continue;
    }
    if (const Switch* s = SwitchNamed(a)) {
      o.*(s->field) = true;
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
      // Text that is not a number and values of zero or below share one error.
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
    } else if (a == "--trace") {
      // The value replaces a ZORVIK_TRACE already in the environment. Parsing finishes before the
      // session loads the plug-in, so the setting is in place by then.
      auto v = value("--trace");
      if (!v) return std::nullopt;
      // The plug-in reads it when it loads: every command and reply line.
      setenv("ZORVIK_TRACE", v->c_str(), 1);
    } else if (a == "--plugin") {
      auto v = value("--plugin");
      if (!v) return std::nullopt;
      o.plugin = *v;
    } else if (a == "--version") {
      // Acts at its position in the argument list, so a --plugin given after it has no effect on
      // what is printed.
      PrintVersion(o);
      std::exit(kExitOk);
    } else if (a.size() > 1 && a[0] == '-' && o.args.empty()) {
      // A lone "-" does not get here and counts as an ordinary argument.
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

// A phone session for the length of one command.
class Session {
 public:
  // Keeps references, so the options and the progress object must outlive the session.
  Session(const Options& o, Progress& progress) : options_(o), progress_(progress) {}
  ~Session() { UnloadPlugin(); }

  // Resolves the port, loads the plug-in and connects, in that order. A port that cannot be
  // prepared gives the usage code 2; a plug-in that does not load or connect gives 3. A failure
  // has already printed its line when the code is returned.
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
    // Copied so that the log callback does not depend on this function's locals or on the session.
    // The progress callback does capture this, so the session must stay in place while the plug-in
    // can call back.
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
    // The hold ends before Fail writes its line, which goes to stderr as well.
    hold.Release(connected);
    if (!connected) {
      // A slash marks a device path, as opposed to 3 or COM3. The plug-in knows the prepared port,
      // so its message is reworded to name the path the user gave.
      const bool linked = options_.port.find('/') != std::string::npos;
      return Fail(kExitUnreachable,
                  linked ? NameGivenPort(PluginError(), *port, options_.port) : PluginError());
    }
    return kExitOk;
  }

  // The model file is looked up beside the plug-in in use: --plugin lib/zorvik.so gives
  // lib/Zorvik.xml.
  std::string ModelFile() const { return (fs::path(PluginFolder()) / "Zorvik.xml").string(); }

 private:
  std::string PluginPath() const { return PluginPathOf(options_); }
  std::string PluginFolder() const { return fs::path(PluginPath()).parent_path().string(); }

  const Options& options_;
  Progress& progress_;
  // Members are destroyed after the destructor body, so this still exists while the plug-in is
  // being unloaded.
  PortLink link_;
};

// Stops at the first command not answered with OK, leaving the fields printed so far. connect
// reports its own failure, so here and in the other handlers its code is returned without a
// further message.
int CmdInfo(Context& c, const std::vector<std::string>&) {
  if (int code = c.connect(); code != kExitOk) return code;
  static const std::pair<const char*, const char*> fields[] = {
      {"Manufacturer", "AT+CGMI"}, {"Model", "AT+CGMM"}, {"Serial", "AT+CGSN"}};
  for (const auto& [label, command] : fields) {
    PhoneReply r = SendPhoneCommand(command);
    if (r.status != "OK") return FailStatus(r.status, command);
    std::printf("%s: %s\n", label, r.reply.c_str());
  }
  return kExitOk;
}

int CmdLs(Context& c, const std::vector<std::string>& args) {
  bool longForm = false;
  std::string path;
  for (const auto& a : args) {
    // -l is not in the switch table and arrives as an argument, so it may stand before or after
    // the folder.
    if (a == "-l")
      longForm = true;
    else if (path.empty())
      path = a;
    else
      return Fail(kExitUsage, "ls takes one folder");
  }
  if (path.empty()) path = "/";
  if (int code = c.connect(); code != kExitOk) return code;
  auto entries = ListPhoneFolder(path);
  if (!entries) return FailFolder(path);
  // Stays empty when the model query fails, and the long listing then appears without kinds
  // instead of failing.
  std::map<std::string, FolderKind> kinds;
  if (longForm) {
    std::printf("d %10u  ..\n", 0u);
    PhoneReply model = SendPhoneCommand("AT+CGMM");
    if (model.status == "OK") kinds = ModelFolderKinds(c.modelFile, model.reply);
  }
  for (const auto& e : *entries) {
    if (!longForm) {
      std::printf("%s%s\n", e.name.c_str(), e.folder ? "/" : "");
      continue;
    }
    std::string kind;
    // Kinds are keyed by full phone path, not by bare name. The folder test keeps a file from
    // picking up a kind listed for the same path.
    if (auto k = kinds.find(JoinPhonePath(path, e.name)); e.folder && k != kinds.end())
      kind = k->second.Describe();
    std::printf("%c %10u  %s%s\n", e.folder ? 'd' : '-', e.size, e.name.c_str(),
                kind.empty() ? "" : ("  (" + kind + ")").c_str());
  }
  return kExitOk;
}

// The new name is checked before connecting, so a name the phone cannot take is refused without
// opening the port.
int CmdMv(Context& c, const std::vector<std::string>& args) {
  if (auto problem = PhoneNameProblem(RemoteBaseName(args[1]), false))
    return RefuseName(RemoteBaseName(args[1]), *problem);
  if (int code = c.connect(); code != kExitOk) return code;
  // Listing the target's parent proves that it exists before the rename is tried: for /Memo/x.txt
  // that is /Memo, and a missing one gives exit code 4.
  if (!ListPhoneFolder(PhoneFolderOf(args[1]))) return FailFolder(PhoneFolderOf(args[1]));
  c.progress.StartFile(args[0] + " -> " + args[1], 0);
  int code = ExitForFileResult(RenamePhoneFile(args[0], args[1], true, c.options.force), args[1]);
  c.progress.Finish();
  return code;
}

int CmdAt(Context& c, const std::vector<std::string>& args) {
  if (int code = c.connect(); code != kExitOk) return code;
  std::string command;
  // Words are joined with single spaces, so an unquoted command of several words is sent as one
  // line. Repeated blanks survive only inside quotes.
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  PhoneReply r = SendPhoneCommand(command);
  if (!r.reply.empty()) std::printf("%s\n", r.reply.c_str());
  // The status goes to stdout on failure too, so the caller sees the phone's answer as well as the
  // error line and exit code.
  std::printf("%s\n", r.status.c_str());
  return r.status == "OK" ? kExitOk : FailStatus(r.status, command);
}

int CmdCompile(Context& c, const std::vector<std::string>&) {
  if (int code = c.connect(); code != kExitOk) return code;
  c.progress.StartFile("Java registry", 0);
  return RebuildRegistry();
}

// Works in passes: find the pairs on the PC, check them against the phone's model, upload, then
// rebuild the registry. A missing pair ends the run before the port is opened, and a failed check
// ends it before a file is sent. On an upload failure the games sent earlier stay on the phone and
// the rebuild is skipped.
int CmdInstall(Context& c, const std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> games;
  for (const auto& jad : args) {
    auto jar = CompanionJar(jad);
    if (!jar) return Fail(kExitNotFound, "no .jad/.jar pair for " + jad);
    games.emplace_back(jad, *jar);
  }
  if (int code = c.connect(); code != kExitOk) return code;
  // Every game is checked before the first file goes out.
  if (!c.options.force) {
    // With --force neither the model query nor the checks run.
    PhoneReply model = SendPhoneCommand("AT+CGMM");
    if (model.status != "OK") return FailStatus(model.status, "AT+CGMM");
    for (const auto& [jad, jar] : games)
      if (auto problems = InstallProblems(jad, jar, model.reply)) return Fail(kExitUsage, *problems);
  }
  // The first failure ends the install; a phone lost on the way is said so.
  Outcome outcome;
  for (const auto& [jad, jar] : games) {
    // Empty while the descriptor is being sent and set once it has arrived, so a failure with this
    // filled in means the archive did not make it.
    std::string sentJad;
    for (const auto& local : {jad, jar}) {
      std::string remote = "/java/" + SuiteFileName(local);
      c.progress.StartFile(local, 0);
      const int code = ExitForFileResult(PutPhoneFile(local, remote, true), remote);
      // A false result returns before the cleanup below, since deleting the descriptor needs a
      // phone that still answers.
      if (!Settle(outcome, code, remote)) return kExitUnreachable;
      if (code != kExitOk) {
        // A descriptor without its archive would be registered by the next rebuild.
        if (!sentJad.empty()) DeletePhoneFile(sentJad);
        return code;
      }
      if (sentJad.empty()) sentJad = remote;
    }
  }
  // Reached after the last upload, so two games mean four transfers and one rebuild.
  c.progress.StartFile("Java registry", 0);
  return RebuildRegistry();
}

struct Command {
  std::function<int(Context&, const std::vector<std::string>&)> run;
  // The limits count the words after the command name. main enforces them before calling run,
  // which is why CmdMv can read args[1] without a check.
  size_t minArgs;
  size_t maxArgs;
  const char* usage;
};

// The largest size_t value, so no argument list can exceed it.
constexpr size_t kMany = ~size_t{0};

// -l counts towards the two arguments of ls, whereas entries of kSwitches are taken out by the
// parser and do not count. A new command needs a row here and a line in kUsage.
const std::map<std::string, Command> kCommands = {
    {"info", {CmdInfo, 0, 0, "info"}},
    {"ls", {CmdLs, 0, 2, "ls [-l] PATH"}},
    {"get", {CmdGet, 1, kMany, "get REMOTE... [LOCAL]"}},
    {"put", {CmdPut, 2, kMany, "put LOCAL... REMOTE-FOLDER"}},
    {"rm", {CmdRm, 1, kMany, "rm REMOTE..."}},
    {"mv", {CmdMv, 2, 2, "mv OLD NEW"}},
    {"at", {CmdAt, 1, kMany, "at COMMAND"}},
    {"compile", {CmdCompile, 0, 0, "compile"}},
    {"install", {CmdInstall, 1, kMany, "install GAME.jad..."}},
    {"backup", {CmdBackup, 1, 1, "backup DIR"}},
    {"restore", {CmdRestore, 1, 1, "restore DIR"}},
    {"ports", {CmdPorts, 0, 1, "ports [--probe]"}},
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = ParseOptions(argc, argv, error);
  if (!options) {
    Fail(kExitUsage, error + " (see --help)");
    return kExitUsage;
  }
  // args[0] exists because ParseOptions rejects a command line without a command.
  auto command = kCommands.find(options->args[0]);
  if (command == kCommands.end()) return Fail(kExitUsage, "unknown command: " + options->args[0]);
  std::vector<std::string> args(options->args.begin() + 1, options->args.end());
  if (args.size() < command->second.minArgs || args.size() > command->second.maxArgs)
    return Fail(kExitUsage, std::string("usage: zorvik-cli ") + command->second.usage);
  InstallInterruptCleanup();
  // Declared before the session so that it is destroyed after it: the plug-in's progress callback
  // writes here until the session unloads the plug-in.
  Progress progress(isatty(STDERR_FILENO) == 1, options->quiet);
  Session session(*options, progress);
  // Remembers the first result, success or failure, so a handler that calls connect again gets the
  // same code without a second attempt.
  std::optional<int> opened;
  auto connect = [&] {
    if (!opened) opened = session.Open();
    return *opened;
  };
  Context context{*options, progress, connect, session.ModelFile()};
  int code = command->second.run(context, args);
  // Runs after failures as well, while the session is still alive.
  progress.Finish();
  return code;
}
