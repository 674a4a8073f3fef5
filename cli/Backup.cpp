// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Backup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "FileMan/Paths.h"
#include "binding/PluginBinding.h"
#include "cli/CliSupport.h"
#include "cli/Manifest.h"
#include "cli/PhoneFolders.h"
#include "cli/Plan.h"
#include "cli/Transfer.h"

namespace fs = std::filesystem;

namespace zorvikcli {

namespace {

struct Identity {
  std::string model;
  std::string serial;
};

std::optional<Identity> AskIdentity(int& code) {
  Identity id;
  // Each command is paired with the field its reply fills. The first status other than OK ends the
  // exchange, and code is written only then.
  for (auto [command, field] : {std::pair{"AT+CGMM", &id.model}, std::pair{"AT+CGSN", &id.serial}}) {
    PhoneReply r = SendPhoneCommand(command);
    if (r.status != "OK") {
      code = FailStatus(r.status, command);
      return std::nullopt;
    }
    *field = r.reply;
  }
  return id;
}

// The backup copy of a phone file.
fs::path LocalCopy(const std::string& folder, const std::string& phonePath) {
  // Phone paths start with a slash, which has to go: "/java/a.jar" under "bk" gives
  // "bk/java/a.jar", while joining an absolute path would discard the folder and point at the PC's
  // own root. An empty path would make substr throw.
  return fs::path(folder) / phonePath.substr(1);
}

// Whether folder holds a manifest; none (with error) when that cannot be told.
std::optional<bool> HasManifest(const std::string& folder, std::string& error) {
  std::error_code ec;
  const fs::path manifest = fs::path(folder) / kManifestName;
  // A path that is merely absent leaves ec clear, so false means there is no manifest yet, and an
  // unreadable folder is told apart from it.
  const bool there = fs::exists(manifest, ec);
  if (ec) {
    error = "cannot read " + manifest.string() + ": " + ec.message();
    return std::nullopt;
  }
  return there;
}

std::uint64_t SizeOf(const fs::path& p) {
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  // The largest 64-bit value stands for a missing or unreadable file, so comparing it with a
  // listed size fails and the copy counts as not matching.
  return ec ? ~std::uint64_t{0} : size;
}

bool Save(const Manifest& m, const std::string& folder) {
  std::string error;
  if (m.Save(folder, error)) return true;
  Fail(kExitWrite, error);
  return false;
}

// Downloads a phone file as it is into its backup copy. The plug-in treats a
// file listed with size 0 as missing: its copy is made empty without asking.
int FetchCopy(const PhoneFile& f, const fs::path& local) {
  if (f.size == 0) {
    std::ofstream empty(local, std::ios::binary | std::ios::trunc);
    return empty ? kExitOk : Fail(kExitWrite, "cannot write " + local.string());
  }
  std::string written;
  return DownloadAtomically(f.path, local.string(), true, written, true);
}

// The rules of the model for a phone path's folder, and for the path itself
// when it names a folder.
class FolderRules {
 public:
  FolderRules(const std::string& modelFile, const std::string& model)
      : kinds_(ModelFolderKinds(modelFile, model)) {}
  FolderKind Of(const std::string& path) const { return Kind(PhoneFolderOf(path)); }
  // A folder that the phone lists as a plain entry while PIMS is off: no file.
  bool IsPimsFolder(const std::string& path) const { return Kind(path).pimsOnly; }

