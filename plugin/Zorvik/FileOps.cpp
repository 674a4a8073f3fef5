// SPDX-License-Identifier: GPL-2.0-or-later
// FsGetFile, FsPutFile, FsDeleteFile, FsRenMovFile, FsExecuteFile and
// FsCompileJava: single phone files moved with the transfer commands, under
// the rules of their folder's description line.
#include "Zorvik/FileOps.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "FileMan/FileMan.h"
#include "FileMan/PhoneNames.h"
#include "FileMan/SuiteRegistry.h"
#include "Zorvik/Media.h"
#include "Zorvik/MediaFile.h"
#include "Zorvik/Overwrite.h"
#include "Zorvik/Plugin.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Translation.h"

namespace zorvik {

THostName::THostName(char* Text) : Text_(Text), Original_(Text ? Text : "") {}

bool THostName::WriteBack(const std::string& Name) {
  if (!Text_ || Name.size() > Original_.size() || Name.find('\0') != std::string::npos) return false;
  std::memcpy(Text_, Name.c_str(), Name.size() + 1);
  return true;
}

namespace {

constexpr int32_t kExecuted = 0;
constexpr int32_t kNotExecuted = 1;
constexpr const char* kSettingsEntry = "/ [Настройка]";
constexpr const char* kJavaFolder = "/java";
const std::string kCompileEntryPath = std::string(kJavaFolder) + "/" + kCompileEntryName;

// A work file in the plug-in's work folder, removed on every way out.

bool LocalFileExists(const std::string& Name) {
  std::error_code Ec;
  return std::filesystem::exists(Name, Ec);
}

// A regular file that can be opened for reading.
bool ReadableFile(const std::string& Name) {
  std::string Error;
  const int Fd = OpenRegularFile(Name, Error);
  if (Fd < 0) return false;
  ::close(Fd);
  return true;
}

// Name with its extension (from the last "." of its last component) replaced
// by Ext, or Ext appended when it has none.
std::string WithExtension(const std::string& Name, const std::string& Ext) {
  return Name.substr(0, Name.size() - platform::ExtensionOf(Name).size()) + Ext;
}

// The phone path of Name in Folder; a file in the root gets a single slash.
std::string PathIn(const std::string& Folder, const std::string& Name) {
  std::string Path = Folder + "/" + Name;
  if (const size_t Double = Path.find("//"); Double != std::string::npos) Path.erase(Double, 1);
  return Path;
}

// The description line whose rules apply to Folder, selected as DirLine:
// empty in PIMS mode and without a session.
std::string FolderLine(const std::string& Folder) {
  PhonePathOf(Folder);
  return FMState.Connected ? FMState.DirLine : std::string();
}

int32_t NumberAttr(const std::string& Line, const char* Name) {
  return DecimalValue(GetAttrValue(Line, Name));
}

// Whether a transfer in Folder must enter it first; Folder becomes the folder
// the phone was last asked to enter.
bool MustEnter(const std::string& Folder) {
  TFileManState& S = FMState;
  if (S.PhoneDir == Folder) return false;
  S.PhoneDir = Folder;
  return true;
}

// A lost phone ends the session as FsDisconnect does, so that the next call
// connects afresh and enters its folder again.
void DisconnectIfLost(const std::string& Status) {
  if (Status == "DISCONNECT") LoseSession();
}

// FS_FILE_OK for the status "OK", FS_FILE_USERABORT for a transfer the host
// stopped, else Failure.
int32_t TransferResult(const std::string& Status, int32_t Failure) {
  DisconnectIfLost(Status);
  if (Status == kTransferAborted) return FS_FILE_USERABORT;
  return Status == "OK" ? FS_FILE_OK : Failure;
}

// A done transfer whose final progress report the host answered with abort.
int32_t WithAbort(int32_t Result) {
  return Result == FS_FILE_OK && FMState.Aborted ? FS_FILE_USERABORT : Result;
}

// The first numbered melody name that Folder's cached listing does not hold, or none.
std::optional<std::string> FreeMelodySlot(const std::string& Folder, const std::string& Line) {
  const std::string Prefix = GetAttrValue(Line, "mask") == "melody$$" ? "melody" : "";
  const int32_t Slots = NumberAttr(Line, "maxfiles");
  const TListing* Listing = FindCachedListing(Folder);
  for (int32_t N = 1; N <= Slots; ++N) {
    std::string Candidate = Prefix + PadNumber(N, 2) + ".mel";
    if (!FindEntry(Listing, Candidate)) return Candidate;
  }
  return std::nullopt;
}

}  // namespace

int32_t GetFile(const std::string& RemoteName, THostName& LocalName, int32_t CopyFlags) {
  TFileManState& S = FMState;
  const std::string Remote = NormalizePath(RemoteName);
  if (EntryName(Remote) == kCompileEntryName) return FS_FILE_OK;
  const std::string& Requested = LocalName.Original();
  if (Requested.empty()) return FS_FILE_READERROR;
  if (!(CopyFlags & FS_COPYFLAGS_OVERWRITE) && LocalFileExists(Requested)) return FS_FILE_EXISTS;

  LiveSession();
  const std::string Folder = ParentPath(Remote);
  const std::string Line = FolderLine(Folder);
  const TListEntry* Entry = FindEntry(ListFolder(Folder), EntryName(Remote));
  if (!Entry || Entry->Value == 0 || IsHiddenPimsFolder(Remote)) return FS_FILE_NOTFOUND;

  const std::string Kind = GetAttrValue(Line, "ext");
  const std::string SourceExt = LoweredExtension(Remote);
  const int32_t Header = NumberAttr(Line, "header");
  const bool Exact = CopyFlags & FS_COPYFLAGS_EXACT;
  const bool Melody = !Exact && S.AutoMelMmf && Kind == "mel" && SourceExt == ".mel";
  const bool Picture = !Exact && S.AutoAniBmp && Kind == "ani" && SourceExt == ".ani";
  const std::string Target =
      Melody || Picture ? WithExtension(Requested, Melody ? ".mmf" : ".bmp") : Requested;
  // The converted copy replaces Target, which may be the user's own file.
  if (!(CopyFlags & FS_COPYFLAGS_OVERWRITE) && Target != Requested && LocalFileExists(Target))
    return FS_FILE_EXISTS;
  // A file converted on the way arrives in a work file first, so a failed
  // conversion leaves the target as it was.
  std::optional<platform::OwnWorkFile> Work;
  if (Picture)
    Work.emplace(WorkFileStem(), ".ani");
  else if (Melody && Header > 0)
    Work.emplace(WorkFileStem(), ".dat");
  const std::string Local = Work ? Work->Path() : Target;

  S.ProgressSource = Remote;
  S.ProgressTarget = Target;
  std::string Status;
  ReadPhoneFile(Remote, Local, MustEnter(Folder), Status);
  int32_t Result = TransferResult(Status, FS_FILE_READERROR);
  if (Result == FS_FILE_OK && Work) {
    const TMediaResult Converted = Picture ? AniToBmpFile(Local, Target, NumberAttr(Line, "width"),
                                                          NumberAttr(Line, "height"), NumberAttr(Line, "bpp"))
                                           : StripMelodyHeader(Local, Target, Header);
    if (!Converted) Result = FS_FILE_READERROR;
  }
  if (Result == FS_FILE_OK) LocalName.WriteBack(Target);
  return WithAbort(Result);
}

int32_t PutFile(const std::string& LocalName, THostName& RemoteName, int32_t CopyFlags) {
  TFileManState& S = FMState;
  const std::string Requested = NormalizePath(RemoteName.Original());
  const std::string Folder = ParentPath(Requested);
  LiveSession();
  // A file put into a folder the phone lacks would land in another one.
  if (S.Connected && !IsPhoneFolder(Folder)) return FS_FILE_WRITEERROR;
  const std::string Line = FolderLine(Folder);
  if (!GetAttrValue(Line, "readonly").empty()) return FS_FILE_WRITEERROR;
  if (!ReadableFile(LocalName)) return LocalFileExists(LocalName) ? FS_FILE_READERROR : FS_FILE_NOTFOUND;

  const std::string Entry = EntryName(Requested);
  const bool Exact = CopyFlags & FS_COPYFLAGS_EXACT;
  if (Exact && Entry.find_first_of("\"\r\n") != std::string::npos) return FS_FILE_WRITEERROR;
  const std::string SourceExt = Exact ? std::string() : LoweredExtension(Entry);
  const std::string Kind = Exact ? std::string() : GetAttrValue(Line, "ext");
  std::string Name = Exact ? Entry : FitPhoneName(Entry);
  if (IsSuiteExtension(SourceExt)) {
    const TSuiteUploadName Suite = SuiteUploadName(Name, SourceExt);
    Name = Suite.PhoneName;
    RemoteName.WriteBack(SuiteHostTarget(RemoteName.Original(), Suite.Suffix, SourceExt));
  }

  ListFolder(Folder);
  const bool Melody = S.AutoMmfMel && Kind == "mel" && SourceExt == ".mmf";
  if (Melody) {
    const std::optional<std::string> Slot = FreeMelodySlot(Folder, Line);
    if (!Slot) {
      platform::ShowMessageBox(
          "Zorvik",
          platform::Translate("Zorvik",
                              "В данной папке уже находится максимальное количество файлов. "
                              "Чтобы скопировать сюда файл, нужно удалить один из тех, что уже "
                              "есть, и повторить попытку"),
          platform::MB_ICONWARNING);
      return FS_FILE_WRITEERROR;
    }
    Name = *Slot;
  }

  // The file that goes to the phone, prepared before anything on the phone
  // is erased.
  std::string Upload = LocalName;
  std::optional<platform::OwnWorkFile> Work;
  const int32_t Header = NumberAttr(Line, "header");
  if (!Exact && S.AutoBmpAni && Kind == "ani" && IsPictureFile(Entry)) {
    Work.emplace(WorkFileStem(), ".ani");
    if (!PictureToAniFile(LocalName, Work->Path(), NumberAttr(Line, "width"), NumberAttr(Line, "height")))
      return FS_FILE_WRITEERROR;
    Name = WithExtension(Name, ".ani");
  } else if (Melody && Header > 0) {
    Work.emplace(WorkFileStem(), ".dat");
    if (!AddMelodyHeader(LocalName, Work->Path(), Name, Header)) return FS_FILE_WRITEERROR;
  }
  if (Work) Upload = Work->Path();

  const std::string Remote = PathIn(Folder, Name);
  if (IsHiddenPimsFolder(Remote)) return FS_FILE_WRITEERROR;  // a folder stands there
  // The uploads and erases keep the folder's listing up to date.
  const bool Exists = FindEntry(SelectListing(Folder), Name) != nullptr;
  if (Exists && !(CopyFlags & FS_COPYFLAGS_OVERWRITE)) return FS_FILE_EXISTS;

  RemoteName.WriteBack(Remote);
  S.ProgressSource = LocalName;
  S.ProgressTarget = Remote;
  std::string Status;
  if (Exists)
    Status = ReplacePhoneFile(Upload, Remote, MustEnter(Folder), Exact);
  else
    WritePhoneFile(Upload, Remote, MustEnter(Folder), Status, Exact);
  return WithAbort(TransferResult(Status, FS_FILE_WRITEERROR));
}

FsBool DeleteFile(const std::string& RemoteName) {
  const std::string Remote = NormalizePath(RemoteName);
  const std::string Folder = ParentPath(Remote);
  LiveSession();
  if (!FindEntry(ListFolder(Folder), EntryName(Remote)) || IsHiddenPimsFolder(Remote)) return FS_FALSE;
  std::string Status;
  ErasePhoneFile(Remote, MustEnter(Folder), Status);
  return TransferResult(Status, FS_FILE_WRITEERROR) == FS_FILE_OK ? FS_TRUE : FS_FALSE;
}

int32_t RenMovFile(const std::string& OldName, const std::string& NewName, bool Move, bool OverWrite) {
  TFileManState& S = FMState;
  const std::string Old = NormalizePath(OldName);
  const std::string New = NormalizePath(NewName);
  const std::string OldFolder = ParentPath(Old);
  const std::string NewFolder = ParentPath(New);
  LiveSession();
  if (S.Connected && !IsPhoneFolder(OldFolder)) return FS_FILE_NOTFOUND;
  if (S.Connected && !IsPhoneFolder(NewFolder)) return FS_FILE_WRITEERROR;
  ListFolder(OldFolder);
  ListFolder(NewFolder);
  if (!FindEntry(FindCachedListing(OldFolder), EntryName(Old)) || IsHiddenPimsFolder(Old))
    return FS_FILE_NOTFOUND;
  if (IsHiddenPimsFolder(New)) return FS_FILE_WRITEERROR;
  const bool Replacing = FindEntry(FindCachedListing(NewFolder), EntryName(New)) != nullptr;
  if (Replacing) {
    if (!OverWrite) return FS_FILE_EXISTS;
    // A file copied onto itself and then erased would be lost.
    if (New == Old) return FS_FILE_OK;
  }

  const platform::OwnWorkFile Copy(WorkFileStem(), ".dat");
  S.ProgressSource.clear();
  S.ProgressTarget.clear();
  std::string Status;
  ReadPhoneFile(Old, Copy.Path(), MustEnter(OldFolder), Status);
  if (const int32_t Read = TransferResult(Status, FS_FILE_READERROR); Read != FS_FILE_OK) return Read;

  SelectListing(NewFolder);  // the upload enters the new name into it
  if (Replacing)
    Status = ReplacePhoneFile(Copy.Path(), New, MustEnter(NewFolder), false);
  else
    WritePhoneFile(Copy.Path(), New, MustEnter(NewFolder), Status);
  if (const int32_t Written = TransferResult(Status, FS_FILE_WRITEERROR); Written != FS_FILE_OK)
    return Written;
  const bool Aborted = S.Aborted;

  if (Move) {
    SelectListing(OldFolder);  // the erase removes the name from it
    ErasePhoneFile(Old, MustEnter(OldFolder), Status);
    DisconnectIfLost(Status);
  }
  return Aborted ? FS_FILE_USERABORT : FS_FILE_OK;
}

int32_t ExecuteFile(const std::string& RemoteName, const std::string& Verb) {
  const std::string Path = NormalizePath(RemoteName);
  if ((Path == "/" && Verb == "properties") || (Path == kSettingsEntry && Verb == "open")) {
    ShowSettingsDialog();
    return kExecuted;
  }
  if (Path == kCompileEntryPath && Verb == "open") {
    CompileJava(FMState.AddHiddenMidlets);
    return FMState.Connected ? kExecuted : kNotExecuted;
  }
  return kNotExecuted;
}

void CompileJava(bool AddHidden) {
  TFileManState& S = FMState;
  LiveSession();
  // The rebuild's transfers work in the folder entered here.
  if (ChangePhoneDir(kJavaFolder)) S.PhoneDir = kJavaFolder;
  S.CurrentPath = kJavaFolder;
  const bool WasConnected = S.Connected;
  RebuildSuiteRegistry(AddHidden);
  if (WasConnected && !S.Connected) DisconnectIfLost("DISCONNECT");
}

}  // namespace zorvik
