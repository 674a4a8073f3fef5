// SPDX-License-Identifier: GPL-2.0-or-later
// The phone's registry of installed Java suites: its file format, the choice
// of entries from a folder listing, and the rebuild on the phone.
//
// The registry file (named by the folder's "compile" attribute) is a sequence
// of records, each a 2-byte big-endian length L followed by L bytes of UTF-8
// text. A suite whose descriptor is base + "_suite.jad" has the entry
// base + "_"; any other descriptor name.jad has the entry name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TListing;

// The entry that a folder with a suite registry shows for its rebuild.
inline constexpr const char* kCompileEntryName = " [Компилировать Java]";
// Only this many leading bytes of a registry file are used.
inline constexpr size_t kRegistryReadLimit = 32768;
// The marker file rewritten by every rebuild, and its contents.
inline constexpr std::string_view kSuiteMarkerName = "suitesName.utf";
inline constexpr std::string_view kSuiteMarker = "Zemby";
// A .jad name of exactly this many UTF-8 bytes may have been cut by the phone.
inline constexpr size_t kPhoneCutNameBytes = 43;

// The entries of registry bytes, in order; at most the first
// kRegistryReadLimit bytes are used. A record whose length runs past the
// bytes (also a lone length byte at the end) ends the parse: the records
// before it are kept, it and anything after it are dropped.
std::vector<std::string> ParseSuiteRegistry(std::string_view Bytes);

// Registry bytes with one record per entry, in order. An entry longer than
// 65535 bytes is cut to that length on a whole character.
std::string BuildSuiteRegistry(const std::vector<std::string>& Entries);

// The registry entry of a .jad file name: the name without its extension,
// and without the "suite" of a "_suite" ending. "A_suite.jad" gives "A_",
// "Game.jad" gives "Game".
std::string SuiteEntryOfJad(std::string_view JadName);

// The entries of the suites in a folder listing, in listing order: one per
// entry whose lowered extension is ".jad" and whose size is not 0.
std::vector<std::string> SuitesInListing(const TListing& Listing);

// Whether an entry R of the present registry may stay: some entry N of the
// listing is exactly kPhoneCutNameBytes long and R begins with N without its
// extension, or N without its extension begins with R; or N is R + "suite.jad".
bool RegistryEntryStays(std::string_view Entry, const TListing& Listing);

// The new registry: with KeepExisting the entries of Present that stay
// (RegistryEntryStays), in order; then each suite of the listing that is not
// among them yet (exact comparison), in listing order.
std::vector<std::string> ChooseRegistryEntries(const std::vector<std::string>& Present,
                                               const TListing& Listing, bool KeepExisting);

// Rebuilds the registry of the folder CurrentPath on the phone. Expects
// DirLine to hold that folder's description line and the phone to be in that
// folder (FsCompileJava and the Java pseudo entry enter it first). A folder
// whose line has no "compile" attribute is left alone, with no phone command.
// Otherwise: reads the present registry (when listed with a size above 0)
// into a work file of its own ("temp-XXXXXX.dat") in FMState.DataDir, erases it and the marker
// file, uploads the new registry (ChooseRegistryEntries) and the marker
// "Zemby", and deletes the work file. A registry that cannot be read is left
// as it is and nothing else is done. When the new registry does not reach
// the phone after the old one was erased, the old entries are kept in memory
// and the next rebuild of the folder, finding no registry, starts from them.
// The add and remove lists of the original interface are always "*" and its
// sorting and list callback are never used; they are left out here.
void RebuildSuiteRegistry(bool KeepExisting);
