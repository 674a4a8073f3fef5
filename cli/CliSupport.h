// SPDX-License-Identifier: GPL-2.0-or-later
// Pieces of zorvik-cli that are not commands: exit codes, error lines, port
// links and safe downloads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/ExitCodes.h"

namespace zorvikcli {

using enum host::ExitCode;

// Start of the names of this program's work files (".zorvik-cli-PID-...").
inline constexpr const char* kWorkPrefix = ".zorvik-cli-";

// A line of what a run did (a file moved, skipped, verified), on stdout;
// nothing after SetQuiet(true). Errors and what a command is asked to show
// (ls, info, at, a dry run) are printed whatever the setting.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetQuiet(bool quiet);

// Prints "zorvik-cli: <message>" on stderr and returns code.
int Fail(int code, const std::string& message);
// The port of the session as given ("/dev/ttyACM0", "COM3") and its COM
// number, for telling a phone that stopped answering from one unplugged.
void SetSessionPort(const std::string& given, int number);
// Whether the session's device went away since the connect (the phone unplugged).
bool SessionDeviceGone();
// The line for a phone that no longer answers: "unplugged" (kExitUnplugged)
// when the port's device is gone, else "phone not reachable" and then
// detail (kExitUnreachable).
int FailLostPhone(const std::string& detail = "");
// Exit code and error line for a phone status other than "OK".
int FailStatus(const std::string& status, const std::string& command);
// Exit code and error line for a plug-in file result code.
int ExitForFileResult(int fileResult, const std::string& name);

// The exit code and error line for a folder the plug-in gives no listing of:
// "no such folder" (4) while the phone still answers, else unreachable (3).
int FailFolder(const std::string& folder);

// Rebuilds the phone's Java registry and checks that the phone holds what the
// rebuild wrote; kExitOk, or the failure's code and error line.
int RebuildRegistry();

// A whole decimal number, nothing else.
std::optional<int> ParseNumber(const std::string& text);

// A serial device given by path is reached through a COM number that a
// temporary ports/ link names for the length of the run.
class PortLink {
 public:
  PortLink() = default;
  ~PortLink();
  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;
  // Links $XDG_CONFIG_HOME/zorvik/ports/com<n> (in a private folder) to
  // device and returns n, choosing an n that no ports/ link beside the
  // plug-in takes.
  std::optional<int> Create(const std::string& device, const std::string& pluginFolder, std::string& error);

 private:
  std::string root_;
};

// "3", "COM3", "com3:" give 3; a path is linked through link.
std::optional<int> PreparePort(const std::string& port, const std::string& pluginFolder, PortLink& link,
                               std::string& error);

// text with every "COM<number>" (the COM number a device path was linked
// under) replaced by the name the user gave.
std::string NameGivenPort(std::string text, int number, const std::string& given);

// Holds back what is written to stderr (the plug-in's own message boxes
// without a display) until Release, which restores stderr and replays the
// held text or drops it.
class StderrHold {
 public:
  StderrHold();
  ~StderrHold() { Release(true); }
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;
  void Release(bool replay);

 private:
  int saved_ = -1;
  std::FILE* held_ = nullptr;
};

// Every regular file under a PC folder, at any depth; what cannot be read
// (a folder without permission) is passed over, never thrown.
std::vector<std::string> LocalFilesUnder(const std::string& folder);

// Last component of a phone path ("/java/a.jar" -> "a.jar").
std::string RemoteBaseName(const std::string& remote);

// Downloads remote to local through a hidden work name in local's folder and
// renames it into place only when complete, so no half-written file is left.
// written receives the final name (its extension may change on conversion).
// Unless overwrite, an existing local file under either name is left alone:
// kExitExists, nothing printed, written naming it. exact: no conversion.
int DownloadAtomically(const std::string& remote, const std::string& local, bool overwrite,
                       std::string& written, bool exact = false);

// The .jar beside a .jad (same name, .jar or .JAR), when both exist.
std::optional<std::string> CompanionJar(const std::string& jad);

// The phone name a game file is installed under: its name with "_suite"
// before the extension ("Snake.jad" -> "Snake_suite.jad"), as Tellurin does.
std::string SuiteFileName(const std::string& local);

// Removes the work files (".zorvik-cli-PID-...") that runs of zorvik-cli
// which are gone left in folder (below: in every folder under it too). A
// run is gone when its PID is dead or now belongs to another program.
void RemoveDeadRunsWork(const std::string& folder, bool below = false);
// The same for the work folders ("/tmp/zorvik-cli-PID-XXXXXX") of this user.
void RemoveDeadRunsFolders();

// On SIGINT/SIGTERM the run is marked interrupted: the progress reports
// answer "abort", the commands stop after the transfer under way, and main
// ends with EndInterrupted.
void InstallInterruptCleanup();
bool Interrupted();
// Removes this run's work files, prints "aborted"; returns kExitAborted.
int EndInterrupted();

// The CRC-32 of a phone file of the listed size as it stands, read exactly
// through a work file in folder; none, with the failure's line and code, when
// it cannot be read.
std::optional<std::uint32_t> PhoneFileCrc(const std::string& remote, std::uint64_t size,
                                          const std::string& folder, int& code);

}  // namespace zorvikcli
