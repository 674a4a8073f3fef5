// SPDX-License-Identifier: GPL-2.0-or-later
#include "Zorvik/ExportGuard.h"

#include "Zorvik/Plugin.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace zorvik {
namespace {
std::mutex& ExportMutex() {
  static std::mutex m;
  return m;
}
thread_local bool tInside = false;
bool gStarted = false;  // guarded by the export lock

// The plug-in's start-up work runs at the first call, when every static
// object of the module exists.
void Start() {
  if (gStarted) return;
  gStarted = true;
  try {
    LibraryStart();
  } catch (...) {
  }
}
}  // namespace

ExportScope::ExportScope() {
  if (tInside) return;  // re-entry on this thread: refused
  ExportMutex().lock();
  tInside = true;
  entered_ = true;
  Start();
}

ExportScope::ExportScope(int waitMs) {
  if (tInside) return;
  // A polling wait: it serves only the unload, and unlike a timed lock it is
  // understood by the thread checker.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!ExportMutex().try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  tInside = true;
  entered_ = true;
}

ExportScope::~ExportScope() {
  if (!entered_) return;
  tInside = false;
  ExportMutex().unlock();
}

bool InsideExport() { return tInside; }

void ReportExportFailure(const char* exportName, const char* what) noexcept {
  std::fprintf(stderr, "zorvik: %s: %s\n", exportName ? exportName : "?", what ? what : "?");
}

}  // namespace zorvik
