// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli: drives a phone from the command line through zorvik.so, using
// the same binding as Tellurin and nothing but the plug-in's exports.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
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
#include "platform/SerialDiagnosis.h"

namespace fs = std::filesystem;
using namespace zorvikcli;

namespace {

// Turns the command line into Options, finds the command in kCommands, checks its switches and
// argument count, and runs its handler with a Context. The session opens only when a handler calls
// connect, so a handler can refuse bad local input before the port is touched. Handlers report by
// exit code, and main returns that code unless the run was interrupted. The options, the progress
// display and the session live in main for the whole run, and the handlers and plug-in hooks work
// on them by reference.
constexpr const char* kUsage =
    "Usage: zorvik-cli [OPTIONS] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  info                        manufacturer, model and serial number\n"
    "  ls [-l] [PATH...]           list phone folders (-l: size, and the kind of each folder)\n"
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
    "                              (--verify: or with other bytes)\n"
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
    "      --verify        backup: re-read every file and compare CRCs; restore:\n"
    "                      compare what is on the phone and what was restored\n"
    "      --delete        backup: drop copies of files gone from the phone;\n"
    "                      restore: erase phone files the backup does not hold\n"
    "  -q, --quiet         no progress lines, no line per file; errors only\n"
    "  -v, --verbose       show the plug-in's log lines\n"
    "      --version       program and plug-in versions\n"
    "  -h, --help          this text\n"
    "\n"
    "A failure prints one line and the run goes on with the next item; the exit\n"
    "code is then that of the first failure.\n"
    "Exit codes: 0 done, 2 bad usage or a game that fails its checks, 3 phone not\n"
    "reachable, 4 not found, 5 exists, 6 read error, 7 write error, 8 aborted,\n"
    "9 the phone answered an error, 10 incomplete (names the PC cannot store\n"
    "left out), 11 the phone was unplugged.\n";

std::string PluginPathOf(const Options& o) { return o.plugin.empty() ? DefaultPluginPath() : o.plugin; }

// The program's version, and the plug-in's own text when it loads.
void PrintVersion(const Options& o) {
  std::printf("zorvik-cli %s\n", ZORVIK_CLI_VERSION);
  // The version text is read while the library is loaded. A failed load is only printed, so
  // --version still ends with kExitOk.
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
  // Pointer to the member of Options that the switch sets, which lets one assignment in
  // ParseOptions serve every row.
  bool Options::*field;
  bool everyCommand;  // else only the commands that name it take it
};
// A row with false in its last column is refused by each command that does not list the long name
// under takes in kCommands, so a new switch of that kind needs an entry there as well.
constexpr Switch kSwitches[] = {
    {"-v", "--verbose", &Options::verbose, true},
    {"-f", "--force", &Options::force, false},
    {"-n", "--skip-existing", &Options::skipExisting, false},
    {"-r", "--recursive", &Options::recursive, false},
    {"-q", "--quiet", &Options::quiet, true},
    {"", "--dry-run", &Options::dryRun, false},
    {"", "--verify", &Options::verify, false},
    {"", "--delete", &Options::deleteExtra, false},
};

// The look at the first character of shortName keeps an empty argument from matching rows without
// a short name, such as --dry-run.
const Switch* SwitchNamed(const std::string& a) {
  for (const Switch& s : kSwitches)
    if (a == s.longName || (s.shortName[0] && a == s.shortName)) return &s;
  return nullptr;
}

// Reads the arguments once, from left to right; when a valued option is repeated, the last one
// counts. Returns nothing, with error set, for a missing or bad value, an unknown option or a
// missing command. --help and --version do not return: they end the process from here.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so that the loop does not read it again as a
    // word of its own. It is taken as it stands, even with a leading dash: "--port -v" makes the
    // port "-v" and does not turn on verbose.
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) {
        error = std::string("option ") + name + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    // Tested before any option, so dashes in the command's text reach the phone. Options for the
    // program must therefore stand before the command: "-v at ATZ" is a verbose ATZ, while "at ATZ
    // -v" sends "ATZ -v".
    if (!o.args.empty() && o.args[0] == "at") {
      o.args.push_back(a);  // everything after "at" belongs to the command
      continue;
    }
    if (const Switch* s = SwitchNamed(a)) {
      o.*(s->field) = true;
      // The long name is stored whichever form was typed, because OptionNotTaken compares it with
      // the takes lists: -f is kept as --force. Switches open to every command are not recorded
      // and so are not checked there.
      if (!s->everyCommand) o.switches.emplace_back(s->longName);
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
      // Only two words get past the test above, so one flag is enough. Session::Open turns it into
      // NewFMMode, 0 for overlapped and 1 for blocking.
      o.overlapped = *v == "overlapped";
    } else if (a == "--trace") {
      auto v = value("--trace");
      if (!v) return std::nullopt;
      // The plug-in reads it when it loads: every command and reply line.
      setenv("ZORVIK_TRACE", v->c_str(), 1);
    } else if (a == "--plugin") {
      auto v = value("--plugin");
      if (!v) return std::nullopt;
      o.plugin = *v;
    } else if (a == "--version") {
      // Sees only what has been read so far: a --plugin option has to come before --version to
      // choose the library that is asked.
      PrintVersion(o);
      std::exit(kExitOk);
    } else if (a.size() > 1 && a[0] == '-' && o.args.empty()) {
      // An unclaimed word with a dash is an error only before the command. After it the word goes
      // to args, which is how ls receives -l and ports receives --probe. A lone "-" is an ordinary
      // word everywhere.
      error = "unknown option: " + a;
      return std::nullopt;
    } else {
      o.args.push_back(a);
    }
  }
  // main reads args[0] without a test of its own and relies on this one.
  if (o.args.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  return o;
}

