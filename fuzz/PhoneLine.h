// SPDX-License-Identifier: GPL-2.0-or-later
// A phone's bytes handed to the plug-in the way each port mode receives them,
// for the fuzz targets of the exchange, the listings and the downloads.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "FileMan/FileMan.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/test/TestFiles.h"

namespace fuzz {

// Overlapped mode: the bytes reach OnPortData in chunks of ChunkSize bytes
// through the calling thread's message queue, as the port's reader thread
// delivers them. A chunk that comes while no reply is awaited waits for the
// next wait. Once every chunk is in, the phone counts as silent for longer
// than the limit: every wait from then on ends at once.
class OverlappedFeed {
 public:
  OverlappedFeed(std::string_view bytes, size_t chunkSize)
      : target_([this](const platform::Message& m) { Deliver(m); }) {
    FMState.NewFMMode = false;
    FMState.Connected = true;
    if (chunkSize == 0) chunkSize = 1;
    for (size_t at = 0; at < bytes.size(); at += chunkSize) {
      const std::string_view chunk = bytes.substr(at, chunkSize);
      target_.Post({kChunk, 0, 0, std::vector<uint8_t>(chunk.begin(), chunk.end())});
    }
    target_.Post({kEnd, 0, 0, {}});
  }
  ~OverlappedFeed() { finished_ = true; }

 private:
  static constexpr uint32_t kChunk = 1, kEnd = 2;
  void Deliver(const platform::Message& m) {
    if (finished_) return;
    if (FMState.ReplyState == kReplyIdle) {
      target_.Post(m);
      return;
    }
    if (m.msg == kChunk) {
      OnPortData(m.data.data(), static_cast<uint16_t>(m.data.size()));
    } else {
      FMState.LastActivity = platform::MonotonicMs() - int64_t{FMState.ReplyTimeout} * 1000 - 1;
      target_.Post(m);
    }
  }
  bool finished_ = false;
  platform::MessageTarget target_;
};

// Blocking mode: a fresh pseudo-terminal opened with OpenPort as PortHandle,
// holding all the bytes before the exchange begins. When the reader waits
// for more than there is, the far end hangs up, so no wait runs out its time.
class BlockingLine {
 public:
  // Bytes beyond this stay out: the terminal must hold all of them at once.
  static constexpr size_t kMaxBytes = 3000;

  explicit BlockingLine(std::string_view bytes) : reader_(static_cast<pid_t>(syscall(SYS_gettid))) {
    FMState.NewFMMode = true;
    FMState.Connected = true;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0)
      std::abort();
    PortHandle = OpenPort(name, 115200, 0);
    if (PortHandle < 0) std::abort();
    bytes = bytes.substr(0, kMaxBytes);
    if (!testfiles::WriteFully(master_, bytes)) std::abort();
    for (int spin = 0; spin < 100000 && Unread() < static_cast<int>(bytes.size()); ++spin)
      std::this_thread::yield();
    watcher_ = std::thread([this] { Watch(); });
  }
  ~BlockingLine() {
    stop_ = true;
    watcher_.join();
    ClosePort(PortHandle);
    if (master_ >= 0) close(master_);
  }

 private:
  int Unread() const {
    int n = 0;
    return ioctl(PortHandle, TIOCINQ, &n) == 0 ? n : 0;
  }
  // The reader sits in poll: it has taken every byte it could and wants
  // more. Where the kernel does not show a thread's system call, a reader
  // that left the line empty for a while counts as waiting.
  bool ReaderWaits(std::chrono::steady_clock::time_point emptySince) const {
    std::ifstream in("/proc/self/task/" + std::to_string(reader_) + "/syscall");
    long number = -1;
    if (in >> number) return number == SYS_poll || number == SYS_ppoll;
    return std::chrono::steady_clock::now() - emptySince > std::chrono::milliseconds(50);
  }
  void Watch() {
    auto emptySince = std::chrono::steady_clock::now();
    while (!stop_) {
      if (Unread() != 0)
        emptySince = std::chrono::steady_clock::now();
      else if (ReaderWaits(emptySince)) {
        close(master_);
        master_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  pid_t reader_;
  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

// Runs Exchange while the phone's reply is on the line in the chosen port
// mode (overlapped: in chunks of chunkSize bytes) and returns its result.
template <class Exchange>
auto WithReplyOnLine(bool overlapped, size_t chunkSize, std::string_view reply, Exchange&& exchange) {
  if (overlapped) {
    OverlappedFeed feed(reply, chunkSize);
    return exchange();
  }
  BlockingLine line(reply);
  return exchange();
}

// No control character or space at either end, as the plug-in trims what
// the phone sends.
inline bool Trimmed(const std::string& Text) {
  return Text.empty() ||
         (static_cast<unsigned char>(Text.front()) > 32 && static_cast<unsigned char>(Text.back()) > 32);
}

}  // namespace fuzz
