// SPDX-License-Identifier: GPL-2.0-or-later
// One process-wide lock around every export, and the catch-all that keeps C++
// exceptions from crossing the C boundary.
//
//   int32_t FsSomething(...) {
//     return zorvik::RunExport("FsSomething", errorResult, [&] { ...; return result; });
//   }
//
// - A call from another thread waits until the running export has returned
//   (calls are serialised).
// - A call that re-enters on the thread that is already inside an export (from
//   a host callback, or from the host's own event handling while the plug-in
//   pumps messages) is refused at once: the body does not run, so it never
//   touches the port or state that the running call may free; the export
//   returns errorResult.
// - Any exception thrown by the body is caught, reported as one line on stderr,
//   the protocol state is made ready for the next call (RecoverAfterFailure) and
//   errorResult is returned.
// - The optional onError runs (after the lock is released) whenever errorResult is
//   returned for a refusal or an exception, to fill the caller's buffers with
//   the export's failure form (a zeroed find record, an error reply, ...).
#pragma once

#include <exception>
#include <utility>

namespace zorvik {

// Holds the export lock for the lifetime of the object, unless the calling
// thread is already inside an export (then entered() is false).
class ExportScope {
 public:
  // Waits for the lock; the first scope of the process runs LibraryStart.
  ExportScope();
  // Waits at most waitMs for the lock; entered() is false when it did not get
  // it. Runs no start-up work (for the unload).
  explicit ExportScope(int waitMs);
  ~ExportScope();
  ExportScope(const ExportScope&) = delete;
  ExportScope& operator=(const ExportScope&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

// True on the thread that is running an export right now.
bool InsideExport();

// One line on stderr: "zorvik: <export>: <what>".
void ReportExportFailure(const char* exportName, const char* what) noexcept;

// After an exception inside an export: clears the exchange state (Busy, the
// reply collector) so that the next call starts clean. Runs with the lock held.
void RecoverAfterFailure() noexcept;

namespace detail {
inline void NoAction() {}
template <class Body>
bool RunBody(const char* name, Body& body) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    ReportExportFailure(name, e.what());
  } catch (...) {
    ReportExportFailure(name, "unknown exception");
  }
  RecoverAfterFailure();
  return false;
}
template <class OnError>
void RunOnError(OnError& onError) noexcept {
  try {
    onError();
  } catch (...) {
  }
}
}  // namespace detail

template <class R, class Body, class OnError>
// NOLINTNEXTLINE(bugprone-exception-escape): a false alarm, RunBody catches what body throws
R RunExport(const char* name, R errorResult, Body&& body, OnError&& onError) noexcept {
  bool ok = false;
  R result = errorResult;
  {
    ExportScope scope;
    if (scope.entered()) {
      auto run = [&] { result = body(); };
      ok = detail::RunBody(name, run);
    }
  }
  if (!ok) {
    detail::RunOnError(onError);
    return errorResult;
  }
  return result;
}

template <class R, class Body>
R RunExport(const char* name, R errorResult, Body&& body) noexcept {
  return RunExport(name, errorResult, std::forward<Body>(body), detail::NoAction);
}

// For exports without a result.
template <class Body, class OnError>
void RunExportVoid(const char* name, Body&& body, OnError&& onError) noexcept {
  bool ok = false;
  {
    ExportScope scope;
    if (scope.entered()) ok = detail::RunBody(name, body);
  }
  if (!ok) detail::RunOnError(onError);
}

template <class Body>
void RunExportVoid(const char* name, Body&& body) noexcept {
  RunExportVoid(name, std::forward<Body>(body), detail::NoAction);
}

// For exports that touch no plug-in state (FsVersion, FsGetDefRootName): no
// lock, only the catch-all.
template <class Body>
void RunStateless(const char* name, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    ReportExportFailure(name, e.what());
  } catch (...) {
    ReportExportFailure(name, "unknown exception");
  }
}

}  // namespace zorvik
