// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/CurlMulti.h"

#include <QSocketNotifier>
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

struct TCurlMulti::TWatch {
  QSocketNotifier read;
  QSocketNotifier write;
  TWatch(curl_socket_t s, TCurlMulti& owner)
      : read(s, QSocketNotifier::Read), write(s, QSocketNotifier::Write) {
    read.setEnabled(false);
    write.setEnabled(false);
    QObject::connect(&read, &QSocketNotifier::activated, [&owner, s] { owner.Act(s, CURL_CSELECT_IN); });
    QObject::connect(&write, &QSocketNotifier::activated, [&owner, s] { owner.Act(s, CURL_CSELECT_OUT); });
  }
};

TCurlMulti::TCurlMulti(int maxConnections) {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  if (!multi_ || global != CURLE_OK) throw std::runtime_error("libcurl cannot be initialised");
  // Without its callbacks the multi handle would never run a transfer.
  const bool set = curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TCurlMulti::OnSocket) == CURLM_OK &&
                   curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this) == CURLM_OK &&
                   curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TCurlMulti::OnTimer) == CURLM_OK &&
                   curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this) == CURLM_OK;
  if (!set) {
    curl_multi_cleanup(multi_);
    throw std::runtime_error("libcurl refused its callbacks");
  }
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, long(maxConnections));
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, long(maxConnections));
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
}

TCurlMulti::~TCurlMulti() {
  // Transfers still registered are detached without their callbacks being called; the easy handles
  // are not freed here.
  for (const auto& [easy, finished] : finished_) curl_multi_remove_handle(multi_, easy);
  // The pooled connections close here; their watches go after.
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
  curl_multi_cleanup(multi_);
}

void TCurlMulti::Start(CURL* easy, TFinished finished) {
  finished_[easy] = std::move(finished);
  // A handle the multi handle does not take ends at once, from the event
  // loop like any other.
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
    QTimer::singleShot(0, &timer_, [this, easy] { Finish(easy, CURLE_FAILED_INIT); });
}

void TCurlMulti::Finish(CURL* easy, CURLcode result) {
  const auto it = finished_.find(easy);
  if (it == finished_.end()) return;
  // Moved out first: the call may start the next transfer on this handle.
  TFinished finished = std::move(it->second);
  finished_.erase(it);
  curl_multi_remove_handle(multi_, easy);
  finished(result);
}

int TCurlMulti::OnSocket(CURL*, curl_socket_t s, int what, void* self, void*) {
  static_cast<TCurlMulti*>(self)->Watch(s, what);
  return 0;
}

void TCurlMulti::Watch(curl_socket_t s, int what) {
  auto it = watches_.find(s);
  if (it == watches_.end()) {
    if (what == CURL_POLL_REMOVE) return;
    it = watches_.emplace(s, std::make_unique<TWatch>(s, *this)).first;
  }
  // CURL_POLL_REMOVE turns both notifiers off but keeps the watch, because this can run inside a
  // signal of that very notifier. A later socket with the same number reuses it.
  it->second->read.setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
  it->second->write.setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

int TCurlMulti::OnTimer(CURLM*, long timeoutMs, void* self) {
  QTimer& timer = static_cast<TCurlMulti*>(self)->timer_;
  // Never acts from inside libcurl: a zero timeout runs from the event loop.
  if (timeoutMs < 0)
    timer.stop();
  else
    timer.start(int(std::min<long>(timeoutMs, INT_MAX)));
  return 0;
}

void TCurlMulti::Act(curl_socket_t s, int events) {
  int running = 0;
  const CURLMcode acted = curl_multi_socket_action(multi_, s, events, &running);
  std::vector<std::pair<CURL*, CURLcode>> ended;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_, &left))
    if (m->msg == CURLMSG_DONE) ended.emplace_back(m->easy_handle, m->data.result);
  // A socket libcurl has just closed is harmless; any other failure leaves
  // the running transfers without a driver, so they end here.
  if (acted != CURLM_OK && acted != CURLM_BAD_SOCKET)
    for (const auto& [easy, finished] : finished_)
      if (std::none_of(ended.begin(), ended.end(), [easy = easy](const auto& e) { return e.first == easy; }))
        ended.emplace_back(easy, acted == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT);
  for (const auto& [easy, result] : ended) Finish(easy, result);
  if (AfterWork) AfterWork();
}
