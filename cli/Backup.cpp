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
#include "cli/Transfer.h"

namespace fs = std::filesystem;

namespace zorvikcli {

namespace {

constexpr const char* kWorkPrefix = ".zorvik-cli-";

struct Identity {
  std::string model;
  std::string serial;
};

std::optional<Identity> AskIdentity(int& code) {
  Identity id;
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
  return fs::path(folder) / phonePath.substr(1);
}

// Whether folder holds a manifest; none (with error) when that cannot be told.
std::optional<bool> HasManifest(const std::string& folder, std::string& error) {
  std::error_code ec;
  const fs::path manifest = fs::path(folder) / kManifestName;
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
  FolderRules(const std::string& modelFile, const std::string& model) : kinds_(ModelFolderKinds(modelFile, model)) {}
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
  std::vector<PhoneFile> fetch;
  std::uint64_t bytes = 0;
  std::vector<std::string> gone;  // in the manifest, no longer on the phone
  std::size_t unchanged = 0;
};

BackupPlan PlanBackup(const Context& c, const Manifest& m, const std::vector<PhoneFile>& phoneFiles,
                      const std::string& folder, const FolderRules& rules, NameTally& tally) {
  BackupPlan plan;
  std::set<std::string> onPhone;
  for (const auto& f : phoneFiles) {
    if (rules.IsPimsFolder(f.path)) {
      Note("skipped %s (%s)\n", f.path.c_str(), kPimsFolderNote);
      continue;
    }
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
    if (same && !c.options.verify) {
      ++plan.unchanged;
      continue;
    }
    plan.fetch.push_back(f);
    plan.bytes += f.size;
  }
  for (const auto& [path, f] : m.files)
    if (!onPhone.count(path)) plan.gone.push_back(path);
  return plan;
}

void PrintBackupDryRun(const Context& c, const BackupPlan& plan) {
  for (const auto& f : plan.fetch) std::printf("would fetch %s (%u bytes)\n", f.path.c_str(), f.size);
  for (const auto& path : plan.gone)
    std::printf(c.options.deleteExtra ? "would remove %s\n" : "would keep %s (no longer on the phone)\n",
                path.c_str());
}

// Copies of files gone from the phone: kept, or with --delete removed. A
// PIMS folder that an earlier backup took for a file leaves the backup.
void DropGone(const Context& c, const BackupPlan& plan, const FolderRules& rules, const std::string& folder,
              Manifest& m) {
  std::error_code ec;
  for (const auto& path : plan.gone) {
    const bool pimsFolder = rules.IsPimsFolder(path) && m.files[path].size == 0;
    if (!c.options.deleteExtra && !pimsFolder) {
      Note("kept %s (no longer on the phone)\n", path.c_str());
      continue;
    }
    fs::remove(LocalCopy(folder, path), ec);
    m.files.erase(path);
    if (pimsFolder)
      Note("removed %s (%s)\n", path.c_str(), kPimsFolderNote);
    else
      Note("removed %s\n", path.c_str());
  }
}

struct FetchTally {
  int fetched = 0;
  int changed = 0;
};

// Fetches the plan's files into the backup, saving the manifest after each;
// kExitOk, or the code of a failure that stops the run (its line printed).
int FetchAll(Context& c, const BackupPlan& plan, const std::string& folder, Manifest& m, Outcome& outcome,
              FetchTally& tally) {
  std::error_code ec;
  c.progress.StartRun(int(plan.fetch.size()), plan.bytes);
  for (const auto& f : plan.fetch) {
    const fs::path local = LocalCopy(folder, f.path);
    fs::create_directories(local.parent_path(), ec);
    int result = Transferred(c, f.path, f.size, [&] { return FetchCopy(f, local); });
    if (result != kExitOk) {
      if (!Settle(outcome, result, f.path)) return kExitUnreachable;
      continue;
    }
    auto crc = FileCrc(local.string());
    if (!crc) {
      outcome.Add(Fail(kExitRead, "cannot read " + local.string()));
      continue;
    }
    auto known = m.files.find(f.path);
    const bool differs = known != m.files.end() && known->second.crc != *crc;
    if (c.options.verify && known != m.files.end() && known->second.size == f.size)
      Note(differs ? "changed %s\n" : "verified %s\n", f.path.c_str());
    else
      Note("%s\n", f.path.c_str());
    tally.changed += differs;
    ++tally.fetched;
    m.files[f.path] = {SizeOf(local), *crc, UtcNow()};
    if (!Save(m, folder)) return kExitWrite;
  }
  return kExitOk;
}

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
  if (!phoneFiles) return Fail(kExitUnreachable, "phone not reachable");

