// SPDX-License-Identifier: GPL-2.0-or-later
#include "Comm32.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "PortTrace.h"
#include "platform/SerialPort.h"

namespace {

constexpr size_t kReadBuffer = 8192;  // the largest chunk handed over at once
constexpr int kCounterCheckMs = 100;  // how often the driver's error counters are read

void Signal(int efd) {
  uint64_t one = 1;
  while (write(efd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Drain(int efd) {
  uint64_t v;
  while (read(efd, &v, sizeof v) < 0 && errno == EINTR) {
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::string FormatLineError(uint32_t errorWord) {
  std::string words;
  auto add = [&words](const char* w) {
    if (!words.empty()) words += " and ";
    words += w;
  };
  if (errorWord == 0) add("NULL Error");
  if (errorWord & CE_FRAME) add("CE_FRAME");
  if (errorWord & CE_OVERRUN) add("CE_OVERRUN");
  if (errorWord & CE_RXPARITY) add("CE_RXPARITY");
  if (errorWord & ~(CE_FRAME | CE_OVERRUN | CE_RXPARITY)) add("EV_ERR Unknown EvtMask");
  if (words.size() > 255) words.resize(255);
  std::string text = "Comm Event: " + words + ", EvtMask = " + std::to_string(errorWord);
  if (text.size() > 255) text.resize(255);
  return text;
}

struct TCommPort::Workers {
  int fd = -1;
  int stopFd = -1;   // one signal stops both threads
  int queueFd = -1;  // a write was queued
  int seamFd = -1;   // an injected line error was queued

  // Held while received bytes go from the device to the receiving thread, so
  // that a flush finds every byte either still in the device or posted.
  std::mutex deliveryMutex;
  platform::MessagePoster window;  // guarded by deliveryMutex

  std::mutex mutex;  // guards queue and injected
  std::deque<std::vector<uint8_t>> queue;
  std::deque<uint32_t> injected;
  std::atomic<bool> readerRunning{false};
  std::atomic<bool> writerRunning{false};
  std::atomic<bool> failed{false};
  std::thread reader;
  std::thread writer;

  ~Workers() {
    CloseFd(stopFd);
    CloseFd(queueFd);
    CloseFd(seamFd);
  }

  // With deliveryMutex held.
  bool Deliver(const uint8_t* data, size_t len) {
    if (len == 0) return false;
    std::vector<uint8_t> copy(data, data + len);
    copy.push_back(0);  // the copy ends in a zero byte, as the chunk owner may expect
    return window.Post(WM_COMM_DATA, static_cast<intptr_t>(len), 0, std::move(copy));
  }
  // A worker is about to end: known to WorkerEnded before the message arrives.
  void PostError() {
    failed = true;
    std::lock_guard<std::mutex> lock(deliveryMutex);
    window.Post(WM_COMM_ERROR, 0, 0);
  }

  bool ReportLineError(uint32_t word) {
    std::string text = FormatLineError(word);
    std::lock_guard<std::mutex> lock(deliveryMutex);
    return Deliver(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  // Error word from the change of the driver's counters since `last`.
  static uint32_t CounterWord(const serial_icounter_struct& now, const serial_icounter_struct& last) {
    uint32_t w = 0;
    if (now.frame != last.frame) w |= CE_FRAME;
    if (now.overrun != last.overrun || now.buf_overrun != last.buf_overrun) w |= CE_OVERRUN;
    if (now.parity != last.parity) w |= CE_RXPARITY;
    if (now.brk != last.brk) w |= CE_BREAK;
    return w;
  }

  void ReaderLoop() {
    RunReader();
    tcflush(fd, TCIFLUSH);
    readerRunning = false;
  }

  // Reads until the device is drained, then hands the bytes over at once:
  // the peer usually waits for our answer, so waiting for a pause in the
  // stream would cost every exchange that pause. False when the line has gone
  // or the bytes could not be handed over.
  bool DrainDevice(std::vector<uint8_t>& buf) {
    std::lock_guard<std::mutex> lock(deliveryMutex);
    size_t have = 0;
    for (;;) {
      ssize_t n = read(fd, buf.data() + have, buf.size() - have);
      if (n > 0) {
        have += static_cast<size_t>(n);
        if (have == buf.size()) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      // 0 bytes or EIO: the line has gone.
      if (have > 0) Deliver(buf.data(), have);
      return false;
    }
    return have == 0 || Deliver(buf.data(), have);
  }

  void RunReader() {
    serial_icounter_struct last{};
    bool counters = ioctl(fd, TIOCGICOUNT, &last) == 0;
    std::vector<uint8_t> buf(kReadBuffer);
    for (;;) {
      pollfd p[3] = {{stopFd, POLLIN, 0}, {seamFd, POLLIN, 0}, {fd, POLLIN, 0}};
      int r = poll(p, 3, counters ? kCounterCheckMs : -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        PostError();
        return;
      }
      if (p[0].revents) return;  // stop beats everything else
      if (p[1].revents) {
        Drain(seamFd);
        std::deque<uint32_t> words;
        {
          std::lock_guard<std::mutex> lock(mutex);
          words.swap(injected);
        }
        for (uint32_t w : words)
          if (!ReportLineError(w)) {
            PostError();
            return;
          }
      }
      if (counters) {
        serial_icounter_struct now{};
        if (ioctl(fd, TIOCGICOUNT, &now) == 0) {
          uint32_t w = CounterWord(now, last);
          last = now;
          if (w != 0 && !ReportLineError(w)) {
            PostError();
            return;
          }
        }
      }
      if (p[2].revents == 0) continue;
      if ((p[2].revents & POLLNVAL) || !DrainDevice(buf)) {
        PostError();
        return;
      }
    }
  }

  bool Stopping() {
    pollfd p{stopFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  // Writes the whole buffer. False when stopping or the device failed.
  bool WriteAll(const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        PostError();
        return false;
      }
      pollfd p[2] = {{stopFd, POLLIN, 0}, {fd, POLLOUT, 0}};
      int r = poll(p, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (p[1].revents & (POLLNVAL | POLLERR))) {
        PostError();
        return false;
      }
      if (p[0].revents) return false;
    }
    return true;
  }

  void WriterLoop() {
    RunWriter();
    tcflush(fd, TCOFLUSH);
    writerRunning = false;
  }

  void RunWriter() {
    for (;;) {
      std::vector<uint8_t> next;
      bool have = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!queue.empty()) {
          next = std::move(queue.front());
          queue.pop_front();
          have = true;
        }
      }
      if (!have) {
        pollfd p[2] = {{stopFd, POLLIN, 0}, {queueFd, POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0) {
          if (errno == EINTR) continue;
          PostError();
          return;
        }
        if (p[0].revents) return;
        Drain(queueFd);
        continue;
      }
      if (Stopping()) return;
      if (!WriteAll(next)) return;
    }
  }
};

TCommPort::TCommPort() : window_(NewWindow()) {}

TCommPort::~TCommPort() { StopComm(); }

std::unique_ptr<TCommPort> NewCommPort() { return std::make_unique<TCommPort>(); }

std::unique_ptr<platform::MessageTarget> TCommPort::NewWindow() {
  return std::make_unique<platform::MessageTarget>([this](const platform::Message& m) { Dispatch(m); });
}

void TCommPort::FlushInput() {
  std::unique_ptr<platform::MessageTarget> fresh = NewWindow();
  if (workers_) {
    std::lock_guard<std::mutex> lock(workers_->deliveryMutex);
    tcflush(workers_->fd, TCIFLUSH);
    workers_->window = fresh->Poster();
  }
  window_ = std::move(fresh);  // the old target drops the chunks queued for it
}

bool TCommPort::WorkerEnded() const {
  return workers_ && (workers_->failed || !workers_->readerRunning || !workers_->writerRunning);
}

void TCommPort::Dispatch(const platform::Message& m) {
  if (m.msg == WM_COMM_DATA) {
    TCommReceive receive = OnReceive;  // the handler may free the port
    if (!porttrace::DataPhase::On())
      porttrace::Received(std::string_view(reinterpret_cast<const char*>(m.data.data()), m.wParam & 0xFFFF));
    if (receive) receive(m.data.data(), static_cast<uint16_t>(m.wParam & 0xFFFF));
  } else if (m.msg == WM_COMM_ERROR) {
    TCommError error = OnError;
    if (error) error(this);
  }
}

bool TCommPort::StartComm() {
  if (Handle >= 0 || workers_) return false;
  std::string path = platform::ResolvePortName(PortName);
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  int fd = platform::OpenSerialDevice(path, Baud, platform::kNoParity);
  if (fd < 0) return false;
  auto w = std::make_unique<Workers>();
  w->fd = fd;
  w->window = window_->Poster();
  w->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  w->queueFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  w->seamFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->stopFd < 0 || w->queueFd < 0 || w->seamFd < 0) {
    platform::CloseSerialDevice(fd);
    return false;
  }
  Handle = fd;
  workers_ = std::move(w);
  Workers* ws = workers_.get();
  try {
    ws->readerRunning = true;
    ws->reader = std::thread([ws] { ws->ReaderLoop(); });
    ws->writerRunning = true;
    ws->writer = std::thread([ws] { ws->WriterLoop(); });
  } catch (const std::system_error&) {
    if (!ws->reader.joinable()) ws->readerRunning = false;
    ws->writerRunning = false;
    StopComm();
    return false;
  }
  return true;
}

void TCommPort::StopComm() {
  if (!workers_) return;
  Workers* ws = workers_.get();
  Signal(ws->stopFd);
  if (ws->reader.joinable()) ws->reader.join();
  if (ws->writer.joinable()) ws->writer.join();
  platform::CloseSerialDevice(ws->fd);
  workers_.reset();
  Handle = -1;
}

bool TCommPort::WriteData(const void* Buffer, uint16_t Len) {
  if (!workers_ || !workers_->writerRunning) return false;
  const uint8_t* b = static_cast<const uint8_t*>(Buffer);
  if (!porttrace::BlockWrite::On()) porttrace::Sent(std::string_view(reinterpret_cast<const char*>(b), Len));
  {
    std::lock_guard<std::mutex> lock(workers_->mutex);
    workers_->queue.emplace_back(b, b + Len);
  }
  Signal(workers_->queueFd);
  return true;
}

bool TCommPort::InjectLineError(uint32_t errorWord) {
  if (!workers_ || !workers_->readerRunning) return false;
  {
    std::lock_guard<std::mutex> lock(workers_->mutex);
    workers_->injected.push_back(errorWord);
  }
  Signal(workers_->seamFd);
  return true;
}
