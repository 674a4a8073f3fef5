/*
 * Copies a phone's files into a PC folder and puts them back, steered by a manifest of each copy's
 * size and CRC. Both commands check the local side, connect, ask the phone's identity, list its
 * files and settle the transfers before a dry run stops or the first file moves. Backup saves the
 * manifest after each fetched file, so the next run can pick up a broken-off one. Restore sends
 * only copies that still match the manifest. Problems with single files gather in an Outcome that
 * gives the exit code.
 */
#include "cli/Backup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "binding/PluginBinding.h"
#include "cli/CliSupport.h"
#include "cli/Manifest.h"
#include "cli/PhoneFolders.h"
#include "cli/Transfer.h"

namespace fs = std::filesystem;

namespace zorvikcli {

namespace {

// RemoveLeftWorkFiles deletes what carries this prefix in the backup folder, so CmdBackup must not
// store a phone file under such a name.
constexpr const char* kWorkPrefix = ".zorvik-cli-";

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

// Work files that a killed run left behind.
void RemoveLeftWorkFiles(const std::string& folder) {
  std::error_code ec;
  for (const auto& p : LocalFilesUnder(folder))
    if (fs::path(p).filename().string().rfind(kWorkPrefix, 0) == 0) fs::remove(p, ec);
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

}  // namespace

// NOLINTNEXTLINE(readability-function-size): the backup's steps in order, each a few lines
int CmdBackup(Context& c, const std::vector<std::string>& args) {
  const std::string& folder = args[0];
  std::string error;
  std::optional<Manifest> old;
  const auto hasManifest = HasManifest(folder, error);
  if (!hasManifest) return Fail(kExitRead, error);
  // A manifest that exists but does not load stops the backup here; going on would replace its
  // records with a fresh one.
  if (*hasManifest) {
    old = Manifest::Load(folder, error);
    if (!old) return Fail(kExitRead, error);
  }
  if (int code = c.connect(); code != kExitOk) return code;
  int code = kExitOk;
  auto id = AskIdentity(code);
  if (!id) return code;
  // Model and serial must both match, since a second phone of the same model would mix its files
  // into this backup. With --force the manifest takes over the new identity below.
  if (old && (old->model != id->model || old->serial != id->serial) && !c.options.force)
    return Fail(kExitUsage, "the backup in " + folder + " is of another phone (" + old->model + " " +
                                old->serial + "); --force to go on");
  Outcome outcome;
  auto phoneFiles = PhoneFilesUnder("/", outcome);
  if (!phoneFiles) return Fail(kExitUnreachable, "phone not reachable");

  // Starting from the old manifest keeps the entries of files that are not fetched again; a fresh
  // one would forget them.
  Manifest m = old ? *old : Manifest{};
  m.model = id->model;
  m.serial = id->serial;
  std::vector<PhoneFile> fetch;
  std::uint64_t bytes = 0;
  std::set<std::string> onPhone;
  for (const auto& f : *phoneFiles) {
    // The backup's own names: a copy under them would be overwritten or
    // taken for what a killed run left.
    if (f.path == std::string("/") + kManifestName || RemoteBaseName(f.path).rfind(kWorkPrefix, 0) == 0) {
      outcome.Add(LeaveOut(PhoneFolderOf(f.path), RemoteBaseName(f.path)));
      continue;
    }
    onPhone.insert(f.path);
    auto known = m.files.find(f.path);
    // Three sizes must agree: manifest, phone and local copy. With 1000, 1000 and a local copy cut
    // to 400 bytes, the file is fetched again. Equal sizes say nothing of the content, which is
    // why --verify fetches regardless.
    const bool same =
        known != m.files.end() && known->second.size == f.size && SizeOf(LocalCopy(folder, f.path)) == f.size;
    if (same && !c.options.verify) continue;
    fetch.push_back(f);
    bytes += f.size;
  }
  std::vector<std::string> gone;
  for (const auto& [path, f] : m.files)
    if (!onPhone.count(path)) gone.push_back(path);

  if (c.options.dryRun) {
    for (const auto& f : fetch) std::printf("would fetch %s (%u bytes)\n", f.path.c_str(), f.size);
    for (const auto& path : gone)
      std::printf(c.options.deleteExtra ? "would remove %s\n" : "would keep %s (no longer on the phone)\n",
                  path.c_str());
    return outcome.Code();
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Fail(kExitWrite, "cannot create " + folder + ": " + ec.message());
  RemoveLeftWorkFiles(folder);
  // Walks a separate list because erasing from m.files while iterating over it would invalidate
  // the iterator. A file kept here keeps its manifest entry too, so a later restore still offers
  // it to the phone.
  for (const auto& path : gone) {
    if (!c.options.deleteExtra) {
      std::printf("kept %s (no longer on the phone)\n", path.c_str());
      continue;
    }
    fs::remove(LocalCopy(folder, path), ec);
    m.files.erase(path);
    std::printf("removed %s\n", path.c_str());
  }
  c.progress.StartRun(int(fetch.size()), bytes);
  int fetched = 0, changed = 0;
  for (const auto& f : fetch) {
    const fs::path local = LocalCopy(folder, f.path);
    fs::create_directories(local.parent_path(), ec);
    int result = Transferred(c, f.path, f.size, [&] { return FetchCopy(f, local); });
    if (result != kExitOk) {
      // When Settle says to stop, the files fetched so far are already in the saved manifest.
      if (!Settle(outcome, result, f.path)) return kExitUnreachable;
      continue;
    }
    auto crc = FileCrc(local.string());
    if (!crc) {
      outcome.Add(Fail(kExitRead, "cannot read " + local.string()));
      continue;
    }
    auto known = m.files.find(f.path);
    // Must be worked out before the entry is overwritten below. A file new to the manifest has no
    // earlier CRC and so never counts as changed.
    const bool differs = known != m.files.end() && known->second.crc != *crc;
    if (c.options.verify && known != m.files.end() && known->second.size == f.size)
      std::printf(differs ? "changed %s\n" : "verified %s\n", f.path.c_str());
    else
      std::printf("%s\n", f.path.c_str());
    changed += differs;
    ++fetched;
    m.files[f.path] = {SizeOf(local), *crc, UtcNow()};
    // Saving after each file costs a write but lets a run killed at file 50 resume there: the 49
    // recorded copies match by size and are skipped.
    if (!Save(m, folder)) return kExitWrite;
  }
  m.time = UtcNow();
  if (!Save(m, folder)) return kExitWrite;
  std::printf("%d fetched, %zu unchanged%s\n", fetched, phoneFiles->size() - fetch.size(),
              c.options.verify ? (", " + std::to_string(changed) + " changed").c_str() : "");
  return outcome.Code();
}

// NOLINTNEXTLINE(readability-function-size): the restore's steps in order, each a few lines
int CmdRestore(Context& c, const std::vector<std::string>& args) {
  const std::string& folder = args[0];
  std::string error;
  auto m = Manifest::Load(folder, error);
  if (!m) {
    std::string why;
    // The second look only picks the exit code: not found when there is surely no manifest, a read
    // error otherwise. The message stays the one from Load.
    const auto hasManifest = HasManifest(folder, why);
    return Fail(hasManifest && !*hasManifest ? kExitNotFound : kExitRead, error);
  }
  // Nothing is sent while any name is one the phone cannot hold as it stands.
  bool refused = false;
  // Goes through the whole manifest before refusing, so one run names every file that has to be
  // renamed.
  for (const auto& [path, f] : m->files)
    if (auto problem = PhoneNameProblem(RemoteBaseName(path), true)) {
      RefuseName(path, *problem);
      refused = true;
    }
  if (refused) return kExitUsage;

  Outcome outcome;
  // The pointers refer into m->files, so the manifest must stay unmodified until the restore ends.
  std::map<std::string, const ManifestFile*> usable;
  for (const auto& [path, f] : m->files) {
    const fs::path local = LocalCopy(folder, path);
    // The size is compared first, which spares reading a file that is missing or has another
    // length. An unreadable file yields no CRC, which also differs from the recorded one.
    if (SizeOf(local) != f.size || FileCrc(local.string()) != f.crc)
      outcome.Add(Fail(kExitRead, "changed since the backup, not restored: " + local.string()));
    else
      usable[path] = &f;
  }

  if (int code = c.connect(); code != kExitOk) return code;
  int code = kExitOk;
  auto id = AskIdentity(code);
  if (!id) return code;
  // Unlike the backup, this compares the model alone, so another phone of the same model can
  // receive the files without --force.
  if (id->model != m->model && !c.options.force)
    return Fail(kExitUsage, "the backup is of a " + m->model + ", the phone is a " + id->model +
                                "; --force to restore anyway");
  const auto kinds = ModelFolderKinds(c.modelFile, id->model);
  auto folderKind = [&kinds](const std::string& path) {
    auto k = kinds.find(PhoneFolderOf(path));
    // A folder the model file does not list gets the default kind.
    return k == kinds.end() ? FolderKind{} : k->second;
  };
  auto phoneFiles = PhoneFilesUnder("/", outcome);
  if (!phoneFiles) return Fail(kExitUnreachable, "phone not reachable");
  std::map<std::string, std::uint32_t> onPhone;
  for (const auto& f : *phoneFiles) onPhone[f.path] = f.size;

  std::vector<std::string> uploads, erases;
  std::uint64_t bytes = 0;
  for (const auto& [path, f] : usable) {
    auto there = onPhone.find(path);
    // A phone file of the recorded size counts as already in place; its content is not compared.
    if (there != onPhone.end() && there->second == f->size) continue;
    if (folderKind(path).readOnly) {
      std::printf("skipped %s (read-only folder)\n", path.c_str());
      continue;
    }
    uploads.push_back(path);
    bytes += f->size;
  }
  // Looks in the whole manifest and not in usable: a phone file whose backup copy is damaged may
  // be the last good one and must not be erased.
  if (c.options.deleteExtra)
    for (const auto& [path, size] : onPhone)
      if (!m->files.count(path) && !folderKind(path).readOnly) erases.push_back(path);

  if (c.options.dryRun) {
    for (const auto& path : uploads)
      std::printf("would upload %s (%llu bytes)\n", path.c_str(),
                  static_cast<unsigned long long>(usable[path]->size));
    for (const auto& path : erases) std::printf("would erase %s\n", path.c_str());
    return outcome.Code();
  }

  bool javaChanged = false;
  c.progress.StartRun(int(uploads.size()), bytes);
  for (const auto& path : uploads) {
    std::string written;
    int result = Transferred(c, path, usable[path]->size, [&] {
      return UploadReplacing(c.progress, LocalCopy(folder, path).string(), path, true, written);
    });
    // A failure of one file is noted and the loop goes on, but when Settle says to stop, the
    // erases and the registry rebuild are skipped as well.
    if (!Settle(outcome, result, path)) return kExitUnreachable;
    javaChanged = javaChanged || (result == kExitOk && folderKind(path).java);
  }
  for (const auto& path : erases) {
    if (!DeletePhoneFile(path)) {
      outcome.Add(Fail(kExitWrite, "cannot delete " + path));
      continue;
    }
    std::printf("erased %s\n", path.c_str());
    javaChanged = javaChanged || folderKind(path).java;
  }
  // One rebuild after the last change serves all the uploads and erases in Java folders, and a run
  // that touched none does without it.
  if (javaChanged) {
    c.progress.StartFile("Java registry", 0);
    outcome.Add(RebuildRegistry());
    c.progress.Finish();
  }
  return outcome.Code();
}

}  // namespace zorvikcli