  Manifest m = old ? *old : Manifest{};
  m.model = id->model;
  m.serial = id->serial;
  const FolderRules rules(c.modelFile, id->model);
  const BackupPlan plan = PlanBackup(c, m, *phoneFiles, folder, rules, names);
  Outcome outcome;
  if (c.options.dryRun) {
    PrintBackupDryRun(c, plan);
    return names.Close(outcome.Code());
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Fail(kExitWrite, "cannot create " + folder + ": " + ec.message());
  RemoveDeadRunsWork(folder);
  DropGone(c, plan, rules, folder, m);
  FetchTally done;
  if (int stop = FetchAll(c, plan, folder, m, outcome, done); stop != kExitOk) return stop;
  m.time = UtcNow();
  if (!Save(m, folder)) return kExitWrite;
  std::string summary = std::to_string(done.fetched) + " fetched, " + std::to_string(plan.unchanged) + " unchanged";
  if (c.options.verify) summary += ", " + std::to_string(done.changed) + " changed";
  if (names.Escaped() > 0) summary += ", " + std::to_string(names.Escaped()) + " under escaped names";
  Note("%s\n", summary.c_str());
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

struct RestorePlan {
  std::vector<std::string> uploads, erases;
  std::uint64_t bytes = 0;
};

// Whether the phone's copy of path (size on the phone) is the backup's; with
// --verify its bytes are read and compared, else its size decides.
bool SameOnPhone(const Context& c, const std::string& path, std::uint64_t size, const ManifestFile& f,
                 const std::string& folder, Outcome& outcome) {
  if (size != f.size) return false;
  if (!c.options.verify || c.options.dryRun) return true;
  int code = kExitOk;
  const auto crc = PhoneFileCrc(path, size, folder, code);
  if (!crc) {
    outcome.Add(code);
    return true;  // not readable: not to be overwritten blindly
  }
  if (*crc != f.crc) return false;
  Note("verified %s\n", path.c_str());
  return true;
}

RestorePlan PlanRestore(const Context& c, const Manifest& m, const std::map<std::string, const ManifestFile*>& usable,
                        const std::map<std::string, std::uint32_t>& onPhone, const FolderRules& rules,
                        const std::string& folder, Outcome& outcome) {
  RestorePlan plan;
  for (const auto& [path, f] : usable) {
    if (rules.IsPimsFolder(path)) {
      Note("skipped %s (%s)\n", path.c_str(), kPimsFolderNote);
      continue;
    }
    auto there = onPhone.find(path);
    if (there != onPhone.end() && SameOnPhone(c, path, there->second, *f, folder, outcome)) continue;
    if (rules.Of(path).readOnly) {
      Note("skipped %s (read-only folder)\n", path.c_str());
      continue;
    }
    plan.uploads.push_back(path);
    plan.bytes += f->size;
  }
  if (c.options.deleteExtra)
    for (const auto& [path, size] : onPhone)
      if (!m.files.count(path) && !rules.Of(path).readOnly && !rules.IsPimsFolder(path))
        plan.erases.push_back(path);
  return plan;
}

// Reads each restored file back and compares it with the backup.
void VerifyRestored(const std::vector<std::string>& paths, const std::set<std::string>& restored,
                    const std::map<std::string, const ManifestFile*>& usable, const std::string& folder,
                    Outcome& outcome) {
  for (const auto& path : paths) {
    if (!restored.count(path)) continue;
    const ManifestFile& f = *usable.at(path);
    int code = kExitOk;
    const auto crc = PhoneFileCrc(path, f.size, folder, code);
    if (!crc)
      outcome.Add(code);
    else if (*crc != f.crc)
      outcome.Add(Fail(kExitWrite, "differs from the backup after the restore: " + path));
    else
      Note("verified %s\n", path.c_str());
  }
}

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

}  // namespace

// NOLINTNEXTLINE(readability-function-size): the restore's steps in order, each a few lines
int CmdRestore(Context& c, const std::vector<std::string>& args) {
  const std::string& folder = args[0];
  std::string error;
  auto m = Manifest::Load(folder, error);
  if (!m) {
    std::string why;
    const auto hasManifest = HasManifest(folder, why);
    return Fail(hasManifest && !*hasManifest ? kExitNotFound : kExitRead, error);
  }
  if (!NamesFit(*m)) return kExitUsage;
  Outcome outcome;
  const auto usable = UsableCopies(*m, folder, outcome);

  if (int code = c.connect(); code != kExitOk) return code;
  int code = kExitOk;
  auto id = AskIdentity(code);
  if (!id) return code;
  if (id->model != m->model && !c.options.force)
    return Fail(kExitUsage, "the backup is of a " + m->model + ", the phone is a " + id->model +
                                "; --force to restore anyway");
  const FolderRules rules(c.modelFile, id->model);
  NameTally names;
  auto phoneFiles = PhoneFilesUnder("/", names);
  if (!phoneFiles) return Fail(kExitUnreachable, "phone not reachable");
  std::map<std::string, std::uint32_t> onPhone;
  for (const auto& f : *phoneFiles) onPhone[f.path] = f.size;
  RemoveDeadRunsWork(folder);
  const RestorePlan plan = PlanRestore(c, *m, usable, onPhone, rules, folder, outcome);

  if (c.options.dryRun) {
    for (const auto& path : plan.uploads)
      std::printf("would upload %s (%llu bytes)\n", path.c_str(),
                  static_cast<unsigned long long>(usable.at(path)->size));
    for (const auto& path : plan.erases) std::printf("would erase %s\n", path.c_str());
    return outcome.Code();
  }

  bool javaChanged = false;
  std::set<std::string> restored;
  c.progress.StartRun(int(plan.uploads.size()), plan.bytes);
  for (const auto& path : plan.uploads) {
    std::string written;
    int result = Transferred(c, path, usable.at(path)->size, [&] {
      return UploadReplacing(c.progress, LocalCopy(folder, path).string(), path, true, written);
    });
    if (!Settle(outcome, result, path)) return kExitUnreachable;
    if (result == kExitOk) restored.insert(path);
    javaChanged = javaChanged || (result == kExitOk && rules.Of(path).java);
  }
  if (c.options.verify) VerifyRestored(plan.uploads, restored, usable, folder, outcome);
  for (const auto& path : plan.erases) {
    if (!DeletePhoneFile(path)) {
      outcome.Add(Fail(kExitWrite, "cannot delete " + path));
      continue;
    }
    Note("erased %s\n", path.c_str());
    javaChanged = javaChanged || rules.Of(path).java;
  }
  if (javaChanged) {
    c.progress.StartFile("Java registry", 0);
    outcome.Add(RebuildRegistry());
    c.progress.Finish();
  }
  return c.options.deleteExtra ? names.Close(outcome.Code()) : outcome.Code();
}

}  // namespace zorvikcli
