// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "binding/PluginBinding.h"
#include "cli/CliSupport.h"
#include "cli/PhoneFolders.h"

namespace fs = std::filesystem;

namespace zorvikcli {

namespace {

struct Move {
  std::string from;
  std::string to;
  std::uint64_t size = 0;
};

std::uint64_t TotalSize(const std::vector<Move>& moves) {
  std::uint64_t total = 0;
  for (const auto& m : moves) total += m.size;
  return total;
}

// The phone files a get or rm argument names: a file, the matches of a
// pattern, or with recursive every file under a folder (each with its path
// below the folder's parent). Failures are reported and counted; with tally
// (files to be stored on the PC), names the PC cannot hold go through it.
std::vector<PhoneFile> ExpandRemote(const std::string& arg, bool recursive, Outcome& outcome,
                                    std::vector<std::string>* relative, NameTally* tally) {
  std::vector<PhoneFile> found;
  Outcome failures;
  bool matched = false;
  const std::string folder = PhoneFolderOf(arg);
  const std::string name = RemoteBaseName(arg);
  auto entries = ListPhoneFolder(folder);
  if (!entries) {
    outcome.Add(FailLostPhone());
    return found;
  }
  for (const auto& e : *entries) {
    const bool match = IsPattern(arg) ? MatchesPattern(name, e.name) : e.name == name;
    if (!match) continue;
    matched = true;
    if (tally && !tally->Admit(folder, e.name)) continue;
    const std::string path = JoinPhonePath(folder, e.name);
    if (!e.folder) {
      found.push_back({path, e.size});
      if (relative) relative->push_back(e.name);
      continue;
    }
    if (!recursive) {
      failures.Add(Fail(kExitUsage, "a folder (use -r): " + path));
      continue;
    }
    NameTally unstored;
    auto inner = PhoneFilesUnder(path, tally ? *tally : unstored);
    if (!inner) {
      failures.Add(FailLostPhone());
      continue;
    }
    for (const auto& f : *inner) {
      found.push_back(f);
      if (relative) relative->push_back(f.path.substr(folder == "/" ? 1 : folder.size() + 1));
    }
  }
  if (found.empty() && failures.Code() == 0 && !matched)
    failures.Add(Fail(kExitNotFound, (IsPattern(arg) ? "no match: " : "not found: ") + arg));
  outcome.Add(failures.Code());
  return found;
}

}  // namespace

bool PhoneStillAnswers() { return SendPhoneCommand("AT").status == "OK"; }

int Transferred(Context& c, const std::string& label, std::uint64_t size,
                const std::function<int()>& transfer) {
  c.progress.StartFile(label, size);
  int code = transfer();
  c.progress.EndFile();
  c.progress.Finish();
  return code;
}

int Settle(Outcome& outcome, int code, const std::string& shown) {
  outcome.Add(code);
  if (code == kExitOk) Note("%s\n", shown.c_str());
  if (Interrupted()) return kExitAborted;
  if (code == kExitUnplugged) return code;  // already said
  if (code != kExitOk && !PhoneStillAnswers()) return FailLostPhone("; run the command again to go on");
  return kExitOk;
}

namespace {
// Uploads local to the phone path asked, which then holds the path the file
// landed at: that may differ (a suite ending, a picture kind), and the plug-in
// reports it with its progress where the host's string may be too short.
int PutLearningName(const Progress& progress, const std::string& local, std::string& asked, bool overwrite,
                    bool exact) {
  // A copy: the upload's progress replaces the target it refers to.
  const std::string before = progress.LastTarget();  // NOLINT(performance-unnecessary-copy-initialization)
  const int result = PutPhoneFile(local, asked, overwrite, exact);
  if (result == FS_FILE_OK && !progress.LastTarget().empty() && progress.LastTarget() != before)
    asked = progress.LastTarget();
  return result;
}
}  // namespace

int UploadReplacing(const Progress& progress, const std::string& local, const std::string& remote, bool exact,
                    std::string& written) {
  written = remote;
  return ExitForFileResult(PutLearningName(progress, local, written, true, exact), remote);
}

int CmdGet(Context& c, const std::vector<std::string>& args) {
  std::vector<std::string> sources(args.begin(), args.size() == 1 ? args.end() : args.end() - 1);
  const std::string target = args.size() == 1 ? "." : args.back();
  if (int code = c.connect(); code != kExitOk) return code;
  Outcome outcome;
  NameTally tally;
  std::vector<Move> moves;
  for (const auto& source : sources) {
    std::vector<std::string> relative;
    auto files = ExpandRemote(source, c.options.recursive, outcome, &relative, &tally);
    const bool many = files.size() > 1 || IsPattern(source) || sources.size() > 1 || c.options.recursive;
    std::error_code ec;
    const bool toFolder = fs::is_directory(target, ec);
    if (many && !toFolder) {
      outcome.Add(Fail(kExitUsage, "not a folder: " + target));
      continue;
    }
    for (size_t i = 0; i < files.size(); ++i) {
      fs::path local = toFolder ? fs::path(target) / relative[i] : fs::path(target);
      moves.push_back({files[i].path, local.string(), files[i].size});
    }
  }
  c.progress.StartRun(int(moves.size()), TotalSize(moves));
  for (const auto& m : moves) {
    std::error_code ec;
    fs::create_directories(fs::path(m.to).parent_path(), ec);
    std::string written;
    // The file there may be the one a conversion names (a picture's .bmp),
    // known only once the plug-in has said what it writes.
    int code = Transferred(c, m.from, m.size, [&] {
      return DownloadAtomically(m.from, m.to, c.options.force && !c.options.skipExisting, written);
    });
    if (code == kExitExists) {
      if (c.options.skipExisting) {
        Note("skipped %s (exists)\n", written.c_str());
        continue;
      }
      code = Fail(kExitExists, "already exists: " + written);
    }
    if (int stop = Settle(outcome, code, Shown(written)); stop != kExitOk) return stop;
  }
  return tally.Close(outcome.Code());
}

int CmdPut(Context& c, const std::vector<std::string>& args) {
  const std::string& folder = args.back();
  Outcome outcome;
  std::vector<Move> moves;
  // A PC file that cannot be read is named with the reason before the phone
  // is asked for anything.
  const auto addMove = [&](const std::string& file, const std::string& remote) {
    std::error_code ec;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      outcome.Add(Fail(kExitRead, "cannot read " + file + ": " + std::strerror(errno)));
      return;
    }
    close(fd);
    moves.push_back({file, remote, fs::file_size(file, ec)});
  };
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const fs::path local = args[i];
    std::error_code ec;
    if (fs::is_directory(local, ec) && c.options.recursive) {
      const fs::path top = fs::absolute(local).lexically_normal().parent_path();
      for (const auto& file : LocalFilesUnder(local.string()))
        addMove(file, JoinPhonePath(folder,
                                    fs::absolute(file).lexically_normal().lexically_relative(top).string()));
    } else if (fs::is_directory(local, ec)) {
      outcome.Add(Fail(kExitUsage, "a folder (use -r): " + local.string()));
    } else if (fs::is_regular_file(local, ec)) {
      addMove(local.string(), JoinPhonePath(folder, local.filename().string()));
    } else {
      outcome.Add(Fail(kExitNotFound, "no such file: " + local.string()));
    }
  }
  // Nothing goes to the phone while any name is one it cannot hold.
  bool refused = false;
  for (const auto& m : moves)
    if (auto problem = PhoneNameProblem(RemoteBaseName(m.to), false)) {
      RefuseName(RemoteBaseName(m.to), *problem);
      refused = true;
    }
  if (refused) return kExitUsage;
  if (moves.empty()) return outcome.Code();
  if (int code = c.connect(); code != kExitOk) return code;
  if (!ListPhoneFolder(folder)) return FailFolder(folder);
  c.progress.StartRun(int(moves.size()), TotalSize(moves));
  for (const auto& m : moves) {
    // The plug-in's own answer tells whether the file is there: a listing
    // holds the name the phone stored, which may not be the one asked for.
    int result = FS_FILE_OK;
    std::string written = m.to;
    int code = Transferred(c, m.from, m.size, [&] {
      if (c.options.force && !c.options.skipExisting)
        return UploadReplacing(c.progress, m.from, m.to, false, written);
      result = PutLearningName(c.progress, m.from, written, false, false);
      return c.options.skipExisting && result == FS_FILE_EXISTS ? kExitOk : ExitForFileResult(result, m.to);
    });
    if (c.options.skipExisting && result == FS_FILE_EXISTS) {
      Note("skipped %s (exists)\n", m.to.c_str());
      continue;
    }
    if (int stop = Settle(outcome, code, written); stop != kExitOk) return stop;
  }
  return outcome.Code();
}

int CmdRm(Context& c, const std::vector<std::string>& args) {
  if (int code = c.connect(); code != kExitOk) return code;
  Outcome outcome;
  for (const auto& arg : args)
    for (const auto& f : ExpandRemote(arg, false, outcome, nullptr, nullptr))
      if (!DeletePhoneFile(f.path)) outcome.Add(Fail(kExitWrite, "cannot delete " + f.path));
  return outcome.Code();
}

}  // namespace zorvikcli
