// SPDX-License-Identifier: GPL-2.0-or-later
#include "PortTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "CRC.h"
#include "platform/Clock.h"

namespace porttrace {
namespace {

std::mutex g_mutex;
std::FILE* g_file = nullptr;

std::string Escaped(std::string_view bytes) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up pass unchanged; as negative chars they would count as
  // below 32.
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 32 || c == 127) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Write(char direction, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Another thread may have ended the trace since the caller asked Active, so the file is tested
  // again under the lock.
  if (!g_file) return;
  const int64_t ms = platform::MonotonicMs();
  // 12045 ms is written as 12.045.
  std::fprintf(g_file, "%lld.%03lld %c %s\n", static_cast<long long>(ms / 1000),
               static_cast<long long>(ms % 1000), direction, text.c_str());
  std::fflush(g_file);
}

// The trace holds the phone's serial number and file names: the user's only,
// also when it is appended to a file that was open to others.
std::FILE* OpenPrivate(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "a");
  if (!file) close(fd);
  return file;
}

}  // namespace

bool Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_file) std::fclose(g_file);
  g_file = path.empty() ? nullptr : OpenPrivate(path);
  if (g_file)
    std::fprintf(g_file,
                 "# zorvik protocol trace, private: it holds the phone's serial number and file names."
                 " Monotonic seconds, > sent, < received\n");
  return g_file != nullptr || path.empty();
}

bool Active() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_file != nullptr;
}

void Sent(std::string_view bytes) {
  if (Active()) Write('>', Escaped(bytes));
}

void Received(std::string_view bytes) {
  if (Active()) Write('<', Escaped(bytes));
}

void SetAside(std::string_view line) {
  if (Active()) Write('<', "[unsolicited, set aside] " + Escaped(line));
}

void Block(char direction, const void* data, size_t size) {
  if (!Active()) return;
  const uint32_t crc = CRC32(static_cast<const uint8_t*>(data), size);
  Write(direction, "[data " + std::to_string(size) + " bytes, CRC " + CRC32Hex(crc) + "]");
}

}  // namespace porttrace
