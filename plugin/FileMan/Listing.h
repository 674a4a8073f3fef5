// SPDX-License-Identifier: GPL-2.0-or-later
// Folder listings from the phone, their per-connection cache, phone paths
// and the change of folder on the phone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TListEntry;  // State.h
struct TListing;

std::string PhonePathOf(const std::string& Folder);
// True when the phone was asked to enter the folder and the session still stands.
bool ChangePhoneDir(const std::string& Folder);
// The cached listing of CurrentPath, or null.
TListing* FindCachedListing();
// The cached listing of Folder, or null; no exchange with the phone.
TListing* FindCachedListing(const std::string& Folder);
// Listing := the cached listing of Folder (null when there is none), the one
// that the next transfer in Folder keeps up to date; no exchange.
TListing* SelectListing(const std::string& Folder);
// A folder the phone has: the root, any folder in PIMS mode (the phone's own
// tree decides), else one of the model's folders (PIMS-only ones are not
// among them while PIMS is off).
bool IsPhoneFolder(const std::string& Folder);
// The listing of CurrentPath (cached or fetched); null when the phone is gone,
// when the folder is no phone folder, or when its reply did not end with "OK"
// (then it is asked for again next time).
TListing* ListFolder();
// The same for Folder, whatever CurrentPath is; Folder's listing is selected
// as Listing and its description line as DirLine.
TListing* ListFolder(const std::string& Folder);
// The entry Name of List, or null (also when List is null).
const TListEntry* FindEntry(const TListing* List, std::string_view Name);
bool EntryExists(const std::string& Path);
int32_t EntrySize(const std::string& Path);
void UpdateListingEntry(const std::string& Name, int32_t Size);
