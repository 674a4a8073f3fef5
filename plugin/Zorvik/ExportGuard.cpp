#include "Zorvik/ExportGuard.h"

#include <atomic>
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
}  // namespace

ExportScope::ExportScope() {
  if (tInside) return;  // re-entry on this thread: refused
  ExportMutex().lock();
  tInside = true;
  entered_ = true;
}

ExportScope::~ExportScope() {
  if (!entered_) return;
  tInside = false;
  ExportMutex().unlock();
}

bool InsideExport() { return tInside; }

bool TryPeek(void (*peek)(void*), void* context) {
  if (tInside) {
    peek(context);
    return true;
  }
  if (!ExportMutex().try_lock()) return false;
  tInside = true;
  try {
    peek(context);
  } catch (...) {
  }
  tInside = false;
  ExportMutex().unlock();
  return true;
}

void ReportExportFailure(const char* exportName, const char* what) noexcept {
  std::fprintf(stderr, "zorvik: %s: %s\n", exportName ? exportName : "?", what ? what : "?");
}

}  // namespace zorvik
