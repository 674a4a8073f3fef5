// SPDX-License-Identifier: GPL-2.0-or-later
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320); "123456789" gives
// 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Running CRC in the zlib style: pass the previous result to continue
// (0 to start).
uint32_t CRC32(const uint8_t* data, size_t len, uint32_t crc = 0);

// The register form: Init, Update over the bytes, Final (complement).
inline uint32_t CRC32Init() { return 0xFFFFFFFFu; }
uint32_t CRC32Update(uint32_t reg, const uint8_t* data, size_t len);
inline uint32_t CRC32Final(uint32_t reg) { return ~reg; }
// Eight upper-case hex digits.
std::string CRC32Hex(uint32_t crc);

// CRC of a whole file, read in portions of 64 KiB. False when the file cannot
// be opened or read; size receives the number of bytes when not null.
bool CRC32File(const std::string& path, uint32_t& crc, uint64_t* size = nullptr);
