// SPDX-License-Identifier: GPL-2.0-or-later
// Folder listings from the phone, their per-connection cache, phone paths
// and the change of folder on the phone.
#include "FileMan/Listing.h"

#include "FileMan/Exchange.h"
#include "FileMan/ModelFile.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/Paths.h"
#include "FileMan/ReplyLines.h"
#include "FileMan/Session.h"
#include "FileMan/State.h"
#include "platform/Translation.h"

namespace {

// Cuts Reply into lines at CR (dropping the LF after it), skipping empty ones.
std::vector<std::string> ReplyLines(std::string_view Reply) {
  std::vector<std::string> Lines;
  while (!Reply.empty()) {
    const size_t Cr = Reply.find('\r');
    std::string_view Line = Reply.substr(0, Cr);
    Reply = Cr == std::string_view::npos ? std::string_view() : Reply.substr(std::min(Cr + 2, Reply.size()));
    if (!Line.empty()) Lines.emplace_back(Line);
  }
  return Lines;
}

// The fields after Prefix on a reply line; false when the line lacks Prefix.
bool FieldsAfter(const std::string& Line, std::string_view Prefix, std::string& Fields) {
  const size_t At = Line.find(Prefix);
  if (At == std::string::npos) return false;
  size_t From = At + Prefix.size();
  if (From < Line.size() && Line[From] == ' ') ++From;
  Fields = Line.substr(From);
  return true;
}

// Adds one entry per Prefix line, under the name a host can hold: a name
// that could point elsewhere or carries control bytes is escaped, never
// dropped; only an empty name, which no command can ask for, is left out.
void AddReplyEntries(TListing& List, std::string_view Prefix, bool Folders) {
  for (const std::string& Line : ReplyLines(FMState.Reply)) {
    std::string Fields;
    if (!FieldsAfter(Line, Prefix, Fields)) continue;
    const std::string Name = ReplyField(Fields, 1);
    if (Name.empty()) {
      LogText(platform::FormatText(platform::Translate("FileMan", "Пропущен файл без имени: %1"), {Line}));
      continue;
    }
    List.Add(PcEntryName(Name), Folders ? -1 : DecimalValue(ReplyField(Fields, 6)));
  }
}

// The directory list in the overlapped mode is collected by the listing
// state; the status of the reply, as ExecCommand gives it.
std::string CollectOverlappedListing(const std::string& Command) {
  PassExchangeGate();
  FMState.Reply.clear();
  FMState.ReplyState = kReplyListing;
  MarkActivity();
  SendCommand(Command);
  const TWaitEnd End = WaitOverlappedReply();
  FMState.ReplyState = kReplyIdle;
  if (End == TWaitEnd::Silent) return "TIMEOUT";
  if (End != TWaitEnd::Done) return "DISCONNECT";
  std::string Status, Body;
  SplitReply(FMState.Reply, Command, Status, Body);
  return Status;
}

TListing* FetchListing(const std::string& Path, const std::string& PhonePath) {
  TFileManState& S = FMState;
  if (!S.Connected) return nullptr;
  S.ListingCache[Path];  // an item without a listing until the fetch completes
  auto Fresh = std::make_unique<TListing>();
  S.Progress = 0;
  ReportProgress(kListingTitle, ListingProgressSource(), "", 0);
  SetBusy();
  LogText(platform::FormatText(platform::Translate("FileMan", "Получение списка файлов: %1"), {Path}));

  if (IsSafeCommandText(PhonePath)) {
    const std::string Quoted = "\"" + PhonePath + "\"";
    std::string Status, Body;
    if (S.PIMS) {
      ExecCommand("AT+FSDI=" + Quoted, Status, Body);
      if (!S.Connected) {
        ClearBusy();
        return nullptr;
      }
      AddReplyEntries(*Fresh, "+FSDI:", true);
    }
    if (S.NewFMMode)
      ExecCommand("AT+FSDL=" + Quoted, Status, Body);
    else
      Status = CollectOverlappedListing("AT+FSDL=" + Quoted);
    // A listing cut short is not the folder's content: it stays uncached and
    // is asked for again next time.
    if (!S.Connected || Status != "OK") {
      ClearBusy();
      return nullptr;
    }
    AddReplyEntries(*Fresh, "+FSDL:", false);
  }
  ClearBusy();
  std::unique_ptr<TListing>& Slot = S.ListingCache[Path];
  Slot = std::move(Fresh);
  S.Progress = 100;
  return Slot.get();
}

}  // namespace

