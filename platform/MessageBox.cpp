// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {
// Routes a box request to a replaceable handler, or to a standard-error fallback with a preset
// answer; the mutex guards the handler slot that callers and installers share.
std::mutex g_mutex;
MessageBoxHandler g_handler;
}  // namespace

int DefaultAnswer(unsigned flags) {
  bool second = (flags & MB_DEFBUTTON2) != 0;
  // Icon bits must be masked off first: flags 0x124 give type 0x4, and bit 0x100 then picks IDNO.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return second ? IDCANCEL : IDOK;
    case MB_YESNO:
      return second ? IDNO : IDYES;
    default:
      return IDOK;
  }
}

int HeadlessMessageBox(const std::string& caption, const std::string& text, unsigned flags) {
  std::string line = caption + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return DefaultAnswer(flags);
}

int ShowMessageBox(const std::string& caption, const std::string& text, unsigned flags) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  // Called outside the lock, so a handler may itself show a box or install another handler.
  if (handler) return handler(caption, text, flags);
  return HeadlessMessageBox(caption, text, flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MessageBoxHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace platform
