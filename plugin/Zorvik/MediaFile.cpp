// SPDX-License-Identifier: GPL-2.0-or-later
#include "Zorvik/MediaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string ErrnoText(const char* What, const std::string& FileName, int Code) {
  return std::string(What) + " " + FileName + ": " + std::strerror(Code);
}

}  // namespace

int OpenRegularFile(const std::string& FileName, std::string& Error, int64_t* Size) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block before the type check below
  // could refuse it.
  int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) {
    Error = ErrnoText("cannot open", FileName, errno);
    return -1;
  }
  struct stat St {};
  // Asks the open descriptor, not the name, so the type and size belong to the very file that will
  // be read.
  if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    close(Fd);
    Error = "not a regular file: " + FileName;
    return -1;
  }
  // The flag was needed only for opening; later reads get the normal blocking mode.
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  if (Size) *Size = St.st_size;
  return Fd;
}

// ---- TSourceFile -------------------------------------------------------------

TSourceFile::~TSourceFile() {
  if (File_) std::fclose(File_);
}

bool TSourceFile::Open(const std::string& FileName, std::string& Error) {
  // An object may be opened again; the previous stream is released first.
  if (File_) std::fclose(File_);
  File_ = nullptr;
  int Fd = OpenRegularFile(FileName, Error, &Size_);
  if (Fd < 0) return false;
  File_ = fdopen(Fd, "rb");
  if (!File_) {
    Error = ErrnoText("cannot open", FileName, errno);
    // A failed fdopen does not take over the descriptor. The message is built first because close
    // may change errno.
    close(Fd);
    return false;
  }
  return true;
}

bool TSourceFile::ReadExact(void* Data, size_t Count) {
  return Count == 0 || std::fread(Data, 1, Count, File_) == Count;
}

size_t TSourceFile::Read(void* Data, size_t Count) {
  return Count == 0 ? 0 : std::fread(Data, 1, Count, File_);
}

bool TSourceFile::Seek(int64_t Offset) { return Offset >= 0 && fseeko(File_, off_t(Offset), SEEK_SET) == 0; }