// Why a port does not open, in the program's words; none when it opens.
std::optional<std::string> PortFailureText(const platform::PortDiagnosis& d, const std::string& given) {
  const std::string device = d.info.device.empty() ? d.info.path : d.info.device;
  switch (d.failure) {
    case platform::PortFailure::None:
      return std::nullopt;
    case platform::PortFailure::NoSuchDevice:
      return "no such port: " + given +
             (d.info.path.empty() ? " (no ports/ link and no such ttyACM/ttyUSB device)"
                                  : " (" + d.info.path + " leads to no device)");
    case platform::PortFailure::NoPermission:
      return "no permission to open the port " + given + (d.group.empty() ? "" : " (group " + d.group + ")") +
             ". Way out: the package's udev rule (60-zorvik.rules) lets the logged-in user in, reconnect the "
             "cable" +
             (d.group.empty() ? "."
                              : "; or join the device's group: sudo usermod -aG " + d.group +
                                    " $USER, then log in again.");
    case platform::PortFailure::Busy:
      return "the port " + given + " is in use by " + (d.holder.empty() ? "another program" : d.holder);
    case platform::PortFailure::NotSerial:
      return "not a serial port: " + given;
    case platform::PortFailure::Other:
      // Leaves the switch for the general text below, which adds the system's message for the
      // error number in the diagnosis.
      break;
  }
  return "cannot open the port " + given + ": " + std::strerror(d.error);
}

// A phone session for the length of one command.
class Session {
 public:
  // Keeps references only, so the options and the progress display must outlive the session; main
  // declares both before it.
  Session(const Options& o, Progress& progress) : options_(o), progress_(progress) {}
  ~Session() { UnloadPlugin(); }

  // Prepares the port, loads the plug-in and connects, in that order. Returns kExitOk or the exit
  // code of the step that failed; whatever was loaded by then is left to the destructor.
  int Open() {
    std::string error;
    std::error_code ec;
    // A slash marks a device path; numbers are left to PreparePort. When ec is set the path could
    // not be examined, and the message gives that reason instead of saying that the port does not
    // exist.
    if (options_.port.find('/') != std::string::npos && !fs::exists(options_.port, ec))
      return Fail(kExitUnreachable, ec ? "cannot open the port " + options_.port + ": " + ec.message()
                                       : "no such port: " + options_.port);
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
    // Copied so that the log hook holds the flag by value and needs neither this stack frame nor
    // the session once Open has returned.
    bool verbose = options_.verbose;
    auto log = [verbose](const std::string& text) {
      if (verbose) std::fprintf(stderr, "%s\n", text.c_str());
    };
    // An interrupt reaches the plug-in here, at its next progress report, as the abort flag. The
    // hook holds this, which is good until the destructor unloads the plug-in.
    auto onProgress = [this](const std::string& source, const std::string& target, int percent) {
      if (Interrupted()) SetPluginAbort(true);
      progress_.Report(source, target, percent);
    };
    // The plug-in's own error box would add a second line: its text comes
    // back as PluginError() and makes the one error line.
    StderrHold hold;
    SetPluginLogHook(log);  // the connect's own lines too (a wait for a phone still busy)
    const bool connected = ConnectPlugin(*port, options_.speed, log, onProgress, settings);
    // Released before the failure branch, so that the hold has ended when the one error line is
    // written.
    hold.Release(connected);
    if (!connected) {
      // A port that does not open is told in the program's words; what the
      // phone did once it opened, in the plug-in's.
      const std::string given =
          options_.port.find('/') != std::string::npos ? options_.port : "COM" + std::to_string(*port);
      // given keeps a path as it was typed and shows a number in its COM form, so "-p 3" is
      // reported as COM3.
      if (auto why = PortFailureText(platform::DiagnoseComPort(*port), given))
        return Fail(kExitUnreachable, *why);
      return Fail(kExitUnreachable, NameGivenPort(PluginError(), *port, given));
    }
    SetSessionPort(options_.port, *port);
    return kExitOk;
  }

