// SPDX-License-Identifier: GPL-2.0-or-later
#include "games/Jar.h"

#include <zip.h>

#include <memory>

namespace games {

namespace {

// Discarding closes the archive without writing anything back, which suits one opened only for
// reading.
struct TArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct TMemberCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

std::optional<std::string> ReadJarMember(const std::string& jarPath, const std::string& name, size_t maxBytes,
                                         std::string& error) {
  int code = 0;
  std::unique_ptr<zip_t, TArchiveCloser> archive(zip_open(jarPath.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    // A failed open leaves no archive to ask, only a code, so the text comes from a temporary
    // error object. It is copied into error before the object is released.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = "cannot open " + jarPath + " as an archive: " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return std::nullopt;
  }
  // Archives made on other systems do not always keep the case of names.
  zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), 0);
  // The exact spelling is tried first, so it wins when an archive holds two names differing only
  // in case.
  if (index < 0) index = zip_name_locate(archive.get(), name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    error = jarPath + " has no " + name;
    return std::nullopt;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    error = "cannot read " + name + " in " + jarPath;
    return std::nullopt;
  }
  // This precedes the allocation, so the recorded size cannot ask for a buffer of more than
  // maxBytes + 1.
  if (st.size > maxBytes) {
    error = name + " in " + jarPath + " is too large (" + std::to_string(st.size) + " bytes, at most " +
            std::to_string(maxBytes) + ")";
    return std::nullopt;
  }
  // Declared after archive, so it is destroyed first and the member is closed while its archive is
  // still open.
  std::unique_ptr<zip_file_t, TMemberCloser> member(zip_fopen_index(archive.get(), index, 0));
  if (!member) {
    error = "cannot unpack " + name + " in " + jarPath + ": " + zip_strerror(archive.get());
    return std::nullopt;
  }
  // One byte more than announced shows a member longer than its header says.
  std::string data(static_cast<size_t>(st.size) + 1, '\0');
  size_t got = 0;
  // One read may return less than asked for, so reading goes on until the end or a full buffer.
  // For a recorded 600 bytes the buffer holds 601: a sound member stops at 600, a longer one
  // reaches 601 and fails the comparison below.
  while (got < data.size()) {
    zip_int64_t n = zip_fread(member.get(), data.data() + got, data.size() - got);
    if (n < 0) {
      error = "cannot unpack " + name + " in " + jarPath + ": " + zip_file_strerror(member.get());
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != st.size) {
    error = name + " in " + jarPath + " does not unpack to its recorded size";
    return std::nullopt;
  }
  data.resize(got);
  return data;
}

}  // namespace games
