// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileMan/SuiteRegistry.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "FileMan/Download.h"
#include "FileMan/Listing.h"
#include "FileMan/ModelFile.h"
#include "FileMan/PhoneNames.h"
#include "FileMan/State.h"
#include "FileMan/Transfer.h"
#include "FileMan/Upload.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

namespace {

// Converts between registry bytes and entry lists, picks the entries a folder should have, and
// replaces the registry on the phone. RebuildSuiteRegistry drives the rest: it reads the old
// registry through a local work file, parses it, erases it, merges its entries with the suites
// listed, then uploads the result and the marker. The erase comes before the upload, so the old
// entries wait in SessionRecords.UnwrittenEntries whenever the upload does not end in OK.
constexpr size_t kMaxRecordBytes = 0xFFFF;

std::string_view WithoutExtension(std::string_view Name) {
  return Name.substr(0, Name.size() - platform::ExtensionOf(Name).size());
}

// At most Limit leading bytes of a local file; empty when it cannot be read.
std::string ReadHead(const std::string& FileName, size_t Limit) {
  std::ifstream In(FileName, std::ios::binary);
  std::string Bytes(Limit, '\0');
  In.read(Bytes.data(), std::streamsize(Limit));
  // Shrinks the buffer to what was read: a short file gives fewer bytes, an unopened one gives
  // none.
  Bytes.resize(size_t(std::max<std::streamsize>(In.gcount(), 0)));
  return Bytes;
}

bool WriteWhole(const std::string& FileName, std::string_view Bytes) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), std::streamsize(Bytes.size()));
  // Closing flushes the buffered bytes, so a write error that shows up only then still makes the
  // result false.
  Out.close();
  return !Out.fail();
}

}  // namespace

std::vector<std::string> ParseSuiteRegistry(std::string_view Bytes) {
  Bytes = Bytes.substr(0, std::min(Bytes.size(), kRegistryReadLimit));
  std::vector<std::string> Entries;
  size_t Position = 0;
  while (Position < Bytes.size()) {
    if (Bytes.size() - Position < 2) break;
    const size_t Length = size_t(static_cast<unsigned char>(Bytes[Position])) << 8 |
                          static_cast<unsigned char>(Bytes[Position + 1]);
    // Subtracting from the size keeps the test free of overflow. Bytes 00 02 41 42 00 give "AB"
    // and move Position to 4, where the single byte left ends the loop.
    if (Bytes.size() - Position - 2 < Length) break;  // runs past the bytes read
    Entries.emplace_back(Bytes.substr(Position + 2, Length));
    Position += 2 + Length;
  }
  return Entries;
}

std::string BuildSuiteRegistry(const std::vector<std::string>& Entries) {
  std::string Bytes;
  for (const std::string& Entry : Entries) {
    const std::string Text =
        Entry.size() > kMaxRecordBytes ? platform::Utf8CutToBytes(Entry, kMaxRecordBytes) : Entry;
    // The cut above keeps the size within two bytes; a text of 300 bytes gets the length 01 2C.
    Bytes += char(Text.size() >> 8);
    Bytes += char(Text.size() & 0xFF);
    Bytes += Text;
  }
  return Bytes;
}

std::string SuiteEntryOfJad(std::string_view JadName) {
  std::string Entry(WithoutExtension(JadName));
  // The ending's first character stays, as it is part of the entry.
  if (Entry.ends_with(kSuiteEnding)) Entry.resize(Entry.size() - (kSuiteEnding.size() - 1));
  return Entry;
}

std::vector<std::string> SuitesInListing(const TListing& Listing) {
  std::vector<std::string> Suites;
  for (const TListEntry& E : Listing.Items)
    if (platform::Utf8Lower(platform::ExtensionOf(E.Name)) == ".jad" && E.Value != 0)
      Suites.push_back(SuiteEntryOfJad(E.Name));
  return Suites;
}

