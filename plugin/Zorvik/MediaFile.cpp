#include "Zorvik/MediaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

std::string ErrnoText(const char* What, const std::string& FileName, int Code) {
  return std::string(What) + " " + FileName + ": " + std::strerror(Code);
}

// The process's file creation mask, read without changing it (umask() would
// change it for a moment for every thread).
mode_t CurrentUmask() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(Line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace

int OpenRegularFile(const std::string& FileName, std::string& Error, int64_t* Size) {
  int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) {
    Error = ErrnoText("cannot open", FileName, errno);
    return -1;
  }
  struct stat St {};
  if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    close(Fd);
    Error = "not a regular file: " + FileName;
    return -1;
  }
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  if (Size) *Size = St.st_size;
  return Fd;
}

// ---- TSourceFile -------------------------------------------------------------

TSourceFile::~TSourceFile() {
  if (File_) std::fclose(File_);
}

bool TSourceFile::Open(const std::string& FileName, std::string& Error) {
  if (File_) std::fclose(File_);
  File_ = nullptr;
  int Fd = OpenRegularFile(FileName, Error, &Size_);
  if (Fd < 0) return false;
  File_ = fdopen(Fd, "rb");
  if (!File_) {
    Error = ErrnoText("cannot open", FileName, errno);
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

bool TSourceFile::Seek(int64_t Offset) {
  return Offset >= 0 && fseeko(File_, off_t(Offset), SEEK_SET) == 0;
}

// ---- TTargetFile -------------------------------------------------------------

TTargetFile::~TTargetFile() { Discard(); }

void TTargetFile::Discard() {
  if (Fd_ >= 0) close(Fd_);
  Fd_ = -1;
  if (!Temp_.empty()) unlink(Temp_.c_str());
  Temp_.clear();
}

bool TTargetFile::Open(const std::string& FileName, std::string& Error) {
  Discard();
  WriteErrno_ = 0;
  Target_ = FileName;
  std::string Folder, Base = FileName;
  if (auto Slash = FileName.rfind('/'); Slash != std::string::npos) {
    Folder = FileName.substr(0, Slash + 1);
    Base = FileName.substr(Slash + 1);
  }
  if (Base.empty()) {
    Error = "no file name in " + FileName;
    return false;
  }
  // The temporary name must fit the folder's name length limit as well.
  if (Base.size() > 200) Base.resize(200);
  std::string Pattern = Folder + "." + Base + ".XXXXXX";
  std::vector<char> Buffer(Pattern.begin(), Pattern.end());
  Buffer.push_back('\0');
  Fd_ = mkostemp(Buffer.data(), O_CLOEXEC);
  if (Fd_ < 0) {
    Error = ErrnoText("cannot create a file beside", FileName, errno);
    return false;
  }
  Temp_ = Buffer.data();
  // mkostemp makes the file private; give it the mode a plain creation gives.
  fchmod(Fd_, 0666 & ~CurrentUmask());
  return true;
}

bool TTargetFile::Write(const void* Data, size_t Count) {
  if (Fd_ < 0) return false;
  if (WriteErrno_ != 0) return false;
  auto* Bytes = static_cast<const char*>(Data);
  while (Count > 0) {
    ssize_t N = write(Fd_, Bytes, Count);
    if (N < 0) {
      if (errno == EINTR) continue;
      WriteErrno_ = errno;
      return false;
    }
    Bytes += N;
    Count -= size_t(N);
  }
  return true;
}

bool TTargetFile::Commit(std::string& Error) {
  if (Fd_ < 0) {
    Error = "no file open for " + Target_;
    return false;
  }
  if (WriteErrno_ == 0 && fsync(Fd_) != 0) WriteErrno_ = errno;
  if (close(Fd_) != 0 && WriteErrno_ == 0) WriteErrno_ = errno;
  Fd_ = -1;
  if (WriteErrno_ != 0) {
    Error = ErrnoText("cannot write", Target_, WriteErrno_);
    Discard();
    return false;
  }
  if (rename(Temp_.c_str(), Target_.c_str()) != 0) {
    Error = ErrnoText("cannot replace", Target_, errno);
    Discard();
    return false;
  }
  Temp_.clear();
  return true;
}
