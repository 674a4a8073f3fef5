// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace {

// Parses a zip archive's end record and central directory by hand and steers the unzip engine
// through one callback. SetArchiveFileName resets the state, creates a missing archive and calls
// ReadDirectory, which fills eoc_, files_ and oem_. Extract needs that state: it turns
// ExtractFlags and the limits into TUnzParams and hands Callback to UnzExec. Callback answers
// through the fields of the record it is given, and both it and CancelExtract use cancel_ to stop
// the batch.
std::uint16_t U16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// Little-endian, whatever the host. Each byte is widened to 32 unsigned bits before its shift, so
// a high top byte cannot overflow a signed int. The bytes 50 4B 05 06 give 0x06054B50, the end
// record's signature.
std::uint32_t U32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kCentralHeaderSize = 46;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;

// Only the signature is listed; the other 18 bytes are zero, so the entry count, directory size
// and comment length all read as 0.
const char kEmptyArchive[kEndRecordSize] = {'P', 'K', 5, 6};

// The fixed-size fields of the end record at r.
TEOCHInfo EndRecordFields(const char* r) {
  // The caller must have 22 readable bytes at r. Position and Comment are not part of the fixed
  // fields; ReadDirectory sets them.
  TEOCHInfo e;
  e.Signature = U32(r);
  e.ThisDisk = U16(r + 4);
  e.CentralDisk = U16(r + 6);
  e.EntriesThisDisk = U16(r + 8);
  e.TotalEntries = U16(r + 10);
  e.CentralSize = U32(r + 12);
  e.CentralOffset = U32(r + 16);
  e.CommentLength = U16(r + 20);
  return e;
}

// The fixed-size fields of the central directory header at h.
TFileInfo CentralHeaderFields(const char* h) {
  // The caller must have 46 readable bytes at h: the last field starts at 42 and takes 4. Name,
  // Extra and Comment are filled in by ReadDirectory once their lengths are checked.
  TFileInfo f;
  f.VersionMadeBy = U16(h + 4);
  f.VersionNeeded = U16(h + 6);
  f.Flags = U16(h + 8);
  f.Method = U16(h + 10);
  f.ModTime = U16(h + 12);
  f.ModDate = U16(h + 14);
  f.Crc32 = U32(h + 16);
  f.CompressedSize = U32(h + 20);
  f.UncompressedSize = U32(h + 24);
  f.NameLength = U16(h + 28);
  f.ExtraLength = U16(h + 30);
  f.CommentLength = U16(h + 32);
  f.DiskStart = U16(h + 34);
  f.InternalAttributes = U16(h + 36);
  f.ExternalAttributes = U32(h + 38);
  f.LocalHeaderOffset = U32(h + 42);
  f.Encrypted = (f.Flags & 1) != 0;
  return f;
}

}  // namespace

TZip::TZip() = default;
TZip::~TZip() = default;

// The old state is dropped before anything is checked, so after a throw the object has the new
// name but no entries. An empty name just closes the archive. OnContentsChanged runs for an empty
// name too, but not after a throw.
void TZip::SetArchiveFileName(const QString& name) {
  ArchivePassword.clear();
  oem_ = false;
  eoc_ = TEOCHInfo{};
  files_.clear();
  archiveFileName_ = name;
  if (!name.isEmpty()) {
    const QFileInfo info(name);
    if (!QFileInfo(info.absolutePath()).isDir()) throw ZipException(ZipText::kDriveAccess);
    if (!info.exists()) {
      QFile file(name);
      if (!file.open(QIODevice::WriteOnly) || file.write(kEmptyArchive, kEndRecordSize) != kEndRecordSize ||
          !file.flush()) {
        file.close();
        throw ZipException(ZipText::kCreateFailed.arg(name));
      }
    }
    ReadDirectory();
  }
  if (OnContentsChanged) OnContentsChanged(*this);
}

