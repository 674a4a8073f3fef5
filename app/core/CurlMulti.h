// SPDX-License-Identifier: GPL-2.0-or-later
// TCurlMulti: libcurl transfers run side by side from the calling thread's
// Qt event loop.  Socket notifiers and one timer drive the multi handle, so
// a thread that waits for its transfers in a local event loop keeps
// dispatching its other events (a window stays painted) and needs no worker
// thread.  Connections are pooled by the multi handle and reused by every
// transfer started on it.
#ifndef TELLURIN_CURL_MULTI_H
#define TELLURIN_CURL_MULTI_H

#include <curl/curl.h>

#include <QTimer>
#include <functional>
#include <memory>
#include <unordered_map>

class QSocketNotifier;

class TCurlMulti {
 public:
  // maxConnections: connections kept open, and open at once to one host.
  explicit TCurlMulti(int maxConnections);
  ~TCurlMulti();
  TCurlMulti(const TCurlMulti&) = delete;
  TCurlMulti& operator=(const TCurlMulti&) = delete;

  using TFinished = std::function<void(CURLcode result)>;
  // Starts the configured easy handle; finished is called once, from the
  // event loop, when the transfer has ended.  The handle stays the
  // caller's.
  void Start(CURL* easy, TFinished finished);
  // Ends a running transfer now, as if it had ended with result.
  void Finish(CURL* easy, CURLcode result);

  // Called after each round of socket work and its finished calls, outside
  // libcurl's callbacks, so it may report to the window.
  std::function<void()> AfterWork;

 private:
  struct TWatch;
  static int OnSocket(CURL* easy, curl_socket_t s, int what, void* self, void* socketData);
  static int OnTimer(CURLM* multi, long timeoutMs, void* self);
  void Act(curl_socket_t s, int events);
  void Watch(curl_socket_t s, int what);

  CURLM* multi_ = nullptr;
  QTimer timer_;
  std::unordered_map<CURL*, TFinished> finished_;
  // One watch per socket number, disabled while libcurl does not use it
  // and kept, so no notifier is ever deleted while it may be signalling.
  std::unordered_map<curl_socket_t, std::unique_ptr<TWatch>> watches_;
};

#endif