 private:
  FolderKind Kind(const std::string& folder) const {
    auto k = kinds_.find(folder);
    return k == kinds_.end() ? FolderKind{} : k->second;
  }
  std::map<std::string, FolderKind> kinds_;
};

constexpr const char* kPimsFolderNote = "a folder the phone shows only in PIMS mode, not a file";

struct BackupPlan {
  std::vector<Step> steps;
  std::size_t unchanged = 0;
};

// Copies of files gone from the phone: kept, or with --delete removed. A
// PIMS folder that an earlier backup took for a file leaves the backup.
void PlanGone(const Context& c, const Manifest& m, const std::set<std::string>& onPhone,
              const FolderRules& rules, BackupPlan& plan) {
  for (const auto& [path, f] : m.files) {
    if (onPhone.count(path)) continue;
    if (rules.IsPimsFolder(path) && f.size == 0)
      plan.steps.push_back({Act::Remove, path, 0, kPimsFolderNote});
    else if (c.options.deleteExtra)
      plan.steps.push_back({Act::Remove, path, 0, ""});
    else
      plan.steps.push_back({Act::Keep, path, 0, "no longer on the phone"});
  }
}

BackupPlan PlanBackup(const Context& c, const Manifest& m, const std::vector<PhoneFile>& phoneFiles,
                      const std::string& folder, const FolderRules& rules, NameTally& tally) {
  BackupPlan plan;
  std::set<std::string> onPhone;
  std::vector<Step> fetches;
  for (const auto& f : phoneFiles) {
    // The backup's own names: a copy under them would be overwritten or
    // taken for what a killed run left.
    if (f.path == std::string("/") + kManifestName || RemoteBaseName(f.path).rfind(kWorkPrefix, 0) == 0) {
      tally.LeaveOut(f.path, "a name the backup keeps for itself");
      continue;
    }
    onPhone.insert(f.path);
    auto known = m.files.find(f.path);
    const bool same =
        known != m.files.end() && known->second.size == f.size && SizeOf(LocalCopy(folder, f.path)) == f.size;
    if (same && !c.options.verify)
      ++plan.unchanged;
    else
      fetches.push_back({Act::Fetch, f.path, f.size, ""});
  }
  plan.steps = std::move(fetches);
  PlanGone(c, m, onPhone, rules, plan);
  return plan;
}

// Takes the backup's steps, saving the manifest after each change.
class BackupRunner {
 public:
  BackupRunner(const Context& c, const std::string& folder, Manifest& m) : c_(c), folder_(folder), m_(m) {}

  int operator()(const Step& s) {
    if (s.act == Act::Keep) return kExitOk;
    const fs::path local = LocalCopy(folder_, s.path);
    std::error_code ec;
    if (s.act == Act::Remove) {
      fs::remove(local, ec);
      m_.files.erase(s.path);
      return Save(m_, folder_) ? kExitOk : kExitWrite;
    }
    fs::create_directories(local.parent_path(), ec);
    if (ec) return Fail(kExitWrite, "cannot create " + local.parent_path().string() + ": " + ec.message());
    if (int code = FetchCopy({s.path, std::uint32_t(s.size)}, local); code != kExitOk) return code;
    auto crc = FileCrc(local.string());
    if (!crc) return Fail(kExitRead, "cannot read " + local.string());
    auto known = m_.files.find(s.path);
    const bool differs = known != m_.files.end() && known->second.crc != *crc;
    if (c_.options.verify && known != m_.files.end() && known->second.size == s.size)
      Note(differs ? "changed %s\n" : "verified %s\n", s.path.c_str());
    else
      Note("%s\n", s.path.c_str());
    changed += differs;
    ++fetched;
    m_.files[s.path] = {SizeOf(local), *crc, UtcNow()};
    return Save(m_, folder_) ? kExitOk : kExitWrite;
  }

  int fetched = 0;
  int changed = 0;

