// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/PortArgument.h"

#include <cctype>

namespace host {

// Tells the two forms of a port argument apart by its text alone, opening nothing. ComNumber
// strips an optional prefix and one trailing colon, then wants one to three digits in range:
// "COM3:" is cut to "3" and gives 3, while "COM0003" leaves four digits and gives none.
bool IsDevicePath(const std::string& port) { return port.find('/') != std::string::npos; }

std::optional<int> ComNumber(const std::string& port) {
  std::string digits = port;
  if (digits.size() >= 3 && std::tolower(static_cast<unsigned char>(digits[0])) == 'c' &&
      std::tolower(static_cast<unsigned char>(digits[1])) == 'o' &&
      std::tolower(static_cast<unsigned char>(digits[2])) == 'm')
    digits.erase(0, 3);
  if (!digits.empty() && digits.back() == ':') digits.pop_back();
  // Three digits keep n at 999 or less until the range test; "COM" alone leaves nothing and is
  // refused here.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 255) return std::nullopt;
  return n;
}

std::string BadPortText(const std::string& port) {
  return "bad port: " + port + " (a COM number 1..255 or a device path)";
}

}  // namespace host
