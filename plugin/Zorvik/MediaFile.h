// Local file access of the media conversions: a source read with known size,
// and a target that is written under a temporary name and renamed into place
// only when complete, so no half-written target is ever left behind.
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

// A target file written in full or not at all.
class TTargetFile {
 public:
  TTargetFile() = default;
  ~TTargetFile();  // removes the temporary file unless Commit succeeded
  TTargetFile(const TTargetFile&) = delete;
  TTargetFile& operator=(const TTargetFile&) = delete;

  // Creates the temporary file beside FileName; on failure Error tells why.
  bool Open(const std::string& FileName, std::string& Error);
  // Writes all Count bytes; false on failure (remembered until Commit).
  bool Write(const void* Data, size_t Count);
  // Flushes the temporary file and renames it to the target name. After a
  // failed write, or when the rename fails, the temporary file is removed, the
  // target is left as it was and Error tells why.
  bool Commit(std::string& Error);

 private:
  void Discard();

  std::string Target_;
  std::string Temp_;
  int Fd_ = -1;
  int WriteErrno_ = 0;
};
