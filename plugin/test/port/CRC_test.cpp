// SPDX-License-Identifier: GPL-2.0-or-later
#include "CRC.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <vector>

#include "platform/test/TestFiles.h"

namespace {

// Bit-at-a-time CRC-32 straight from the polynomial, as an independent check.
uint32_t BitwiseCrc(const std::vector<uint8_t>& data) {
  // The register starts with all bits set and is inverted at the end. Without that start, leading
  // zero bytes would not change the result. Empty input gives ~0xFFFFFFFF = 0, the same value that
  // the tests expect of CRC32(nullptr, 0).
  uint32_t reg = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    reg ^= b;
    // The low bit leaves first, so the polynomial is in its bit-reversed form and is mixed in only
    // when the bit shifted out was 1.
    for (int i = 0; i < 8; ++i) reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0);
  }
  return ~reg;
}

std::vector<uint8_t> Random(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace

TEST(CRC, CheckValue) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(CRC32(digits, 9), 0xCBF43926u);
  EXPECT_EQ(CRC32Final(CRC32Update(CRC32Init(), digits, 9)), 0xCBF43926u);
  EXPECT_EQ(std::to_string(CRC32(digits, 9)), "3421780262");
  EXPECT_EQ(CRC32Hex(CRC32(digits, 9)), "CBF43926");
  EXPECT_EQ(CRC32(nullptr, 0), 0u);
}

TEST(CRC, PiecesGiveTheSameAsTheWhole) {
  // The first piece is n / 3 bytes: 0 of 1, 170 of 511, 23333 of 70000. So n = 1 also covers an
  // empty first piece.
  for (size_t n : {1u, 511u, 512u, 70000u}) {
    std::vector<uint8_t> data = Random(n, static_cast<unsigned>(n));
    uint32_t whole = CRC32(data.data(), data.size());
    EXPECT_EQ(whole, BitwiseCrc(data)) << n;
    size_t half = n / 3;
    // The third argument is the finished CRC of the first piece, whereas CRC32Update below carries
    // the raw register, which only CRC32Final turns into a CRC.
    EXPECT_EQ(CRC32(data.data() + half, n - half, CRC32(data.data(), half)), whole) << n;
    uint32_t reg = CRC32Init();
    reg = CRC32Update(reg, data.data(), half);
    reg = CRC32Update(reg, data.data() + half, n - half);
    EXPECT_EQ(CRC32Final(reg), whole) << n;
  }
}

TEST(CRC, WholeFiles) {
  testfiles::TempDir tmp;
  for (size_t n : {0u, 1300u, 65536u, 200001u}) {
    std::vector<uint8_t> data = Random(n, 99);
    std::string path = (tmp / ("f" + std::to_string(n))).string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before CRC32File reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(n));
    // Both results start at 1 because the empty file must give 0 for each: a call that left them
    // alone would show.
    uint32_t crc = 1;
    uint64_t size = 1;
    ASSERT_TRUE(CRC32File(path, crc, &size)) << n;
    EXPECT_EQ(crc, BitwiseCrc(data)) << n;
    EXPECT_EQ(size, n);
  }
  uint32_t crc = 0;
  EXPECT_FALSE(CRC32File((tmp / "missing").string(), crc));
  EXPECT_FALSE(CRC32File(tmp.str(), crc));  // a folder
}