 private:
  const Context& c_;
  const std::string& folder_;
  Manifest& m_;
};

// The manifest of folder when it has one (old stays empty when not); false
// with its line and code when it cannot be read.
bool LoadOld(const std::string& folder, std::optional<Manifest>& old, int& code) {
  std::string error;
  const auto hasManifest = HasManifest(folder, error);
  if (hasManifest && *hasManifest) old = Manifest::Load(folder, error);
  if (hasManifest && (!*hasManifest || old)) return true;
  code = Fail(kExitRead, error);
  return false;
}

}  // namespace

int CmdBackup(Context& c, const std::vector<std::string>& args) {
  const std::string& folder = args[0];
  std::optional<Manifest> old;
  int code = kExitOk;
  if (!LoadOld(folder, old, code)) return code;
  if (code = c.connect(); code != kExitOk) return code;
  auto id = AskIdentity(code);
  if (!id) return code;
  if (old && (old->model != id->model || old->serial != id->serial) && !c.options.force)
    return Fail(kExitUsage, "the backup in " + folder + " is of another phone (" + old->model + " " +
                                old->serial + "); --force to go on");
  NameTally names;
  auto phoneFiles = PhoneFilesUnder("/", names);
  if (!phoneFiles) return FailLostPhone();

  Manifest m = old ? *old : Manifest{};
  m.model = id->model;
  m.serial = id->serial;
  const FolderRules rules(c.modelFile, id->model);
  const BackupPlan plan = PlanBackup(c, m, *phoneFiles, folder, rules, names);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) RemoveDeadRunsWork(folder);
  BackupRunner runner(c, folder, m);
  Outcome outcome;
  const int stop = Execute(c, plan.steps, std::ref(runner), outcome, [&]() -> int {
    fs::create_directories(folder, ec);
    if (ec) return Fail(kExitWrite, "cannot create " + folder + ": " + ec.message());
    m.time = UtcNow();
    if (!Save(m, folder)) return kExitWrite;
    std::string summary =
        std::to_string(runner.fetched) + " fetched, " + std::to_string(plan.unchanged) + " unchanged";
    if (c.options.verify) summary += ", " + std::to_string(runner.changed) + " changed";
    if (names.Escaped() > 0) summary += ", " + std::to_string(names.Escaped()) + " under escaped names";
    Note("%s\n", summary.c_str());
    return kExitOk;
  });
  if (stop != kExitOk) return stop;
  return names.Close(outcome.Code());
}

namespace {

// Refuses the whole restore while any name is one the phone cannot hold.
bool NamesFit(const Manifest& m) {
  bool fit = true;
  for (const auto& [path, f] : m.files)
    if (auto problem = PhoneNameProblem(PhoneEntryName(RemoteBaseName(path)), true)) {
      RefuseName(path, *problem);
      fit = false;
    }
  return fit;
}

// Whether the phone's copy of path (size on the phone) is the backup's; with
// --verify its bytes are read and compared, else its size decides.
bool SameOnPhone(const Context& c, const std::string& path, std::uint64_t size, const ManifestFile& f,
                 const std::string& folder, Outcome& outcome) {
  if (size != f.size) return false;
  if (!c.options.verify) return true;
  int code = kExitOk;
  // The read shows under the phone's name, not the hidden work file's.
  c.progress.StartStep(path);
  const auto crc = PhoneFileCrc(path, size, folder, code);
  c.progress.Finish();
  if (!crc) {
    outcome.Add(code);
    return true;  // not readable: not to be overwritten blindly
  }
  if (*crc != f.crc) return false;
  Note("verified %s\n", path.c_str());
  return true;
}

std::vector<Step> PlanRestore(const Context& c, const Manifest& m,
                              const std::map<std::string, const ManifestFile*>& usable,
                              const std::map<std::string, std::uint32_t>& onPhone, const FolderRules& rules,
                              const std::string& folder, Outcome& outcome) {
  std::vector<Step> steps;
  for (const auto& [path, f] : usable) {
    if (rules.IsPimsFolder(path)) {
      Note("skipped %s (%s)\n", path.c_str(), kPimsFolderNote);
      continue;
    }
    auto there = onPhone.find(path);
    if (there != onPhone.end() && SameOnPhone(c, path, there->second, *f, folder, outcome)) {
      if (SessionDeviceGone()) return {};  // unplugged, and told so: nothing left to plan
      continue;
    }
    if (rules.Of(path).readOnly) {
      Note("skipped %s (read-only folder)\n", path.c_str());
      continue;
    }
    steps.push_back({Act::Upload, path, f->size, ""});
  }
  if (c.options.deleteExtra)
    for (const auto& [path, size] : onPhone)
      if (!m.files.count(path) && !rules.Of(path).readOnly && !rules.IsPimsFolder(path))
        steps.push_back({Act::Erase, path, 0, ""});
  return steps;
}

// Takes the restore's steps; with --verify each upload is read back and
// compared with the backup.
class RestoreRunner {
 public:
  RestoreRunner(Context& c, const std::string& folder,
                const std::map<std::string, const ManifestFile*>& usable, const FolderRules& rules)
      : c_(c), folder_(folder), usable_(usable), rules_(rules) {}

