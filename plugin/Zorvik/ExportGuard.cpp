#include "Zorvik/ExportGuard.h"

#include "Zorvik/Plugin.h"

#include <cstdio>
#include <mutex>

namespace zorvik {
namespace {
std::timed_mutex& ExportMutex() {
  static std::timed_mutex m;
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
  if (!ExportMutex().try_lock_for(std::chrono::milliseconds(waitMs))) return;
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
