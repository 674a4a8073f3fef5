// SPDX-License-Identifier: GPL-2.0-or-later
// Local file access of the media conversions: a source read with known size.
// Targets are written with platform::AtomicFile, so no half-written target is
// ever left behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens a regular file for reading (never waiting on a FIFO or device);
// the descriptor, or -1 with Error set.
int OpenRegularFile(const std::string& FileName, std::string& Error, int64_t* Size = nullptr);

// A local file opened for reading bytes.
class TSourceFile {
 public:
  TSourceFile() = default;
  ~TSourceFile();
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;

  // Opens a regular file; on failure Error tells why.
  bool Open(const std::string& FileName, std::string& Error);
  int64_t Size() const { return Size_; }
  std::FILE* Stream() const { return File_; }
  // Reads exactly Count bytes; false when the file ends first or fails.
  bool ReadExact(void* Data, size_t Count);
  // Reads up to Count bytes; the number read.
  size_t Read(void* Data, size_t Count);
  bool Seek(int64_t Offset);

 private:
  std::FILE* File_ = nullptr;
  int64_t Size_ = 0;
};