  // Needs no open session: main calls it while it builds the Context. The model file is looked for
  // beside the plug-in, so --plugin moves both.
  std::string ModelFile() const { return (fs::path(PluginFolder()) / "Zorvik.xml").string(); }

 private:
  std::string PluginPath() const { return PluginPathOf(options_); }
  // For /opt/z/zorvik.so this is /opt/z. A bare file name has an empty folder, and ModelFile then
  // gives the relative path Zorvik.xml.
  std::string PluginFolder() const { return fs::path(PluginPath()).parent_path().string(); }

  const Options& options_;
  Progress& progress_;
  // Destroyed after the body of ~Session has run, so it still exists while the plug-in is being
  // unloaded.
  PortLink link_;
};

// Ends at the first command the phone does not answer with OK; the lines printed up to then stay.
int CmdInfo(Context& c, const std::vector<std::string>&) {
  if (int code = c.connect(); code != kExitOk) return code;
  static const std::pair<const char*, const char*> fields[] = {
      {"Manufacturer", "AT+CGMI"}, {"Model", "AT+CGMM"}, {"Serial", "AT+CGSN"}};
  for (const auto& [label, command] : fields) {
    PhoneReply r = SendPhoneCommand(command);
    if (r.status != "OK") return FailStatus(r.status, command);
    std::printf("%s: %s\n", label, Shown(r.reply).c_str());
  }
  return kExitOk;
}

// One folder's lines of ls; false (with its line) when there is no such folder.
int ListOne(const std::string& path, bool longForm, const std::map<std::string, FolderKind>& kinds) {
  auto entries = ListPhoneFolder(path);
  if (!entries) return FailFolder(path);
  int escaped = 0;
  for (const auto& e : *entries) {
    escaped += IsEscapedName(e.name);
    if (!longForm) {
      std::printf("%s%s\n", Shown(e.name).c_str(), e.folder ? "/" : "");
      continue;
    }
    std::string kind;
    // kinds is keyed by the full phone path, so the name is joined to its folder first. The map is
    // empty when the model is not known, and the line then simply goes without a kind.
    if (auto k = kinds.find(JoinPhonePath(path, e.name)); e.folder && k != kinds.end())
      kind = Describe(k->second);
    std::printf("%c %10u  %s%s\n", e.folder ? 'd' : '-', e.size, Shown(e.name).c_str(),
                kind.empty() ? "" : ("  (" + kind + ")").c_str());
  }
  // Goes to stderr, so a listing sent to a file or a pipe holds nothing but entries.
  if (escaped > 0)
    std::fprintf(stderr, "zorvik-cli: %s: %d name%s shown escaped (%%XX is a byte of the phone's name)\n",
                 path.c_str(), escaped, escaped == 1 ? "" : "s");
  return kExitOk;
}

