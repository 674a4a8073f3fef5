// SPDX-License-Identifier: GPL-2.0-or-later
// A virtual X server (Xvfb) with a window manager (openbox) for the tests
// that click through the window system, and xdotool to send the input.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testx {

inline pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

inline void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Runs a program to its end; true when it exited with 0.
inline bool Run(const std::vector<std::string>& args) {
  pid_t pid = Spawn(args);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class XSession {
 public:
  XSession() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
      if (!Run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}))
        ADD_FAILURE() << tool << " is missing: install it with .ci/deps";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp"});
    close(pipeFds[1]);
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    manager_ = Spawn({"openbox", "--sm-disable"});
    // The manager is up once it keeps the desktop's number on the root window.
    for (int i = 0; i < 200 && !Run({"sh", "-c", "xdotool get_desktop >/dev/null 2>&1"}); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~XSession() {
    Stop(manager_);
    Stop(server_);
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

 private:
  pid_t server_ = -1;
  pid_t manager_ = -1;
};

// A session bus of its own with the accessibility bus on it, as a desktop
// has, and a screen reader's mark (ScreenReaderEnabled) set: Qt then
// reports to accessibility clients.  Made before the application object.
class ScreenReaderBus {
 public:
  ScreenReaderBus() {
    for (const char* tool : {"dbus-daemon", "dbus-send", kLauncher})
      if (!Run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}))
        ADD_FAILURE() << tool << " is missing: install it with .ci/deps";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    session_ =
        Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(pipeFds[1])});
    close(pipeFds[1]);
    std::string address;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') address += c;
    close(pipeFds[0]);
    if (address.empty()) {
      ADD_FAILURE() << "dbus-daemon did not start";
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    launcher_ = Spawn({kLauncher});
    // The accessibility bus is up once its launcher answers on the session bus.
    const std::vector<std::string> setMark = {"dbus-send",
                                              "--session",
                                              "--dest=org.a11y.Bus",
                                              "--print-reply",
                                              "/org/a11y/bus",
                                              "org.freedesktop.DBus.Properties.Set",
                                              "string:org.a11y.Status",
                                              "string:ScreenReaderEnabled",
                                              "variant:boolean:true"};
    bool marked = false;
    for (int i = 0; i < 200 && !(marked = Run({"sh", "-c", Quoted(setMark) + " >/dev/null 2>&1"})); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!marked) ADD_FAILURE() << "the accessibility bus did not come up";
  }
  ~ScreenReaderBus() {
    Stop(launcher_);
    Stop(session_);
  }
  ScreenReaderBus(const ScreenReaderBus&) = delete;
  ScreenReaderBus& operator=(const ScreenReaderBus&) = delete;

 private:
  static constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
  static std::string Quoted(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += "'" + a + "' ";
    return line;
  }
  pid_t session_ = -1;
  pid_t launcher_ = -1;
};

}  // namespace testx
