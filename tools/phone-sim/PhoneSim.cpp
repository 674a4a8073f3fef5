// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/PhoneSim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "tools/phone-sim/LineDirection.h"
#include "tools/phone-sim/Protocol.h"
#include "tools/phone-sim/Pty.h"
#include "tools/phone-sim/WakeTimer.h"

namespace phonesim {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void pointLink(const fs::path& link, const std::string& target) {
  static std::atomic<unsigned> serial{0};
  fs::path temp = link;
  temp += ".phonesim." + std::to_string(::getpid()) + "." + std::to_string(serial++);
  fs::remove(temp);
  fs::create_symlink(target, temp);
  fs::rename(temp, link);
}

// A client that reads nothing more is hung up on after this long.
constexpr auto kDrainLimit = std::chrono::seconds(1);
// How often a quiet line looks for the exclusive mode of a client that died.
// Only a quiet one: reading the kernel's lock table can take milliseconds,
// which would stall a transfer, and a client that died sends nothing more.
constexpr auto kOrphanCheck = std::chrono::milliseconds(50);
constexpr auto kSettle = std::chrono::milliseconds(5);

}  // namespace

struct PhoneSim::Impl final : LineSide {
  explicit Impl(Options o)
      : opts(std::move(o)),
        protocol(opts, faults, *this),
        toPhone(opts.lineBaud, std::chrono::milliseconds(opts.latencyMs)),
        toClient(opts.lineBaud, std::chrono::milliseconds(opts.latencyMs)),
        pty(Pty::open()) {
    path = pty.path;
    wake = ::eventfd(0, EFD_CLOEXEC);
    poke = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || poke < 0) {
      pty.close();
      fail("eventfd");
    }
    thread = std::thread([this] { serve(); });
  }

  // The links go with the phone: left, they would lead a later program to
  // a terminal that is gone or another's.
  ~Impl() override {
    signal(wake);
    thread.join();
    ::close(wake);
    ::close(poke);
    pty.close();
    std::error_code ec;
    for (const auto& link : links) fs::remove(link, ec);
  }

  static void signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
  }

  // Runs on the serving thread at the start of each pass: what the owner asked for.
  void takeRequests(LineDirection::Clock::time_point now) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(poke, &count, sizeof count);
    const long long away = unplugFor.exchange(-1);
    if (away >= 0 && !unplugged) pullCable(now + std::chrono::milliseconds(away));
    if (unplugged && now >= backAt) plugIn();
    const bool want = foreignWanted;
    if (!unplugged && want != foreignHeld) {
      ::ioctl(pty.slave, want ? TIOCEXCL : TIOCNXCL);
      foreignHeld = want;
    }
    ++requestsTaken;
  }

  void pullCable(LineDirection::Clock::time_point back) {
    pty.close();
    {
      std::lock_guard lock(mutex);
      std::error_code ec;
      for (const auto& link : links) fs::remove(link, ec);
    }
    forgetLine();
    unplugged = true;
    foreignHeld = false;
    backAt = back;
  }

  // The phone comes back under a device name other than the one it left, as
  // when another device took the freed name meanwhile.
  void plugIn() {
    pty = Pty::open();
    if (pty.path == path) {
      Pty sameName = pty;
      pty = Pty::open();
      sameName.close();
    }
    std::lock_guard lock(mutex);
    path = pty.path;
    for (const auto& link : links) pointLink(link, path);
    unplugged = false;
  }

  // A pass while the cable is out: only the owner's requests and the stop.
  bool waitUnplugged(LineDirection::Clock::time_point now) {
    WakeTimer timer(now);
    timer.at(backAt);
    pollfd fds[2] = {{wake, POLLIN, 0}, {poke, POLLIN, 0}};
    if (::ppoll(fds, 2, timer.timeout(), nullptr) < 0 && errno != EINTR) fail("poll");
    return fds[0].revents == 0;
  }

  void send(std::string_view bytes) override { out.append(bytes); }
  void hangUp() override {
    hangUpPending = true;
    hangUpAsked = LineDirection::Clock::now();
  }
  void unplug() override {
    hangUp();
    unplugPending = true;
  }
  void received(std::string_view line) override {
    {
      std::lock_guard lock(mutex);
      log.emplace_back(line);
    }
    if (opts.onLine) opts.onLine(line);
  }

  void serve() {
    try {
      while (step()) {
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "phone-sim: %s\n", e.what());
    }
  }

  // One pass of the serving loop; false when asked to stop.
  bool step() {
    auto now = LineDirection::Clock::now();
    takeRequests(now);
    if (unplugged) return waitUnplugged(now);
    protocol.tick(now);
    if (const std::string in = toPhone.arrived(now); !in.empty()) protocol.feed(in, now);
    delivered += toClient.arrived(now);
    WakeTimer timer(now);
    const auto wakeAt = [&](LineDirection::Clock::time_point when) { timer.at(when); };
    pollfd fds[3] = {{wake, POLLIN, 0}, {pty.master, 0, 0}, {poke, POLLIN, 0}};
    if (!hangUpPending) {
      // With nothing waiting the first byte to come is read at once.
      const std::size_t waiting = pty.waiting();
      if (waiting == 0 || now >= toPhone.nextMoveAt(waiting, now))
        fds[1].events |= POLLIN;
      else
        wakeAt(toPhone.nextMoveAt(waiting, now));
    }
    if (!out.empty()) {
      if (now >= toClient.nextMoveAt(out.size(), now)) putOnLine(now);
      if (!out.empty()) wakeAt(toClient.nextMoveAt(out.size(), now));
    }
    if (const auto at = toPhone.nextArrival()) wakeAt(*at);
    if (const auto at = toClient.nextArrival()) wakeAt(*at);
    if (!delivered.empty())
      fds[1].events |= POLLOUT;
    else if (out.empty() && toClient.empty() && hangUpPending) {
      // Written bytes reach the client's queue a moment after the write.
      const bool drained = now - lastWrite >= kSettle && pty.unread() == 0;
      if (drained || now - hangUpAsked > kDrainLimit) {
        if (std::exchange(unplugPending, false))
          pullCable(now + std::chrono::milliseconds(opts.unplugMs));
        else
          dropLine();
        return true;
      }
      wakeAt(now + std::chrono::milliseconds(2));
    }
    if (const auto deadline = protocol.deadline()) wakeAt(*deadline);
    const auto quietAt = lastMove + kOrphanCheck;
    if (now >= nextOrphanCheck && now >= quietAt && !foreignHeld) {
      pty.endOrphanedExclusiveMode();
      nextOrphanCheck = now + kOrphanCheck;
    }
    wakeAt(std::max(nextOrphanCheck, quietAt));

    if (::ppoll(fds, 3, timer.timeout(), nullptr) < 0 && errno != EINTR) fail("poll");
    if (fds[0].revents != 0) return false;
    now = LineDirection::Clock::now();
    if (fds[1].revents & POLLIN) {
      const std::size_t n = toPhone.readFrom(pty.master, now);
      bytesIn += static_cast<long long>(n);
      if (n > 0) lastMove = now;
    }
    if (fds[1].revents & POLLOUT) writeLine(now);
    return true;
  }

  // The reply's bytes whose time has come go on the line.
  void putOnLine(LineDirection::Clock::time_point now) {
    const std::size_t n = std::min(out.size(), toClient.room(now));
    toClient.send(std::string_view(out).substr(0, n), n == out.size());
    out.erase(0, n);
    delivered += toClient.arrived(now);
  }

  void writeLine(LineDirection::Clock::time_point now) {
    const ssize_t n = ::write(pty.master, delivered.data(), delivered.size());
    if (n <= 0) return;
    bytesOut += n;
    lastWrite = lastMove = now;
    delivered.erase(0, static_cast<std::size_t>(n));
  }

  // The new line is up and every link points at it before the old one drops,
  // so a client that sees the hang-up can reconnect at once.
  void dropLine() {
    Pty fresh = Pty::open();
    {
      std::lock_guard lock(mutex);
      path = fresh.path;
      for (const auto& link : links) pointLink(link, path);
      ++hangUpCount;
    }
    pty.close();
    pty = fresh;
    foreignHeld = false;
    forgetLine();
  }

  // What was on its way and the phone's state go with the line.
  void forgetLine() {
    out.clear();
    toPhone.clear();
    toClient.clear();
    delivered.clear();
    hangUpPending = false;
    protocol.reset();
  }

  // Asks the serving thread and waits until it has taken the request.
  void request() {
    const long long before = requestsTaken;
    signal(poke);
    for (int i = 0; i < 2000 && requestsTaken == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  Options opts;
  FaultBook faults;
  Protocol protocol;
  LineDirection toPhone;
  LineDirection toClient;
  Pty pty;
  int wake = -1;
  int poke = -1;  // the owner has a request
  bool unplugged = false;
  LineDirection::Clock::time_point backAt;
  bool foreignHeld = false;
  std::atomic<long long> unplugFor{-1};
  std::atomic<bool> foreignWanted{false};
  std::atomic<long long> requestsTaken{0};
  std::string out;        // waiting for the line
  std::string delivered;  // off the line, waiting for the client's terminal
  bool hangUpPending = false;
  bool unplugPending = false;  // the line drops as the cable is pulled
  LineDirection::Clock::time_point hangUpAsked;
  LineDirection::Clock::time_point lastWrite;
  LineDirection::Clock::time_point lastMove;  // a byte last left or reached the client's terminal
  LineDirection::Clock::time_point nextOrphanCheck;

  mutable std::mutex mutex;  // guards the members below
  std::string path;
  std::vector<fs::path> links;
  std::vector<std::string> log;
  int hangUpCount = 0;
  std::atomic<long long> bytesIn{0};
  std::atomic<long long> bytesOut{0};

  std::thread thread;  // last: starts once everything else is in place
};

PhoneSim::PhoneSim(Options opts) : impl_(std::make_unique<Impl>(std::move(opts))) {}

PhoneSim::~PhoneSim() = default;

std::string PhoneSim::slavePath() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->path;
}

void PhoneSim::linkAs(const fs::path& link) {
  std::lock_guard lock(impl_->mutex);
  pointLink(link, impl_->path);
  impl_->links.push_back(link);
}

void PhoneSim::addFault(Fault f) { impl_->faults.add(std::move(f)); }

void PhoneSim::clearFaults() { impl_->faults.clear(); }

std::vector<std::string> PhoneSim::commandLog() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::string PhoneSim::logText() const {
  std::string text;
  for (const auto& line : commandLog()) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void PhoneSim::clearLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

void PhoneSim::unplug(std::chrono::milliseconds away) {
  impl_->unplugFor = away.count();
  impl_->request();
}

bool PhoneSim::pluggedIn() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->links.empty() ? fs::exists(impl_->links.front()) : fs::exists(impl_->path);
}

void PhoneSim::holdForeignExclusive() {
  impl_->foreignWanted = true;
  impl_->request();
}

void PhoneSim::releaseForeignExclusive() {
  impl_->foreignWanted = false;
  impl_->request();
}

int PhoneSim::hangUps() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->hangUpCount;
}

long long PhoneSim::bytesReceived() const { return impl_->bytesIn; }

long long PhoneSim::bytesSent() const { return impl_->bytesOut; }

}  // namespace phonesim
