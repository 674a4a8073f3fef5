// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/ZipAdapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/AtomicFile.h"

namespace {

// Closes a descriptor when it goes out of scope.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives up ownership: the destructor then finds -1 and closes nothing, so the caller must close
  // the returned descriptor.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// One archive entry as ReadEntries saw it. A field the archive doesn't state keeps its default, so
// an entry without a stated size counts as 0 bytes.
struct TEntry {
  zip_uint64_t Index = 0;
  QString Name;
  bool Directory = false;
  bool Special = false;  // symbolic link, device, pipe, socket
  bool Encrypted = false;
  qint64 Size = 0;
  qint64 PackedSize = 0;
  time_t MTime = 0;
};

// Opens (creating when missing) each folder of `parts` below `root`, never
// following a symbolic link.  Returns the last folder's descriptor or -1.
int OpenFolders(int root, const QStringList& parts, qsizetype count) {
  // Works on a duplicate, so the loop can close each folder as it moves down without closing the
  // caller's root. With count 0 the duplicate itself is returned.
  TFd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (qsizetype i = 0; i < count && dir.Get() >= 0; ++i) {
    const QByteArray part = parts[i].toUtf8();
    // O_NOFOLLOW guards just the last component of a path, which is why the folders are opened one
    // part at a time.
    int fd = ::openat(dir.Get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // EEXIST is no failure: something else may have made the folder since the open above. The
      // second open still refuses it if it is a link or not a folder.
      if (::mkdirat(dir.Get(), part.constData(), 0777) != 0 && errno != EEXIST) return -1;
      fd = ::openat(dir.Get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // A failed open stores -1 here, which ends the loop and becomes the result.
    dir.Reset(fd);
  }
  return dir.Release();
}

bool Selected(const QStringList& names, const QString& name) {
  if (names.isEmpty()) return true;
  QString plain = name;
  // Both sides are brought to "/" so that "a\b" in the list matches "a/b" in the archive. Letter
  // case still counts.
  plain.replace(QLatin1Char('\\'), QLatin1Char('/'));
  for (QString wanted : names) {
    wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (wanted == plain) return true;
  }
  return false;
}

// Lists the archive in index order. Index is kept because entries are later opened by it, not by
// name, so duplicate or oddly encoded names still reach the right data.
std::vector<TEntry> ReadEntries(zip_t* za, bool oem) {
  std::vector<TEntry> entries;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    TEntry e;
    e.Index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za, e.Index, ZIP_FL_ENC_RAW);
    const char* strict = zip_get_name(za, e.Index, ZIP_FL_ENC_STRICT);
    if (!raw) continue;
    // The strict reading converts from code page 437 unless the entry
    // carries the UTF-8 flag, so equal texts mean UTF-8 (or plain ASCII).
    const bool utf8 = strict && QByteArray(strict) == QByteArray(raw);
    e.Name = DecodeZipName(QByteArray(raw), oem, utf8);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, e.Index, 0, &st) == 0) {
      if (st.valid & ZIP_STAT_SIZE) e.Size = static_cast<qint64>(st.size);
      if (st.valid & ZIP_STAT_COMP_SIZE) e.PackedSize = static_cast<qint64>(st.comp_size);
      if (st.valid & ZIP_STAT_MTIME) e.MTime = st.mtime;
      if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) e.Encrypted = st.encryption_method != ZIP_EM_NONE;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, e.Index, 0, &opsys, &attr) == 0) {
      if (opsys == ZIP_OPSYS_UNIX) {
        // Unix archivers keep the file mode in the upper 16 bits. For example, attr 0x41ED0000
        // gives 0x41ED, octal 040755, whose type bits are S_IFDIR. A type of 0 means none was
        // recorded, and the entry is treated as a plain file.
        const mode_t type = (attr >> 16) & S_IFMT;
        if (type == S_IFDIR)
          e.Directory = true;
        else if (type != 0 && type != S_IFREG)
          e.Special = true;
      } else if (opsys == ZIP_OPSYS_DOS && (attr & 0x10)) {
        e.Directory = true;
      }
    }
    // By zip convention a trailing separator marks a folder, whatever the attributes say.
    if (e.Name.endsWith(QLatin1Char('/')) || e.Name.endsWith(QLatin1Char('\\'))) e.Directory = true;
    entries.push_back(std::move(e));
  }
  return entries;
}

