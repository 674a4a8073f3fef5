// SPDX-License-Identifier: GPL-2.0-or-later
// The line time the phone's answer to a file read needs, the bound the
// transfer and backup benchmarks hold downloads to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace bench {

// In bytes at the line's rate: what the phone sends for a download of a
// file of size bytes named name (the header line, one record per record
// bytes, "+FSFR: n,k," data "#OK#" CR LF, and the final "OK"), and with
// countGoOn also the PC's go-on after each record, which travels the other
// way while the phone waits for it.
inline double DownloadLineBytes(const std::string& name, std::size_t size, std::size_t record,
                                bool countGoOn) {
  const double goOn = countGoOn ? double(std::strlen("##>\r\n")) : 0;
  const std::string header = "\r\n+FSFR: -1,\"" + name + "\",407,\" \"," + std::to_string(record) + "," +
                             std::to_string(size) + "#OK#\r\n";
  auto bytes = double(header.size());
  std::size_t index = 1;
  for (std::size_t at = 0; at < size; at += record, ++index) {
    const std::size_t n = std::min(record, size - at);
    const std::string head = "+FSFR: " + std::to_string(n) + "," + std::to_string(index) + ",";
    bytes += double(head.size() + n + std::strlen("#OK#\r\n")) + goOn;
  }
  return bytes + double(std::strlen("\r\nOK\r\n"));
}

}  // namespace bench
