// SPDX-License-Identifier: GPL-2.0-or-later
// A simulated phone in a fresh folder with the PC end of its line opened.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "SimClient.h"
#include "TempRoot.h"
#include "tools/phone-sim/PhoneSim.h"

namespace phonesim::test {

// The upload command for `data`; crcDelta spoils the checksum on purpose.
inline std::string fswCommand(const std::string& name, const std::string& data, long crcDelta = 0) {
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return "AT+FSFW=-1,\"" + name + "\",407,\" \"," + std::to_string(data.size()) + "," +
         std::to_string(static_cast<std::uint32_t>(crc + crcDelta));
}

class SimTest : public ::testing::Test {
 protected:
  void start(Options opts = {}) {
    opts.root = root.phone();
    sim.emplace(std::move(opts));
    client.emplace(sim->slavePath());
    ASSERT_TRUE(client->isOpen());
  }

  TempRoot root;
  std::optional<PhoneSim> sim;
  std::optional<SimClient> client;
};

}  // namespace phonesim::test
