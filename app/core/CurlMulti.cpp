/*
 * Runs libcurl transfers on the Qt event loop without blocking. libcurl reports through OnSocket
 * which sockets to watch and through OnTimer when it wants to be called next; socket notifiers and
 * one timer then lead back into Act, which drives the transfers and hands each finished one to its
 * callback through Finish.
 */
#include "core/CurlMulti.h"

#include <QSocketNotifier>
#include <algorithm>
#include <climits>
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
  (void)global;
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TCurlMulti::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TCurlMulti::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, long(maxConnections));
  // Further transfers to the same host wait inside libcurl: with maxConnections 4, a fifth starts
  // once one of the four is done.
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
  // Adding the handle makes libcurl request a timeout through OnTimer; the transfer begins when
  // that timer calls Act.
  curl_multi_add_handle(multi_, easy);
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
  curl_multi_socket_action(multi_, s, events, &running);
  std::vector<std::pair<CURL*, CURLcode>> ended;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_, &left))
    if (m->msg == CURLMSG_DONE) ended.emplace_back(m->easy_handle, m->data.result);
  // Messages are copied out before this loop, since removing a handle in Finish invalidates its
  // message and a callback may add new transfers.
  for (const auto& [easy, result] : ended) Finish(easy, result);
  if (AfterWork) AfterWork();
}
