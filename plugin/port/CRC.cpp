// SPDX-License-Identifier: GPL-2.0-or-later
#include "CRC.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

uint32_t CRC32(const uint8_t* data, size_t len, uint32_t crc) {
  uLong c = crc;
  while (len > 0) {
    // zlib takes the length as uInt, so a larger size_t goes in portions of 1 GiB.
    uInt part = len > 0x40000000u ? 0x40000000u : static_cast<uInt>(len);
    c = crc32(c, data, part);
    data += part;
    len -= part;
  }
  return static_cast<uint32_t>(c);
}

// zlib complements the value on entry and exit; the two complements here cancel that, so a
// register of 0xFFFFFFFF goes in as 0.
uint32_t CRC32Update(uint32_t reg, const uint8_t* data, size_t len) { return ~CRC32(data, len, ~reg); }

std::string CRC32Hex(uint32_t crc) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", crc);
  return buf;
}

bool CRC32File(const std::string& path, uint32_t& crc, uint64_t* size) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> buf(65536);
  uint32_t c = 0;
  uint64_t total = 0;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    c = CRC32(buf.data(), n, c);
    total += n;
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return false;
  crc = c;
  if (size != nullptr) *size = total;
  return true;
}
