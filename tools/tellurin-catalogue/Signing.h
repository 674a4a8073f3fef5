// SPDX-License-Identifier: GPL-2.0-or-later
// Signed catalogues on the server's side: a key pair for the server, and the
// detached signature "Javadata.zip.sig" of each archive built.  Tellurin,
// given the public key, takes only archives signed with its secret half.
#pragma once

#include <filesystem>
#include <string>

namespace catalogue {

// Writes a new key pair: the secret key to secretPath (mode 0600) and the
// public key to secretPath + ".pub"; neither may exist yet.  Returns "" when
// done, else what went wrong.
std::string MakeKeyPair(const std::filesystem::path& secretPath);

// The signature file of an archive: its name with ".sig" behind it.
std::filesystem::path SignaturePath(const std::filesystem::path& archive);

// Signs the archive with the secret key in keyPath into SignaturePath(archive).
// Returns "" when done, else what went wrong.
std::string SignArchive(const std::filesystem::path& archive, const std::filesystem::path& keyPath);

}  // namespace catalogue