std::string PhonePathOf(const std::string& Folder) {
  TFileManState& S = FMState;
  if (!S.Connected) return {};
  if (S.PIMS) {
    S.DirLine.clear();
    return Folder;
  }
  S.DirLine = FindFolderLine(Folder);
  return GetAttrValue(S.DirLine, "alias");
}

bool ChangePhoneDir(const std::string& Folder) {
  TFileManState& S = FMState;
  if (!S.Connected) return false;
  const bool WasIdle = !S.Busy;
  if (WasIdle) SetBusy();
  LogText(platform::FormatText(platform::Translate("FileMan", "Переход в каталог %1"), {Folder}));
  MarkActivity();
  const std::string PhonePath = PhonePathOf(Folder);
  const bool Sent = IsSafeCommandText(PhonePath);
  if (Sent) {
    std::string Status, Body;
    ExecCommand("AT+FSCD=\"" + PhonePath + "\"", Status, Body);
    S.Reply.clear();
    if (S.Connected && Status == "TIMEOUT") {
      ClosePhoneSession();
      ShowFileManError(platform::Translate("FileMan", "Ошибка: Телефон не отвечает"));
    }
  }
  if (WasIdle) ClearBusy();
  return Sent && S.Connected;
}

TListing* FindCachedListing() { return FindCachedListing(FMState.CurrentPath); }

TListing* FindCachedListing(const std::string& Folder) {
  const auto Found = FMState.ListingCache.find(Folder);
  return Found == FMState.ListingCache.end() ? nullptr : Found->second.get();
}

TListing* SelectListing(const std::string& Folder) {
  FMState.Listing = FindCachedListing(Folder);
  return FMState.Listing;
}

bool IsPhoneFolder(const std::string& Folder) {
  return Folder == "/" || FMState.PIMS || FMState.ModelDirs.IndexOf(Folder) >= 0;
}

TListing* ListFolder() { return ListFolder(FMState.CurrentPath); }

TListing* ListFolder(const std::string& Folder) {
  TFileManState& S = FMState;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): Folder may be FMState.CurrentPath
  const std::string Path = Folder;
  // A folder the model lacks is no alias of the root: it has no listing.
  if (S.Connected && !IsPhoneFolder(Path)) {
    S.DirLine.clear();
    S.Listing = nullptr;
    return nullptr;
  }
  const std::string Line = FindFolderLine(Path);
  const std::string PhonePath = S.PIMS ? Path : GetAttrValue(Line, "alias");
  S.DirLine = S.PIMS ? std::string() : Line;
  TListing* Result = FindCachedListing(Path);
  if (!Result) Result = FetchListing(Path, PhonePath);
  S.Reply.clear();
  S.Listing = Result;
  return Result;
}

namespace {

// The listing that holds Path's entry, selected as Listing; Name gets the entry.
TListing* SelectListingOf(const std::string& Path, std::string& Name) {
  TFileManState& S = FMState;
  std::string Folder;
  Name = Path;
  if (Path.find('/') != std::string::npos) {
    Folder = ParentPath(Path);
    Name = EntryName(Path);
  }
  TListing* List = ListFolder();
  // Another folder's listing, never the current one in its place.
  if (!Folder.empty() && Folder != S.CurrentPath) List = FindCachedListing(Folder);
  S.Listing = List;
  return List;
}

}  // namespace

const TListEntry* FindEntry(const TListing* List, std::string_view Name) {
  const int At = List ? List->IndexOf(Name) : -1;
  return At == -1 ? nullptr : &List->Items[At];
}

bool EntryExists(const std::string& Path) {
  std::string Name;
  const TListing* List = SelectListingOf(Path, Name);
  return FindEntry(List, Name) != nullptr;
}

int32_t EntrySize(const std::string& Path) {
  std::string Name;
  const TListing* List = SelectListingOf(Path, Name);
  const TListEntry* Entry = FindEntry(List, Name);
  return Entry ? Entry->Value : 0;
}

void UpdateListingEntry(const std::string& Name, int32_t Size) {
  TListing* List = FMState.Listing;
  if (!List) return;
  const std::string Entry = EntryName(Name);
  const int At = List->IndexOf(Entry);
  if (At == -1)
    List->Add(Entry, Size);
  else
    List->Items[At].Value = Size;
}