// One run over an open archive. Run picks the entries and hands each to One, which checks it,
// opens it, copies it and lets Keep commit it. The bool results of these methods mean "the batch
// goes on", not "the entry succeeded". The parameters and the callback are held by reference and
// must outlive the object.
class TBatch {
 public:
  TBatch(zip_t* za, const TUnzParams& p, const TUnzCallback& cb) : za_(za), p_(p), cb_(cb) {
    password_ = p.Password;
  }

  int Run(int root) {
    std::vector<TEntry> chosen;
    for (TEntry& e : ReadEntries(za_, p_.OemNames))
      if (Selected(p_.Names, e.Name)) chosen.push_back(std::move(e));
    qint64 total = 0;
    for (const TEntry& e : chosen) total += e.Directory ? 0 : e.Size;
    // The totals go out before any entry is touched. Folders are part of the count but add nothing
    // to the bytes. A stop at any point returns what was written so far, and kUnzEndBatch is then
    // not sent.
    if (!Call(kUnzBatchCount, 0, static_cast<qint64>(chosen.size()))) return written_;
    if (!Call(kUnzBatchBytes, 0, total)) return written_;
    for (const TEntry& e : chosen) {
      if (!One(root, e)) return written_;
    }
    Call(kUnzEndBatch, 0, 0);
    return written_;
  }

 private:
  // Calls back; false when the caller asked to stop.
  bool Call(int action, int flag, qint64 number, const QString& text = {}) {
    TUnzCallbackRec rec;
    return Call(rec, action, flag, number, text);
  }
  bool Call(TUnzCallbackRec& rec, int action, int flag, qint64 number, const QString& text) {
    rec.Action = action;
    rec.Flag = flag;
    rec.Number = number;
    rec.Text = text;
    // Without a callback the batch runs on and the record keeps its initial answers, so questions
    // count as declined: no overwrite, no password, no damaged file kept.
    if (!cb_) return true;
    if (cb_(rec) != 0) {
      // Remembered because Open returns null both for a stop and for an entry it can't open, and
      // One must tell them apart.
      stopped_ = true;
      return false;
    }
    return true;
  }
  bool Skip(const TEntry& e) { return Call(kUnzSkipped, 0, 0, e.Name); }

  // Drops an entry with its reason; false when the batch is to stop.
  bool Drop(const TEntry& e, TUnzDropReason reason, qint64 figure) {
    return Call(kUnzDropped, reason, figure, e.Name) && Skip(e);
  }

  // The limits of the batch and the disk's free space, before anything of
  // the entry is written.  True when it may go on; else `go` says whether
  // the batch goes on.
  bool Fits(int dir, const TEntry& e, bool& go) {
    go = true;
    if (p_.MaxMemberBytes > 0 && e.Size > p_.MaxMemberBytes) {
      go = Drop(e, kUnzTooLarge, p_.MaxMemberBytes);
      return false;
    }
    // With MaxRatio 100, an entry of 3,000,000 bytes packed into 20,000 gives 150 and is dropped.
    // Entries up to the floor are exempt, since small repetitive files pack very well. The max
    // avoids dividing by zero.
    if (p_.MaxRatio > 0 && e.Size > TUnzParams::kRatioFloorBytes &&
        e.Size / std::max<qint64>(e.PackedSize, 1) > p_.MaxRatio) {
      go = Drop(e, kUnzRatio, p_.MaxRatio);
      return false;
    }
    struct statvfs fs;
    // With TestOnly dir is -1 and the disk doesn't matter. f_bavail counts the blocks open to
    // ordinary users, not those reserved for root.
    if (dir >= 0 && ::fstatvfs(dir, &fs) == 0 && qint64(fs.f_bavail) * qint64(fs.f_frsize) < e.Size) {
      go = Drop(e, kUnzNoSpace, qint64(fs.f_bavail) * qint64(fs.f_frsize));
      return false;
    }
    return true;
  }

  // Where an existing file stands in the way; true when the entry goes on.
  bool MayReplace(int dir, const QByteArray& leaf, const TEntry& e, bool& go) {
    go = true;
    struct stat st;
    // Looks at the name itself, not at a link's target, so a dangling link also counts as an
    // existing file.
    if (::fstatat(dir, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) {
        go = Skip(e);
        return false;
      }
      if (!p_.Overwrite) {
        TUnzCallbackRec rec;
        // Set when the file on disk was modified before the entry's time, so the caller can offer
        // an update.
        const int older = st.st_mtime < e.MTime ? 1 : 0;
        go = Call(rec, kUnzOverwrite, older, 0, e.Name);
        // Three outcomes: a stop leaves go false, a refusal skips this entry, and Number 1 falls
        // through to the replacement.
        if (go && rec.Number != 1) go = Skip(e);
        if (!go || rec.Number != 1) return false;
      }
    } else if (p_.Freshen) {
      go = Skip(e);
      return false;
    }
    return true;
  }