  int operator()(const Step& s) {
    if (s.act == Act::Erase) {
      if (!DeletePhoneFile(s.path)) return Fail(kExitWrite, "cannot delete " + s.path);
      javaChanged = javaChanged || rules_.Of(s.path).registry;
      return kExitOk;
    }
    std::string written;
    if (int code = UploadReplacing(c_.progress, LocalCopy(folder_, s.path).string(), s.path, true, written);
        code != kExitOk)
      return code;
    Note("%s\n", s.path.c_str());
    javaChanged = javaChanged || rules_.Of(s.path).registry;
    return c_.options.verify ? VerifyUploaded(s) : kExitOk;
  }

  bool javaChanged = false;

 private:
  int VerifyUploaded(const Step& s) const {
    int code = kExitOk;
    const auto crc = PhoneFileCrc(s.path, s.size, folder_, code);
    if (!crc) return code;
    if (*crc != usable_.at(s.path)->crc)
      return Fail(kExitWrite, "differs from the backup after the restore: " + s.path);
    Note("verified %s\n", s.path.c_str());
    return kExitOk;
  }

  Context& c_;
  const std::string& folder_;
  const std::map<std::string, const ManifestFile*>& usable_;
  const FolderRules& rules_;
};

// The local copies that match the manifest; each other one is named.
std::map<std::string, const ManifestFile*> UsableCopies(const Manifest& m, const std::string& folder,
                                                        Outcome& outcome) {
  std::map<std::string, const ManifestFile*> usable;
  for (const auto& [path, f] : m.files) {
    const fs::path local = LocalCopy(folder, path);
    if (SizeOf(local) != f.size || FileCrc(local.string()) != f.crc)
      outcome.Add(Fail(kExitRead, "changed since the backup, not restored: " + local.string()));
    else
      usable[path] = &f;
  }
  return usable;
}

// The manifest of a backup folder, or none with the line saying why.
std::optional<Manifest> LoadBackup(const std::string& folder, int& code) {
  std::string error;
  auto m = Manifest::Load(folder, error);
  if (m) return m;
  std::string why;
  const auto hasManifest = HasManifest(folder, why);
  code = Fail(hasManifest && !*hasManifest ? kExitNotFound : kExitRead, error);
  return std::nullopt;
}

}  // namespace

int CmdRestore(Context& c, const std::vector<std::string>& args) {
  const std::string& folder = args[0];
  int code = kExitOk;
  const auto m = LoadBackup(folder, code);
  if (!m) return code;
  if (!NamesFit(*m)) return kExitUsage;
  Outcome outcome;
  const auto usable = UsableCopies(*m, folder, outcome);

  if (code = c.connect(); code != kExitOk) return code;
  auto id = AskIdentity(code);
  if (!id) return code;
  if (id->model != m->model && !c.options.force)
    return Fail(kExitUsage, "the backup is of a " + m->model + ", the phone is a " + id->model +
                                "; --force to restore anyway");
  const FolderRules rules(c.modelFile, id->model);
  NameTally names;
  auto phoneFiles = PhoneFilesUnder("/", names);
  if (!phoneFiles) return FailLostPhone();
  std::map<std::string, std::uint32_t> onPhone;
  for (const auto& f : *phoneFiles) onPhone[f.path] = f.size;
  RemoveDeadRunsWork(folder);
  const std::vector<Step> steps = PlanRestore(c, *m, usable, onPhone, rules, folder, outcome);

  RestoreRunner runner(c, folder, usable, rules);
  const int stop = Execute(c, steps, std::ref(runner), outcome, [&]() -> int {
    if (!runner.javaChanged) return kExitOk;
    c.progress.StartStep("Java registry");
    outcome.Add(RebuildRegistry());
    c.progress.Finish();
    return kExitOk;
  });
  if (stop != kExitOk) return stop;
  return c.options.deleteExtra ? names.Close(outcome.Code()) : outcome.Code();
}

}  // namespace zorvikcli
