// SPDX-License-Identifier: GPL-2.0-or-later
// TZip: reads and checks a zip archive's central directory itself and hands
// the unpacking to the unzip engine (ZipAdapter.h), answering the engine's
// callback the way the program expects (overwrite rules, CRC question,
// password question, progress, events).
//
// No widgets here: questions and information go through TZipPrompts, the
// progress window through a factory the window unit installs
// (ui/ProgressForm.h provides one).
#ifndef TELLURIN_ZIP_H
#define TELLURIN_ZIP_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/ZipAdapter.h"

class TZip;

// Every error TZip raises.  what() holds the text in UTF-8.
class ZipException : public std::runtime_error {
 public:
  explicit ZipException(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Message texts of the component.
namespace ZipText {
inline const QString kDriveAccess = QStringLiteral("Unable to access the selected drive!");
inline const QString kCreateFailed = QStringLiteral("Unable to create \n\"%1\"");
inline const QString kNotValid = QStringLiteral("\"%1\"\nis not a valid Zip file.");
inline const QString kCentralHeader = QStringLiteral("Error reading 'CentralFileHeader'!");
inline const QString kMultiDisk = QStringLiteral(
    "Cannot Add, Delete or Extract from a multiple disk Zip file...\n"
    "Merge this Zip file onto the hard disk before retrying.");
inline const QString kNoFolder =
    QStringLiteral("Unable to extract files to:\n\"%1\"\nThis folder does not exist.");
inline const QString kPassword = QStringLiteral("A new password is required for \"%1\"");
inline const QString kCrcError =
    QStringLiteral("\"%1\" may be corrupted (CRC error).\nExtract this file anyway? ...");
inline const QString kOverwriteOlder =
    QStringLiteral("\"%1\" is older than the zipped file.\nOverwrite this file? ...");
inline const QString kOverwriteNewer = QStringLiteral(
    "\"%1\" is the same age or newer than the zipped file.\n"
    "Do you really want to overwrite this file? ...");
}  // namespace ZipText

// The 22-byte end-of-central-directory record, its comment and its position.
struct TEOCHInfo {
  static constexpr std::uint32_t kSignature = 0x06054B50;
  std::uint32_t Signature = kSignature;
  std::uint16_t ThisDisk = 0;
  std::uint16_t CentralDisk = 0;
  std::uint16_t EntriesThisDisk = 0;
  std::uint16_t TotalEntries = 0;
  std::uint32_t CentralSize = 0;
  std::uint32_t CentralOffset = 0;
  std::uint16_t CommentLength = 0;
  QString Comment;
  std::int64_t Position = -1;  // file position of the record; -1 until found
};

// One central directory entry: the 46-byte header's fields as stored, then
// what follows it.
struct TFileInfo {
  static constexpr std::uint32_t kSignature = 0x02014B50;
  std::uint16_t VersionMadeBy = 0;
  std::uint16_t VersionNeeded = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint16_t ModTime = 0;
  std::uint16_t ModDate = 0;
  std::uint32_t Crc32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::uint16_t NameLength = 0;
  std::uint16_t ExtraLength = 0;
  std::uint16_t CommentLength = 0;
  std::uint16_t DiskStart = 0;
  std::uint16_t InternalAttributes = 0;
  std::uint32_t ExternalAttributes = 0;
  std::uint32_t LocalHeaderOffset = 0;
  bool Encrypted = false;  // bit 0 of Flags
  QString Name;            // decoded (code page 866 for OEM names), "/" kept
  QByteArray Extra;        // raw
  QString Comment;         // decoded like the name
};

// Answers of the component's question boxes.
enum class TZipAnswer { Yes, No, Cancel };
enum class TZipIcon { Information, Question, Error };

// The component's own boxes.  Unset members fall back to a line on standard
// error and the box's default answer.
struct TZipPrompts {
  std::function<void(const QString& text)> Information;
  // Yes/No/Cancel box; defaultAnswer is the box's default button.
  std::function<TZipAnswer(const QString& text, TZipIcon icon, TZipAnswer defaultAnswer)> Ask;
  // Input box with an empty default; nullopt or "" when none was given.
  std::function<std::optional<QString>(const QString& prompt)> Password;
};

// The progress window as TZip drives it.
class TZipProgressView {
 public:
  virtual ~TZipProgressView() = default;
  virtual void ShowView() = 0;
  virtual void HideView() = 0;
  virtual void SetFileName(const QString& name) = 0;
  virtual void SetMaximum(qint64 total) = 0;
  virtual void SetPosition(qint64 done) = 0;
};
using TZipProgressFactory = std::function<std::unique_ptr<TZipProgressView>(TZip& zip)>;

// Bits of ExtractFlags.
enum TZipExtractFlag : std::uint8_t {
  kZipUpdate = 1,     // bit 0: new files, and existing ones only when older
  kZipFreshen = 2,    // bit 1: existing files only when older, no new ones
  kZipOverwrite = 4,  // bit 2: replace existing files without asking
  kZipConfirm = 8,    // bit 3: ask before replacing an existing file
  kZipTest = 16,      // bit 4: check only, write nothing
};

class TZip {
 public:
  TZip();
  ~TZip();
  TZip(const TZip&) = delete;
  TZip& operator=(const TZip&) = delete;

  // Writing the archive name reads its directory; a missing file is created
  // as an empty archive (22 bytes).  Throws ZipException.
  void SetArchiveFileName(const QString& name);
  const QString& ArchiveFileName() const { return archiveFileName_; }

  QString ArchivePassword;  // cleared whenever the archive name is written
  QString TargetFolder;     // empty = the archive's folder
  std::uint8_t ExtractFlags = kZipUpdate;
  QStringList NameList;  // entries to extract; emptied after each Extract
  bool ShowProgressDialog = true;

  // Extracts NameList (or every entry when empty) into TargetFolder.
  // Returns the number of entries written, 0 when nothing was attempted.
  int Extract();

  // Stops the running Extract at the engine's next callback.
  void CancelExtract() { cancel_ = true; }
  bool Cancelled() const { return cancel_; }

  const std::vector<TFileInfo>& Files() const { return files_; }
  int Count() const { return static_cast<int>(files_.size()); }
  const TEOCHInfo& EndRecord() const { return eoc_; }
  bool OemNames() const { return oem_; }

  TZipPrompts Prompts;
  TZipProgressFactory ProgressFactory;

  std::function<void(TZip& sender, const QString& fileName, qint64 fileSize, int batchCount,
                     qint64 totalBytesInBatch)>
      OnZEDBeginFileEvent;
  std::function<void(TZip& sender, const QString& fileName, qint64 bytesDone, qint64 totalBytes)>
      OnZEDProgressEvent;
  std::function<void(TZip& sender, int skippedCount, int batchCount, qint64 totalBytesInBatch)>
      OnZEDEndBatchEvent;
  std::function<void(TZip& sender)> OnContentsChanged;
  // An entry left out by the limits below or the disk: its name, why, and
  // the figure that goes with the reason (see TUnzDropReason).
  std::function<void(TZip& sender, const QString& fileName, TUnzDropReason reason, qint64 figure)>
      OnZEDDropEvent;

  // Limits of each Extract (0: none): an entry larger than MaxMemberSize,
  // or expanding more than MaxExpansionRatio times, is not written.
  qint64 MaxMemberSize = 0;
  int MaxExpansionRatio = 0;

  // Limits of the directory check.
  static constexpr std::int64_t kMaxCentralSize = 1024000;
  static constexpr int kMaxDiskNumber = 1000;
  static constexpr std::int64_t kEndSearchWindow = 65535;

 private:
  void ReadDirectory();
  int Callback(TUnzCallbackRec& rec);
  void Inform(const QString& text);
  TZipAnswer Ask(const QString& text, TZipIcon icon, TZipAnswer defaultAnswer);

  QString archiveFileName_;
  std::vector<TFileInfo> files_;
  TEOCHInfo eoc_;
  bool oem_ = false;
  bool cancel_ = false;

  // Per Extract.
  std::unique_ptr<TZipProgressView> view_;
  QString currentFile_;
  int batchCount_ = 0;
  qint64 batchBytes_ = 0;
  qint64 bytesDone_ = 0;
  int skipped_ = 0;
};

#endif