  enum class TCopy { Done, Damaged, Failed, Longer, Stopped };
  // The entry's bytes into out (none with TestOnly), never more than its
  // stated size.
  TCopy Copy(zip_file_t* zf, platform::AtomicFile& out, const TEntry& e) {
    std::vector<char> buffer(64 * 1024);
    qint64 total = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
      if (n == 0) return TCopy::Done;
      if (n < 0) {
        // Separates bad data, where the user may still keep what came out, from other read errors.
        // libzip reports a checksum mismatch at the end of the data, when the bytes have already
        // been written.
        const int code = zip_error_code_zip(zip_file_get_error(zf));
        const bool damaged = code == ZIP_ER_CRC || code == ZIP_ER_COMPRESSED_DATA || code == ZIP_ER_ZLIB ||
                             code == ZIP_ER_WRONGPASSWD;
        return damaged ? TCopy::Damaged : TCopy::Failed;
      }
      total += n;
      // Tested before the write, so the excess block never reaches the disk. Fits judged the entry
      // by its stated size, and this holds the data to that figure.
      if (total > e.Size) return TCopy::Longer;
      // The descriptor is negative when nothing was opened for output, as with TestOnly; the data
      // is then just read and checked.
      if (out.Descriptor() >= 0 && !out.Write(buffer.data(), static_cast<size_t>(n))) return TCopy::Failed;
      if (!Call(kUnzProgress, 0, n)) return TCopy::Stopped;
    }
  }

  // The figure of a failed write: the disk full, or the errno.
  bool WriteFailed(const TEntry& e, const platform::AtomicFile& out) {
    const int code = out.ErrorNumber();
    if (code == ENOSPC || code == EDQUOT) return Drop(e, kUnzNoSpace, -1);
    return Drop(e, kUnzWriteFailed, code);
  }

  // One entry; false when the batch is to stop.
  bool One(int root, const TEntry& e) {
    // The name is checked first, before any folder is made. A non-empty result also guarantees
    // that parts.last() below is valid.
    const QStringList parts = SafeEntryPath(e.Name);
    if (parts.isEmpty()) return Drop(e, kUnzUnsafeName, 0);
    if (e.Special) return Drop(e, kUnzNotAFile, 0);
    if (e.Directory) {
      if (p_.TestOnly) return true;
      // Folder entries are only created: they send no kUnzBeginFile and don't add to the written
      // count.
      TFd dir(OpenFolders(root, parts, parts.size()));
      return dir.Get() >= 0 ? true : Skip(e);
    }
    if (!Call(kUnzBeginFile, 0, e.Size, e.Name)) return false;
    // Leaves off the last part, which is the file's own name. A file at the top level has one
    // part, so count is 0 and dir is a duplicate of root.
    TFd dir(p_.TestOnly ? -1 : OpenFolders(root, parts, parts.size() - 1));
    const QByteArray leaf = parts.last().toUtf8();
    bool go = true;
    if (!p_.TestOnly && dir.Get() < 0) return Skip(e);
    if (!Fits(dir.Get(), e, go)) return go;
    if (!p_.TestOnly && !MayReplace(dir.Get(), leaf, e, go)) return go;

    zip_file_t* zf = Open(e);
    if (!zf) return stopped_ ? false : Skip(e);
    platform::AtomicFile out;
    if (!p_.TestOnly && !out.OpenAt(dir.Get(), leaf.toStdString())) {
      zip_fclose(zf);
      return WriteFailed(e, out);
    }
    const TCopy copied = Copy(zf, out, e);
    // Closed before the result is looked at, so no branch below can leak it. Just Done and an
    // accepted Damaged reach Keep; the other branches leave out uncommitted.
    zip_fclose(zf);
    switch (copied) {
      case TCopy::Stopped:
        return false;
      case TCopy::Longer:
        return Drop(e, kUnzLongerThanSaid, e.Size);
      case TCopy::Failed:
        // Copy returns Failed for both reading and writing; an error number in out means that the
        // write side failed.
        if (out.ErrorNumber() != 0) return WriteFailed(e, out);
        return Call(kUnzMessage, 0, 0, QStringLiteral("cannot extract ") + e.Name) && Skip(e);
      case TCopy::Damaged: {
        TUnzCallbackRec rec;
        if (!Call(rec, kUnzCrcError, 0, 0, e.Name)) return false;
        if (rec.Flag != 1) return Skip(e);
        break;
      }
      case TCopy::Done:
        break;
    }
    return Keep(e, out);
  }

  // Puts the written entry in place with its time.
  bool Keep(const TEntry& e, platform::AtomicFile& out) {
    if (p_.TestOnly) {
      ++written_;
      return true;
    }
    // The time is set through the descriptor before Commit, so the file appears under its final
    // name with its time already right. The access time becomes now.
    const struct timespec times[2] = {{0, UTIME_NOW}, {e.MTime, 0}};
    ::futimens(out.Descriptor(), times);
    if (!out.Commit()) return WriteFailed(e, out);
    ++written_;
    return true;
  }

  // Opens the entry, asking for a password while one is wanted.
  zip_file_t* Open(const TEntry& e) {
    // With 3 tries the password at hand is tested first, then up to three questions carry Number
    // 3, 2 and 1. After the third answer tries is 0, and another failure returns null.
    int tries = p_.PasswordTries;
    for (;;) {
      zip_file_t* zf = nullptr;
      if (e.Encrypted) {
        const QByteArray pw = password_.toUtf8();
        zf = zip_fopen_index_encrypted(za_, e.Index, 0, pw.isEmpty() ? nullptr : pw.constData());
      } else {
        zf = zip_fopen_index(za_, e.Index, 0);
      }
      if (zf) return zf;
      const int code = zip_error_code_zip(zip_get_error(za_));
      // Clears the archive's error so that the code read in the next round belongs to the next
      // attempt.
      zip_error_clear(za_);
      if ((code != ZIP_ER_NOPASSWD && code != ZIP_ER_WRONGPASSWD) || tries <= 0) return nullptr;
      TUnzCallbackRec rec;
      if (!Call(rec, kUnzPassword, 0, tries, e.Name)) return nullptr;
      if (rec.Flag != 1 || rec.Text.isEmpty()) return nullptr;
      // Kept for the whole batch, so later entries with the same password open without a question.
      password_ = rec.Text;
      // The callback can lower the remaining tries, for example to 0 for a last attempt, but can't
      // raise them: each question costs at least one.
      tries = static_cast<int>(std::min<std::int64_t>(rec.Number, tries - 1));
    }
  }

  zip_t* za_;
  const TUnzParams& p_;
  const TUnzCallback& cb_;
  QString password_;
  int written_ = 0;
  bool stopped_ = false;
};

}  // namespace

