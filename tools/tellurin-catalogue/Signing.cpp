// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/tellurin-catalogue/Signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/CatalogueSignature.h"
#include "platform/AtomicFile.h"

namespace catalogue {

namespace fs = std::filesystem;

namespace {

// Creates path with mode and writes bytes; never replaces a file.
std::string WriteNew(const fs::path& path, const QByteArray& bytes, mode_t mode) {
  // O_EXCL makes the test and the creation one step, so a file that appears after MakeKeyPair's
  // own check is still not overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return "cannot create " + path.string() + ": " + std::strerror(errno);
  // The mode asked for, whatever the umask: a secret key stays private.
  bool ok = ::fchmod(fd, mode) == 0;
  for (qsizetype done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // A short write is no failure, the loop goes on with the rest; 0 or an error ends it.
    ok = n > 0;
    if (ok) done += n;
  }
  const int code = errno;
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (ok) return {};
  ::unlink(path.c_str());
  return "cannot write " + path.string() + ": " + std::strerror(code);
}

std::optional<QByteArray> ReadFile(const fs::path& path, std::uintmax_t limit) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // The size is tested before anything is read, so a huge file named as the key by mistake is
  // refused without being loaded.
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.good() && !in.eof()) return std::nullopt;
  return QByteArray::fromStdString(bytes);
}

}  // namespace

std::string MakeKeyPair(const fs::path& secretPath) {
  const fs::path publicPath = secretPath.string() + ".pub";
  std::error_code ec;
  // symlink_status does not follow links, so even a link that points nowhere counts as existing.
  // Both paths are checked before the pair is made, so neither file is written when one is taken.
  for (const fs::path& p : {secretPath, publicPath})
    if (fs::exists(fs::symlink_status(p, ec)))
      return p.string() + " exists already; a key is never overwritten";
  const CatalogueSignature::TKeyPair pair = CatalogueSignature::MakeKeyPair();
  std::string error = WriteNew(secretPath, CatalogueSignature::ToText(pair.Secret), 0600);
  if (!error.empty()) return error;
  error = WriteNew(publicPath, CatalogueSignature::ToText(pair.Public), 0644);
  // A secret key without its public half is not left behind; it would also make the next try fail
  // at the check above.
  if (!error.empty()) ::unlink(secretPath.c_str());
  return error;
}

// The ending is added, not exchanged: Javadata.zip gives Javadata.zip.sig.
fs::path SignaturePath(const fs::path& archive) { return archive.string() + ".sig"; }

// The signature covers the archive's bytes as they are on disk now, so this must run after the
// archive is finished; any later change to it needs a new signature.
std::string SignArchive(const fs::path& archive, const fs::path& keyPath) {
  const std::optional<QByteArray> keyText = ReadFile(keyPath, CatalogueSignature::kMaxTextBytes);
  // A key file that is missing, too long or not in the expected form gives no key, and all three
  // end in the same message.
  const std::optional<QByteArray> key =
      keyText ? CatalogueSignature::FromText(*keyText, CatalogueSignature::kSecretKeyBytes) : std::nullopt;
  if (!key) return keyPath.string() + " is not a secret key made by --make-key";
  // The largest value of the type, so in effect no limit: the archive is read into memory whole,
  // whatever its size.
  const std::optional<QByteArray> bytes = ReadFile(archive, std::uintmax_t(-1));
  if (!bytes) return "cannot read " + archive.string();
  const QByteArray text = CatalogueSignature::ToText(CatalogueSignature::Sign(*bytes, *key));
  platform::AtomicFile out;
  const fs::path target = SignaturePath(archive);
  // Each step runs only if the one before it succeeded, so Commit is not reached after a failed
  // write.
  if (!out.Open(target.string()) || !out.Write(text.constData(), size_t(text.size())) || !out.Commit())
    return out.Error();
  return {};
}

}  // namespace catalogue