// -l may stand anywhere among the paths, and without a path the root folder is listed.
int CmdLs(Context& c, const std::vector<std::string>& args) {
  bool longForm = false;
  std::vector<std::string> paths;
  for (const auto& a : args) {
    if (a == "-l")
      longForm = true;
    else
      paths.push_back(a);
  }
  if (paths.empty()) paths.push_back("/");
  if (int code = c.connect(); code != kExitOk) return code;
  std::map<std::string, FolderKind> kinds;
  if (longForm) {
    PhoneReply model = SendPhoneCommand("AT+CGMM");
    // A phone that does not tell its model is no failure here: the long listing goes on without
    // the kinds.
    if (model.status == "OK") kinds = ModelFolderKinds(c.modelFile, model.reply);
  }
  Outcome outcome;
  for (size_t i = 0; i < paths.size(); ++i) {
    // stdout may be buffered while stderr is not. Flushing before each folder keeps an error line
    // behind the listings that came before it.
    std::fflush(stdout);
    if (paths.size() > 1) std::printf("%s%s:\n", i ? "\n" : "", paths[i].c_str());
    // A folder that cannot be listed is noted and the loop goes on to the next path.
    outcome.Add(ListOne(paths[i], longForm, kinds));
  }
  return outcome.Code();
}

// The new name is checked before connecting, and its folder is listed before the rename, so a
// missing target folder is reported as such and not as a failed rename.
int CmdMv(Context& c, const std::vector<std::string>& args) {
  if (auto problem = PhoneNameProblem(RemoteBaseName(args[1]), false))
    return RefuseName(RemoteBaseName(args[1]), *problem);
  if (int code = c.connect(); code != kExitOk) return code;
  if (!ListPhoneFolder(PhoneFolderOf(args[1]))) return FailFolder(PhoneFolderOf(args[1]));
  c.progress.StartFile(args[0] + " -> " + args[1], 0);
  // The code is kept instead of returned at once, so that the progress display is finished after a
  // failure too.
  int code = ExitForFileResult(RenamePhoneFile(args[0], args[1], true, c.options.force), args[1]);
  c.progress.Finish();
  return code;
}

int CmdAt(Context& c, const std::vector<std::string>& args) {
  if (int code = c.connect(); code != kExitOk) return code;
  std::string command;
  // The shell has split the text into words, and they are joined again with one space each. Wider
  // gaps survive only inside a quoted argument.
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  PhoneReply r = SendPhoneCommand(command);
  // The phone's lines as they came, their control bytes made visible.
  std::istringstream lines(r.reply);
  for (std::string line; std::getline(lines, line);) {
    // getline takes away the line feed only. A carriage return left at the end would go through
    // Shown and appear in the output.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("%s\n", Shown(line).c_str());
  }
  std::printf("%s\n", Shown(r.status).c_str());
  return r.status == "OK" ? kExitOk : FailStatus(r.status, command);
}

int CmdCompile(Context& c, const std::vector<std::string>&) {
  if (int code = c.connect(); code != kExitOk) return code;
  c.progress.StartFile("Java registry", 0);
  return RebuildRegistry();
}

// On an error file_size gives the largest possible value, which would spoil the sum of bytes in
// CmdInstall, so 0 is returned instead.
std::uint64_t LocalSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Works in passes: pair every descriptor with its archive, connect, check all games against the
// model, then upload and rebuild once. A missing pair or a failed check ends the command with
// nothing uploaded. When an upload fails later, the games already sent stay on the phone and the
// rebuild is not reached.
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
    PhoneReply model = SendPhoneCommand("AT+CGMM");
    if (model.status != "OK") return FailStatus(model.status, "AT+CGMM");
    for (const auto& [jad, jar] : games)
      if (auto problems = InstallProblems(jad, jar, model.reply)) return Fail(kExitUsage, *problems);
  }
  // The first failure ends the install; a phone lost on the way is said so.
  Outcome outcome;
  std::uint64_t bytes = 0;
  for (const auto& [jad, jar] : games) bytes += LocalSize(jad) + LocalSize(jar);
  // Each game counts as two files, so three games make a run of 6.
  c.progress.StartRun(int(games.size() * 2), bytes);
  for (const auto& [jad, jar] : games) {
    std::string sentJad;
    // The descriptor goes first. sentJad is still empty while it is being sent, and so tells a
    // failure of the descriptor from one of the archive.
    for (const auto& local : {jad, jar}) {
      std::string remote = "/java/" + SuiteFileName(local);
      const int code = Transferred(c, local, LocalSize(local), [&] {
        return ExitForFileResult(PutPhoneFile(local, remote, true), remote);
      });
      // Asked before the clean-up below, so a result that stops the run returns without another
      // command being sent to the phone.
      if (int stop = Settle(outcome, code, remote); stop != kExitOk) return stop;
      if (code != kExitOk) {
        // A descriptor without its archive would be registered by the next rebuild.
        if (!sentJad.empty()) DeletePhoneFile(sentJad);
        return code;
      }
      // Set once per game: the archive's name must not replace the descriptor's, which is the one
      // to delete.
      if (sentJad.empty()) sentJad = remote;
    }
  }
  c.progress.StartStep("Java registry");
  return RebuildRegistry();
}

