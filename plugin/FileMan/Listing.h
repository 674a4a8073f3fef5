// Folder listings from the phone, their per-connection cache, phone paths
// and the change of folder on the phone.
#pragma once

#include <cstdint>
#include <string>

struct TListing;  // State.h

std::string PhonePathOf(const std::string& Folder);
// True when the phone was asked to enter the folder and the session still stands.
bool ChangePhoneDir(const std::string& Folder);
// The cached listing of CurrentPath, or null.
TListing* FindCachedListing();
// A folder the phone has: the root, any folder in PIMS mode (the phone's own
// tree decides), else one of the model's folders (PIMS-only ones are not
// among them while PIMS is off).
bool IsPhoneFolder(const std::string& Folder);
// The listing of CurrentPath (cached or fetched); null when the phone is gone,
// when the folder is no phone folder, or when its reply did not end with "OK"
// (then it is asked for again next time).
TListing* ListFolder();
bool EntryExists(const std::string& Path);
int32_t EntrySize(const std::string& Path);
void UpdateListingEntry(const std::string& Name, int32_t Size);
