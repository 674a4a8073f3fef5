// SPDX-License-Identifier: GPL-2.0-or-later
// Uploads that replace a phone file, with the old file's PC copy put back
// when the new one does not arrive whole.
#include "Zorvik/Overwrite.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "FileMan/FileMan.h"
#include "Zorvik/Plugin.h"
#include "platform/AtomicFile.h"
#include "platform/Translation.h"

namespace zorvik {
namespace {

// An old file the phone may have lost with the line, kept on the PC.
struct TKeptFile {
  std::string Copy;       // the PC copy, removed once it is back
  std::string PhoneName;  // where it goes back
};
std::optional<TKeptFile> Kept;

// Uploads Copy as PhoneName, as the phone had it. The host sees it go (never
// full: the operation failed) but cannot stop it, since it undoes a stopped
// replacement. True on "OK".
bool PutBack(const std::string& Copy, const std::string& PhoneName, bool ChangeDir) {
  const THostProgressShare Unstoppable(0, 99, true);
  FMState.ProgressSource = Copy;
  FMState.ProgressTarget = PhoneName;
  std::string Status;
  WritePhoneFile(Copy, PhoneName, ChangeDir, Status, true);
  LogText(platform::FormatText(Status == "OK"
                                   ? platform::Translate("Zorvik", "Возвращён прежний файл %1")
                                   : platform::Translate("Zorvik", "Не удалось вернуть прежний файл %1"),
                               {PhoneName}));
  return Status == "OK";
}

// Keeps Copy under a name of its own for a later RestoreAfterConnect.
void KeepForLater(const std::string& Copy, const std::string& PhoneName) {
  const std::string Path = Copy + ".kept";
  std::error_code Ec;
  std::filesystem::rename(Copy, Path, Ec);
  if (Ec) return;
  if (Kept) std::filesystem::remove(Kept->Copy, Ec);
  Kept = TKeptFile{Path, PhoneName};
  LogText(platform::FormatText(platform::Translate("Zorvik", "Прежний файл %1 сохранён в %2"),
                               {PhoneName, Path}));
}

}  // namespace

std::string ReplacePhoneFile(const std::string& LocalName, const std::string& PhoneName, bool ChangeDir,
                             bool KeepName) {
  TFileManState& S = FMState;
  // The host sees one transfer: the fetch's share is the old file's part of
  // the bytes moved, and only the upload's "OK" completes it.
  const TListEntry* Entry = FindEntry(S.Listing, EntryName(PhoneName));
  const uint64_t OldSize = Entry && Entry->Value > 0 ? static_cast<uint64_t>(Entry->Value) : 0;
  std::error_code Ec;
  const uint64_t NewSize = std::filesystem::file_size(LocalName, Ec);
  const int FetchShare = Ec || OldSize + NewSize == 0
                             ? 50
                             : static_cast<int>(std::min<uint64_t>(OldSize * 100 / (OldSize + NewSize), 99));

  const platform::OwnWorkFile Old(WorkFileStem(), ".old");
  std::string Status;
  {
    const THostProgressShare Fetch(0, FetchShare);
    ReadPhoneFile(PhoneName, Old.Path(), ChangeDir, Status);
  }
  if (Status == "OK" && S.Aborted) Status = kTransferAborted;  // stopped before anything was sent
  if (Status != "OK") return Status;

  {
    const THostProgressShare Send(FetchShare, 100 - FetchShare);
    WritePhoneFile(LocalName, PhoneName, false, Status, KeepName);
  }
  if (Status == "OK") return Status;
  if (S.Connected)
    PutBack(Old.Path(), PhoneName, false);
  else
    KeepForLater(Old.Path(), PhoneName);
  S.Aborted = Status == kTransferAborted;
  return Status;
}

void RestoreAfterConnect() {
  if (!Kept || !FMState.Connected) return;
  const TKeptFile File = *Kept;
  FMState.PhoneDir.clear();
  if (!PutBack(File.Copy, File.PhoneName, true)) return;
  Kept.reset();
  std::error_code Ec;
  std::filesystem::remove(File.Copy, Ec);
}

}  // namespace zorvik