void TZip::ReadDirectory() {
  const QString& name = archiveFileName_;
  const ZipException notValid(ZipText::kNotValid.arg(name));
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) throw notValid;
  const qint64 size = file.size();
  // Also guarantees that neither tailStart nor the search window below starts before the file.
  if (size < kEndRecordSize) throw notValid;

  // Find the end record: at the very end, or searched backwards within the
  // last 65535 bytes (an archive comment stands behind it).
  QByteArray tail;
  qint64 tailStart = size - kEndRecordSize;
  qint64 found = -1;
  if (file.seek(tailStart)) tail = file.read(kEndRecordSize);
  if (tail.size() == kEndRecordSize && U32(tail.constData()) == TEOCHInfo::kSignature) {
    found = 0;
  } else {
    // The window includes the record itself. In a 1000-byte file with a 10-byte comment the search
    // starts at 978, the last place a whole record fits, and finds the signature at 968. Going
    // backwards, the match nearest the end wins.
    const qint64 window = std::min<qint64>(size, kEndSearchWindow);
    tailStart = size - window;
    if (!file.seek(tailStart)) throw notValid;
    tail = file.read(window);
    if (tail.size() != window) throw notValid;
    for (qint64 i = window - kEndRecordSize; i >= 0; --i) {
      if (U32(tail.constData() + i) == TEOCHInfo::kSignature) {
        found = i;
        break;
      }
    }
  }
  if (found < 0) throw notValid;

  eoc_ = EndRecordFields(tail.constData() + found);
  eoc_.Position = tailStart + found;
  // A comment shorter than its stated length is treated as none. On the direct path above, tail
  // holds just the record, so the comment is empty there.
  QByteArray comment = tail.mid(found + kEndRecordSize, eoc_.CommentLength);
  if (comment.size() != eoc_.CommentLength) comment.clear();

  if (eoc_.ThisDisk > kMaxDiskNumber || eoc_.CentralDisk > kMaxDiskNumber ||
      eoc_.CentralSize > kMaxCentralSize)
    throw notValid;

  // When the directory lies on another disk, files_ stays empty without an error; Extract then
  // reports the multi-disk archive if ThisDisk is not 0.
  if (eoc_.TotalEntries != 0 && eoc_.CentralDisk == eoc_.ThisDisk) {
    // A single-disk archive's directory ends where the end record begins,
    // so data in front of the archive does not matter.
    const qint64 start = eoc_.ThisDisk == 0 ? eoc_.Position - eoc_.CentralSize : qint64(eoc_.CentralOffset);
    const ZipException badHeader(ZipText::kCentralHeader);
    // A CentralSize larger than Position gives a negative start: 300 bytes of directory before a
    // record at 200 would begin at -100.
    if (start < 0 || start > size || !file.seek(start)) throw badHeader;
    const QByteArray dir = file.read(size - start);
    qint64 at = 0;
    for (int i = 0; i < eoc_.TotalEntries; ++i) {
      // The length test must come first, since U32 reads four bytes without checking. Entries
      // already collected are cleared before the throw, so no partial list remains.
      if (dir.size() - at < kCentralHeaderSize || U32(dir.constData() + at) != TFileInfo::kSignature) {
        files_.clear();
        throw badHeader;
      }
      const char* h = dir.constData() + at;
      TFileInfo f = CentralHeaderFields(h);
      const qint64 rest = qint64(f.NameLength) + f.ExtraLength + f.CommentLength;
      // Checked before any pointer into the name, extra data or comment is used, as the three
      // lengths come from the file.
      if (dir.size() - at - kCentralHeaderSize < rest) {
        files_.clear();
        throw badHeader;
      }
      // The first entry decides the name encoding for the whole archive, so this must precede the
      // first DecodeZipName. VersionMadeBy 0x0B32 splits into host 11 and version 50 and sets
      // oem_; 0x0314 gives host 3 and does not.
      if (i == 0) {
        const int host = f.VersionMadeBy >> 8;
        const int version = f.VersionMadeBy & 0xFF;
        oem_ = host == 0 || host == 6 || (host == 11 && version == 50);
      }
      const char* p = h + kCentralHeaderSize;
      const bool utf8 = (f.Flags & kUtf8NameFlag) != 0;
      f.Name = DecodeZipName(QByteArray(p, f.NameLength), oem_, utf8);
      f.Extra = QByteArray(p + f.NameLength, f.ExtraLength);
      f.Comment = DecodeZipName(QByteArray(p + f.NameLength + f.ExtraLength, f.CommentLength), oem_, utf8);
      files_.push_back(std::move(f));
      at += kCentralHeaderSize + rest;
    }
  }
  // Decoded last because oem_ is known only after the first entry. The end record has no flags
  // field, hence no UTF-8 flag to pass.
  eoc_.Comment = DecodeZipName(comment, oem_, false);
}

int TZip::Extract() {
  // A CancelExtract made before this point has no effect on the new run.
  cancel_ = false;
  // A disk of a multi-disk archive cannot be unpacked here; say so even
  // when its directory lies on another disk and could not be read.
  if (eoc_.ThisDisk != 0) {
    Inform(ZipText::kMultiDisk);
    return 0;
  }
  if (files_.empty()) return 0;
  if (!TargetFolder.isEmpty() && !QFileInfo(TargetFolder).isDir()) {
    Inform(ZipText::kNoFolder.arg(TargetFolder));
    return 0;
  }

  TUnzParams params;
  params.ArchiveName = archiveFileName_;
  params.TargetFolder = TargetFolder.isEmpty() ? QFileInfo(archiveFileName_).absolutePath() : TargetFolder;
  params.Password = ArchivePassword;
  params.Names = NameList;
  params.OemNames = oem_;
  // Update beats freshen, and either beats overwrite. Flags 5 (update and overwrite) leave
  // Overwrite false; flags 3 leave Freshen false.
  const bool update = ExtractFlags & kZipUpdate;
  const bool freshen = ExtractFlags & kZipFreshen;
  params.Overwrite = (ExtractFlags & kZipOverwrite) && !update && !freshen;
  params.Freshen = freshen && !update;
  params.TestOnly = ExtractFlags & kZipTest;
  params.MaxMemberBytes = MaxMemberSize;
  params.MaxRatio = MaxExpansionRatio;

  currentFile_.clear();
  batchCount_ = 0;
  batchBytes_ = 0;
  bytesDone_ = 0;
  skipped_ = 0;
  if (ShowProgressDialog && ProgressFactory) {
    view_ = ProgressFactory(*this);
    if (view_) view_->ShowView();
  }
  const int result = UnzExec(params, [this](TUnzCallbackRec& rec) { return Callback(rec); });
  view_.reset();
  NameList.clear();
  return result;
}

