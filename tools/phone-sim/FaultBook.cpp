// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/FaultBook.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace phonesim {

namespace {
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length is tested first, since std::equal would otherwise read past the end of a shorter
  // text. An empty prefix matches every command.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}
}  // namespace

void FaultBook::add(Fault fault) {
  // take() lowers the count before comparing it with 0, so a fault stored with 0 would go to -1
  // and never be removed.
  if (fault.times <= 0) return;
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void FaultBook::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultBook::take(std::string_view command) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(faults_.begin(), faults_.end(),
                               [&](const Fault& f) { return startsWithNoCase(command, f.commandPrefix); });
  if (it == faults_.end()) return std::nullopt;
  // Copied before the count drops and before erase() ends the element's life. A fault with times =
  // 2 is returned twice, and the second call removes it.
  Fault taken = *it;
  if (--it->times == 0) faults_.erase(it);
  return taken;
}

std::string lineNoise() {
  // One generator for each thread, so calls need no lock.
  thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> length(16, 64);
  // Drawn as int because the standard distribution does not support character types.
  std::uniform_int_distribution<int> byte(0x80, 0xFF);
  std::string noise(static_cast<std::size_t>(length(gen)), '\0');
  for (char& c : noise) c = static_cast<char>(byte(gen));
  return noise;
}

}  // namespace phonesim
