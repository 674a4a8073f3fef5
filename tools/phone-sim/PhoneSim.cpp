#include "tools/phone-sim/PhoneSim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "Pacer.h"
#include "Protocol.h"

namespace phonesim {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// A pty pair. The simulator keeps its own descriptor of the slave so that the
// master never sees a hang-up when a client closes the line.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;

  static Pty open() {
    Pty pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0) fail("posix_openpt");
    char name[PATH_MAX];
    if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
        ::ptsname_r(pty.master, name, sizeof name) != 0) {
      pty.close();
      fail("ptsname");
    }
    pty.path = name;
    pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (pty.slave < 0 || ::tcgetattr(pty.slave, &raw) != 0) {
      pty.close();
      fail("open pty slave");
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(pty.slave, TCSANOW, &raw);
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return pty;
  }
  void close() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    slave = master = -1;
  }
  // Bytes sent to the client that it has not read yet.
  int unread() const {
    int n = 0;
    return ::ioctl(slave, TIOCINQ, &n) == 0 ? n : 0;
  }
};

void pointLink(const fs::path& link, const std::string& target) {
  static std::atomic<unsigned> serial{0};
  fs::path temp = link;
  temp += ".phonesim." + std::to_string(::getpid()) + "." + std::to_string(serial++);
  fs::remove(temp);
  fs::create_symlink(target, temp);
  fs::rename(temp, link);
}

int millisUntil(Pacer::Clock::time_point when, Pacer::Clock::time_point now) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

constexpr std::size_t kReadChunk = 4096;
// A client that reads nothing more is hung up on after this long.
constexpr auto kDrainLimit = std::chrono::seconds(1);
constexpr auto kSettle = std::chrono::milliseconds(5);

}  // namespace

struct PhoneSim::Impl final : LineSide {
  explicit Impl(Options o)
      : opts(std::move(o)),
        protocol(opts, faults, *this),
        inPace(static_cast<double>(opts.lineBaud) / 10),
        outPace(static_cast<double>(opts.lineBaud) / 10),
        pty(Pty::open()) {
    path = pty.path;
    wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
      pty.close();
      fail("eventfd");
    }
    thread = std::thread([this] { serve(); });
  }

  ~Impl() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
    thread.join();
    ::close(wake);
    pty.close();
  }

  void send(std::string_view bytes) override { out.append(bytes); }
  void hangUp() override {
    hangUpPending = true;
    hangUpAsked = Pacer::Clock::now();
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
    auto now = Pacer::Clock::now();
    protocol.tick(now);
    int timeout = -1;
    const auto wakeAt = [&](Pacer::Clock::time_point when) {
      const int ms = millisUntil(when, now);
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    pollfd fds[2] = {{wake, POLLIN, 0}, {pty.master, 0, 0}};
    if (!hangUpPending) {
      if (inPace.allowance(now) > 0) fds[1].events |= POLLIN;
      else wakeAt(inPace.nextByteAt());
    }
    if (!out.empty()) {
      if (outPace.allowance(now) > 0) fds[1].events |= POLLOUT;
      else wakeAt(outPace.nextByteAt());
    } else if (hangUpPending) {
      // Written bytes reach the client's queue a moment after the write.
      const bool drained = now - lastWrite >= kSettle && pty.unread() == 0;
      if (drained || now - hangUpAsked > kDrainLimit) {
        dropLine();
        return true;
      }
      wakeAt(now + std::chrono::milliseconds(2));
    }
    if (const auto deadline = protocol.deadline()) wakeAt(*deadline);

    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) fail("poll");
    if (fds[0].revents != 0) return false;
    now = Pacer::Clock::now();
    if (fds[1].revents & POLLIN) readLine(now);
    if (fds[1].revents & POLLOUT) writeLine(now);
    return true;
  }

  void readLine(Pacer::Clock::time_point now) {
    char buf[kReadChunk];
    const std::size_t want = std::min(sizeof buf, inPace.allowance(now));
    const ssize_t n = ::read(pty.master, buf, want);
    if (n <= 0) return;
    inPace.spend(static_cast<std::size_t>(n));
    bytesIn += n;
    protocol.feed(std::string_view(buf, static_cast<std::size_t>(n)), now);
  }

  void writeLine(Pacer::Clock::time_point now) {
    const std::size_t want = std::min(out.size(), outPace.allowance(now));
    const ssize_t n = ::write(pty.master, out.data(), want);
    if (n <= 0) return;
    outPace.spend(static_cast<std::size_t>(n));
    bytesOut += n;
    lastWrite = now;
    out.erase(0, static_cast<std::size_t>(n));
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
    out.clear();
    hangUpPending = false;
    protocol.reset();
  }

  Options opts;
  FaultBook faults;
  Protocol protocol;
  Pacer inPace;
  Pacer outPace;
  Pty pty;
  int wake = -1;
  std::string out;  // waiting for the line
  bool hangUpPending = false;
  Pacer::Clock::time_point hangUpAsked;
  Pacer::Clock::time_point lastWrite;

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

int PhoneSim::hangUps() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->hangUpCount;
}

long long PhoneSim::bytesReceived() const { return impl_->bytesIn; }

long long PhoneSim::bytesSent() const { return impl_->bytesOut; }

}  // namespace phonesim