// NOLINTNEXTLINE(readability-function-size): one flat case per engine action
int TZip::Callback(TUnzCallbackRec& rec) {
  // Once cancelled, later records are left unanswered and just get -1.
  if (!cancel_) {
    switch (rec.Action) {
      case kUnzBeginFile:
        currentFile_ = rec.Text;
        if (OnZEDBeginFileEvent) OnZEDBeginFileEvent(*this, rec.Text, rec.Number, batchCount_, batchBytes_);
        if (view_) view_->SetFileName(rec.Text);
        break;
      case kUnzProgress:
        // Number is the step since the last report: two steps of 4096 put the window at 8192. The
        // event receives the step, the window the running sum.
        bytesDone_ += rec.Number;
        if (OnZEDProgressEvent) OnZEDProgressEvent(*this, currentFile_, rec.Number, batchBytes_);
        if (view_) view_->SetPosition(bytesDone_);
        break;
      case kUnzEndBatch:
        if (OnZEDEndBatchEvent) OnZEDEndBatchEvent(*this, skipped_, batchCount_, batchBytes_);
        if (view_) view_->HideView();
        break;
      case kUnzBatchCount:
        batchCount_ = static_cast<int>(rec.Number);
        break;
      case kUnzBatchBytes:
        batchBytes_ = rec.Number;
        bytesDone_ = 0;
        skipped_ = 0;
        if (view_) view_->SetMaximum(batchBytes_);
        break;
      // Text brings in the name for the prompt and takes back the password. With no answer, an
      // empty one or no prompt installed, Flag and Number both become 0.
      case kUnzPassword: {
        if (view_) view_->HideView();
        std::optional<QString> answer;
        if (Prompts.Password) answer = Prompts.Password(ZipText::kPassword.arg(rec.Text));
        if (view_) view_->ShowView();
        if (answer && !answer->isEmpty()) {
          rec.Text = *answer;
          rec.Flag = 1;
          if (rec.Number > 0) --rec.Number;
        } else {
          rec.Flag = 0;
          rec.Number = 0;
        }
        break;
      }
      case kUnzCrcError: {
        if (view_) view_->HideView();
        const TZipAnswer a = Ask(ZipText::kCrcError.arg(rec.Text), TZipIcon::Question, TZipAnswer::No);
        // Cancel leaves Flag as it came and the window hidden; the -1 returned below ends the
        // batch.
        if (a == TZipAnswer::Cancel) {
          cancel_ = true;
        } else {
          rec.Flag = a == TZipAnswer::Yes ? 1 : 0;
          if (view_) view_->ShowView();
        }
        break;
      }
      case kUnzOverwrite: {
        const bool older = rec.Flag & 1;
        // Update and freshen outrank confirm: flags 9 ask nothing and replace only an older file,
        // flags 8 ask. With none of the three set the file is replaced.
        if (!(ExtractFlags & (kZipUpdate | kZipFreshen | kZipConfirm))) {
          rec.Number = 1;
        } else if (ExtractFlags & (kZipUpdate | kZipFreshen)) {
          rec.Number = older ? 1 : 0;
        } else {
          if (view_) view_->HideView();
          const TZipAnswer a =
              older ? Ask(ZipText::kOverwriteOlder.arg(rec.Text), TZipIcon::Information, TZipAnswer::Yes)
                    : Ask(ZipText::kOverwriteNewer.arg(rec.Text), TZipIcon::Error, TZipAnswer::No);
          // Cancel both keeps the existing file and stops the batch, while No only keeps the file.
          if (a == TZipAnswer::Cancel) {
            rec.Number = 0;
            cancel_ = true;
          } else {
            rec.Number = a == TZipAnswer::Yes ? 1 : 0;
            if (view_) view_->ShowView();
          }
        }
        break;
      }
      case kUnzSkipped:
        ++skipped_;
        break;
      case kUnzDropped:
        if (OnZEDDropEvent) OnZEDDropEvent(*this, rec.Text, TUnzDropReason(rec.Flag), rec.Number);
        break;
      default:
        break;
    }
  }
  // Keep the window (and its Cancel button) alive while the engine works.
  if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
    QCoreApplication::processEvents();
  // Read after the events are processed, so a Cancel pressed during them takes effect in this same
  // call.
  return cancel_ ? -1 : 0;
}

void TZip::Inform(const QString& text) {
  if (Prompts.Information) {
    Prompts.Information(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Callback passes Yes or No as the default, not Cancel, so without a box installed a question
// cannot stop the batch.
TZipAnswer TZip::Ask(const QString& text, TZipIcon icon, TZipAnswer defaultAnswer) {
  if (Prompts.Ask) return Prompts.Ask(text, icon, defaultAnswer);
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  return defaultAnswer;
}