bool RegistryEntryStays(std::string_view Entry, const TListing& Listing) {
  for (const TListEntry& E : Listing.Items) {
    const std::string_view Name = E.Name;
    if (Name.size() == kPhoneCutNameBytes) {
      // The phone may have shortened this name, so either text may be the longer one and a common
      // beginning is enough.
      const std::string_view Base = WithoutExtension(Name);
      if (Entry.starts_with(Base) || Base.starts_with(Entry)) return true;
    }
    // 9 is the length of "suite.jad". With the sizes equal, the two parts cover the name without
    // overlap: "A_" (2) matches "A_suite.jad" (11).
    if (Name.size() == Entry.size() + 9 && Name.starts_with(Entry) && Name.ends_with("suite.jad"))
      return true;
  }
  return false;
}

std::vector<std::string> ChooseRegistryEntries(const std::vector<std::string>& Present,
                                               const TListing& Listing, bool KeepExisting) {
  std::vector<std::string> Entries;
  if (KeepExisting)
    for (const std::string& R : Present)
      if (RegistryEntryStays(R, Listing)) Entries.push_back(R);
  for (std::string& S : SuitesInListing(Listing))
    if (std::find(Entries.begin(), Entries.end(), S) == Entries.end()) Entries.push_back(std::move(S));
  return Entries;
}

void RebuildSuiteRegistry(bool KeepExisting) {
  TFileManState& S = FMState;
  const std::string RegName = GetAttrValue(S.DirLine, "compile");
  if (RegName.empty()) return;
  // Only the call that set the busy flag clears it, on each return path; a caller that was already
  // busy stays so.
  const bool WasIdle = !S.Busy;
  if (WasIdle) SetBusy();

  const platform::OwnWorkFile WorkFile(WorkFileStem(), ".dat");
  const std::string& Work = WorkFile.Path();
  if (Work.empty()) {
    if (WasIdle) ClearBusy();
    return;
  }
  std::vector<std::string> Present;
  std::string Status;

  ListFolder();
  const auto Unwritten = SessionRecords.UnwrittenEntries.find(S.CurrentPath);
  // Entries kept from a failed upload count only while the phone lists no registry; one that is
  // there takes precedence.
  if (!EntryExists(RegName) && Unwritten != SessionRecords.UnwrittenEntries.end())
    Present = Unwritten->second;
  if (EntryExists(RegName) && EntrySize(RegName) > 0) {
    ReadPhoneFile(RegName, Work, false, Status);
    // A registry that could not be read stays: rebuilt from what arrived,
    // the entries that only it holds would be lost.
    if (Status != "OK") {
      if (WasIdle) ClearBusy();
      return;
    }
    Present = ParseSuiteRegistry(ReadHead(Work, kRegistryReadLimit));
  }
  if (EntryExists(RegName)) ErasePhoneFile(RegName, false, Status);
  if (EntryExists(std::string(kSuiteMarkerName)))
    ErasePhoneFile(std::string(kSuiteMarkerName), false, Status);

  // The folder's listing as the erases left it; none when the session is gone.
  static const TListing kNoListing;
  const TListing* Listing = FindCachedListing();
  const std::vector<std::string> Entries =
      ChooseRegistryEntries(Present, Listing ? *Listing : kNoListing, KeepExisting);

  // Status may still hold the OK of an erase. If the work file cannot be written, no upload runs,
  // and that stale OK would discard the kept entries below.
  Status.clear();
  if (WriteWhole(Work, BuildSuiteRegistry(Entries))) WritePhoneFile(Work, RegName, false, Status);
  if (Status == "OK")
    SessionRecords.UnwrittenEntries.erase(S.CurrentPath);
  else
    SessionRecords.UnwrittenEntries[S.CurrentPath] = Present;
  if (WriteWhole(Work, kSuiteMarker)) WritePhoneFile(Work, std::string(kSuiteMarkerName), false, Status);

  if (WasIdle) ClearBusy();
}