QString DecodeZipName(const QByteArray& raw, bool oem, bool utf8Flag) {
  if (utf8Flag || !oem) return QString::fromUtf8(raw);
  QStringDecoder decoder("IBM866");
  // Code page 866 may be unavailable to Qt on some systems. Latin-1 maps each byte to one
  // character, so no name is lost, though Cyrillic letters come out wrong.
  if (!decoder.isValid()) return QString::fromLatin1(raw);
  return decoder.decode(raw);
}

QStringList SafeEntryPath(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return {};
  if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter()) return {};
  QStringList parts;
  QString part;
  auto flush = [&]() -> bool {
    // A ".." refuses the whole name even where it would stay inside: "a/../b" gives an empty list.
    // Empty and "." parts are just left out, so "a//./b" gives "a" and "b".
    if (part == QLatin1String("..")) return false;
    if (!part.isEmpty() && part != QLatin1String(".")) parts << part;
    part.clear();
    return true;
  };
  for (QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
      if (!flush()) return {};
    } else if (c.unicode() < 0x20) {
      return {};
    } else {
      part += c;
    }
  }
  // The last part has no separator after it, so it is taken here.
  if (!flush()) return {};
  return parts;
}

int UnzExec(const TUnzParams& params, const TUnzCallback& callback) {
  int error = 0;
  const QByteArray archive = params.ArchiveName.toUtf8();
  zip_t* za = zip_open(archive.constData(), ZIP_RDONLY, &error);
  if (!za) return -1;
  const QByteArray target = params.TargetFolder.toUtf8();
  TFd root(::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int result = -1;
  // A missing target folder also gives -1, except with TestOnly, where root is never used and may
  // be -1.
  if (root.Get() >= 0 || params.TestOnly) {
    TBatch batch(za, params, callback);
    result = batch.Run(root.Get());
  }
  // Frees the archive without writing anything back; it must come after the batch, which reads
  // through za.
  zip_discard(za);
  return result;
}