struct Command {
  std::function<int(Context&, const std::vector<std::string>&)> run;
  // Both limits are inclusive and count the words after the command name. Words with a dash that
  // the handler reads itself count too, which is why ports allows one.
  size_t minArgs;
  size_t maxArgs;
  const char* usage;
  std::vector<std::string> takes;  // the options of some commands that this one takes
};

// The largest size_t, so the upper limit in main can never be exceeded.
constexpr size_t kMany = ~size_t{0};

// The names under takes must be spelled like the long names in kSwitches. Switches such as --quiet
// that every command accepts are not listed.
const std::map<std::string, Command> kCommands = {
    {"info", {CmdInfo, 0, 0, "info", {}}},
    {"ls", {CmdLs, 0, kMany, "ls [-l] [PATH...]", {}}},
    {"get", {CmdGet, 1, kMany, "get REMOTE... [LOCAL]", {"--force", "--skip-existing", "--recursive"}}},
    {"put", {CmdPut, 2, kMany, "put LOCAL... REMOTE-FOLDER", {"--force", "--skip-existing", "--recursive"}}},
    {"rm", {CmdRm, 1, kMany, "rm REMOTE...", {}}},
    {"mv", {CmdMv, 2, 2, "mv OLD NEW", {"--force"}}},
    {"at", {CmdAt, 1, kMany, "at COMMAND", {}}},
    {"compile", {CmdCompile, 0, 0, "compile", {}}},
    {"install", {CmdInstall, 1, kMany, "install GAME.jad...", {"--force"}}},
    {"backup", {CmdBackup, 1, 1, "backup DIR", {"--force", "--dry-run", "--verify", "--delete"}}},
    {"restore", {CmdRestore, 1, 1, "restore DIR", {"--force", "--dry-run", "--verify", "--delete"}}},
    {"ports", {CmdPorts, 0, 1, "ports [--probe]", {}}},
};

// The first option given that command does not take, if any.
std::optional<std::string> OptionNotTaken(const Command& command, const Options& o) {
  // switches keeps the order of typing, so the message names the first wrong option on the command
  // line.
  for (const auto& given : o.switches)
    if (std::find(command.takes.begin(), command.takes.end(), given) == command.takes.end()) return given;
  return std::nullopt;
}

}  // namespace

// The command name, its switches and the number of its words are all checked before the session
// exists, so such a mistake ends with kExitUsage and no port is opened.
int main(int argc, char** argv) {
  std::string error;
  auto options = ParseOptions(argc, argv, error);
  if (!options) {
    Fail(kExitUsage, error + " (see --help)");
    return kExitUsage;
  }
  auto command = kCommands.find(options->args[0]);
  if (command == kCommands.end()) return Fail(kExitUsage, "unknown command: " + options->args[0]);
  if (auto option = OptionNotTaken(command->second, *options))
    return Fail(kExitUsage, options->args[0] + " does not take " + *option + " (see --help)");
  std::vector<std::string> args(options->args.begin() + 1, options->args.end());
  if (args.size() < command->second.minArgs || args.size() > command->second.maxArgs)
    return Fail(kExitUsage, std::string("usage: zorvik-cli ") + command->second.usage);
  InstallInterruptCleanup();
  RemoveDeadRunsFolders();
  SetQuiet(options->quiet);
  // Asks about stderr, not stdout: "ls > list.txt" typed at a terminal still counts as running on
  // one.
  Progress progress(isatty(STDERR_FILENO) == 1, options->quiet);
  Session session(*options, progress);
  // Empty until the first connect. A failed opening is remembered as well, so a second call
  // returns the same code and does not try, or report, again.
  std::optional<int> opened;
  auto connect = [&] {
    if (!opened) opened = session.Open();
    return *opened;
  };
  Context context{*options, progress, connect, session.ModelFile()};
  int code = command->second.run(context, args);
  // Reached after every handler, also one that returned early on a failure. After CmdMv it can be
  // the second call.
  progress.Finish();
  // An interrupt outranks the handler's own code, even when that was kExitOk.
  return Interrupted() ? EndInterrupted() : code;
}
