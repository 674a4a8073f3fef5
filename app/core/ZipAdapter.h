// SPDX-License-Identifier: GPL-2.0-or-later
// The unzip engine behind TZip: libzip, driven the way an external unzip
// library is driven.  One call extracts a batch; everything the engine has
// to report or ask goes through a callback with a small record.
//
// Safety: an entry is written only when it fits the limits of the batch and
// the free space on the disk, and only when its name stays inside the target
// folder (no absolute name, no drive letter, no ".." component) and it is a
// plain file or folder (symbolic links and other special entries are
// skipped).  Folders on the way are opened without following symbolic
// links, and a file is written under a temporary name and renamed into
// place when complete, so an existing file is never left half-written.
#ifndef TELLURIN_ZIP_ADAPTER_H
#define TELLURIN_ZIP_ADAPTER_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// Action codes of the callback record.
enum TUnzAction : int {
  kUnzNone = 0,
  kUnzBeginFile = 1,  // Number = file size, Text = name
  kUnzProgress = 2,   // Number = bytes just processed
  kUnzEndBatch = 3,
  kUnzMessage = 4,     // Text = a diagnostic line (not a question)
  kUnzBatchCount = 5,  // Number = files in the batch
  kUnzBatchBytes = 6,  // Number = bytes in the batch
  kUnzReserved = 7,
  kUnzPassword = 8,    // in: Text = name, Number = tries left; out: Flag 1 + Text = password, Number lowered
  kUnzCrcError = 9,    // in: Text = name; out: Flag 1 = keep the file anyway
  kUnzOverwrite = 10,  // in: Text = name, Flag bit 0 = the existing file is older; out: Number 1 = overwrite
  kUnzSkipped = 11,    // Text = name of an entry that was not written
  kUnzDropped = 12,    // Text = name, Flag = TUnzDropReason, Number = its figure; then kUnzSkipped
};

// Why an entry was dropped, and what Number of its record holds.
enum TUnzDropReason : int {
  kUnzTooLarge = 1,        // larger than MaxMemberBytes (Number)
  kUnzRatio = 2,           // expands more than MaxRatio times (Number)
  kUnzNoSpace = 3,         // the disk cannot hold it (Number = free bytes, -1 when it filled up)
  kUnzWriteFailed = 4,     // Number = errno
  kUnzLongerThanSaid = 5,  // unpacks to more than its stated size (Number)
  kUnzNotAFile = 6,        // a symbolic link, device, pipe or socket
  kUnzUnsafeName = 7,      // a name that leaves the target folder
};

struct TUnzCallbackRec {
  int Action = kUnzNone;
  int Flag = 0;
  std::int64_t Number = 0;
  QString Text;
};

// Returns -1 to stop the batch, 0 to go on.
using TUnzCallback = std::function<int(TUnzCallbackRec& rec)>;

struct TUnzParams {
  QString ArchiveName;     // the zip file
  QString TargetFolder;    // extraction root; must exist
  QString Password;        // tried first on encrypted entries; may be empty
  QStringList Names;       // entries to extract; empty = all
  bool OemNames = false;   // names without the UTF-8 flag are in the DOS code page 866
  bool Overwrite = false;  // replace existing files without asking
  bool Freshen = false;    // only replace existing files, create none
  bool TestOnly = false;   // check the entries, write nothing
  int PasswordTries = 3;   // password questions per entry
  // Limits against archives that unpack to more than a disk holds: an
  // entry larger than MaxMemberBytes, or larger than kRatioFloorBytes and
  // more than MaxRatio times its packed size, is dropped (0: no limit).
  // An entry never unpacks to more than its stated size.
  qint64 MaxMemberBytes = 0;
  int MaxRatio = 0;
  static constexpr qint64 kRatioFloorBytes = 1024 * 1024;
};

// Extracts the batch.  Returns the number of entries written (or, with
// TestOnly, checked good); -1 when the archive cannot be opened.
int UnzExec(const TUnzParams& params, const TUnzCallback& callback);

// Entry name as stored (raw bytes) to text: UTF-8 when the entry carries the
// UTF-8 flag or the names are not OEM, else code page 866.
QString DecodeZipName(const QByteArray& raw, bool oem, bool utf8Flag);

// The name split into the parts it would be written under, or an empty list
// when it would leave the target folder (absolute, drive letter, ".."
// component) or names nothing.  "/" and "\" both separate.
QStringList SafeEntryPath(const QString& name);

#endif
