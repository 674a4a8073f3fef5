/*
 * Performs HTTP requests with libcurl while the calling thread waits in a local event loop. A lane
 * pairs one reusable easy handle with the state its callbacks fill: Prepare resets that state and
 * sets the options, Run hands the handle to the multi object, and ErrorOf turns the ended transfer
 * into a THttpError. GetFile streams the body into a QSaveFile on lane 0 and commits it after the
 * checks; QueryRemoteSizes keeps several lanes busy with HEAD requests. Both use the same lanes,
 * so calls on one object must not overlap.
 */
#include "core/Download.h"

#include <QEventLoop>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/CurlMulti.h"

using TClock = std::chrono::steady_clock;

// One easy handle, used for one request after the other, and what its
// running request has seen so far.
struct THttpGetFile::TTransfer {
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  QSaveFile* body = nullptr;  // null for a size query
  QTimer idle;                // the transfer timeout
  TClock::time_point lastActivity;

  bool answered = false;  // a status line came
  long status = 0;
  bool statusOk = false;
  qint64 announced = -1;
  qint64 received = 0;
  // Tells a local disk failure from a broken connection; libcurl ends the transfer with an error
  // in both cases.
  bool writeFailed = false;
  CURLcode result = CURLE_OK;

  TTransfer() { idle.setSingleShot(true); }
  // The handle still points to the header list, so the list is freed after it.
  ~TTransfer() {
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
  // Storing a time is enough: the idle timer runs on and works out the remaining wait when it
  // fires.
  void Touch() { lastActivity = TClock::now(); }
  // Takes the status and length of the answer now in.  A later answer
  // (after a redirect) starts the count anew; nothing was written for the
  // earlier one, whose status was not a success.
  void Answer() {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // Later pieces of one answer must not restart the count: two pieces of 1000 bytes with status
    // 200 give received 1000, then 2000.
    if (answered && code == status) return;
    answered = code != 0;
    status = code;
    statusOk = code >= 200 && code < 300;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    announced = length >= 0 ? qint64(length) : -1;
    received = 0;
  }

  // Header lines only count as activity here; status and length are read through
  // curl_easy_getinfo. Returning less than the full size would abort the transfer.
  static size_t OnHeader(char*, size_t size, size_t count, void* transfer) {
    static_cast<TTransfer*>(transfer)->Touch();
    return size * count;
  }
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer) {
    auto& t = *static_cast<TTransfer*>(transfer);
    const size_t n = size * count;
    t.Touch();
    // Must come before the addition below, since a new answer sets received to 0.
    t.Answer();
    t.received += qint64(n);
    if (t.statusOk && t.body && t.body->write(data, qint64(n)) != qint64(n)) {
      t.writeFailed = true;
      return 0;  // ends the transfer
    }
    return n;
  }
};

namespace {

QString HostPort(const QUrl& url) { return url.host() + QLatin1Char(':') + QString::number(url.port(80)); }

}  // namespace

bool THttpError::EndsEverything() const {
  switch (Failure) {
    case THttpFailure::Unreachable:
    case THttpFailure::Refused:
    case THttpFailure::ProxyUnreachable:
    case THttpFailure::ProxyLogin:
      return true;
    default:
      return false;
  }
}

THttpGetFile::THttpGetFile() : multi_(std::make_unique<TCurlMulti>(kSizeQueryLanes)) {}

// lanes_ is declared after multi_, so default destruction would free the easy handles first; the
// explicit order prevents that.
THttpGetFile::~THttpGetFile() {
  multi_.reset();  // lets go of the handles before they are cleaned up
  lanes_.clear();
}

// Creates lanes on first use and sets the options that stay the same for every request. libcurl
// keeps raw pointers into the TTransfer, and callers keep references, so each one lives on the
// heap and does not move when lanes_ grows.
THttpGetFile::TTransfer& THttpGetFile::Lane(size_t lane) {
  while (lanes_.size() <= lane) {
    auto t = std::make_unique<TTransfer>();
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 50L);
    // Only the proxy is ever given credentials; a server asking for them
    // gets none.
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    TTransfer* raw = t.get();
    QObject::connect(&t->idle, &QTimer::timeout, [this, raw] {
      const auto silent =
          std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - raw->lastActivity);
      // With a timeout of 30000 ms and data last seen 12000 ms ago, the timer is set again for
      // 18000 ms. At 0 or below, the transfer is ended as timed out.
      const qint64 left = TransferTimeoutMs - silent.count();
      if (left > 0)
        raw->idle.start(int(left));
      else
        multi_->Finish(raw->easy, CURLE_OPERATION_TIMEDOUT);
    });
    lanes_.push_back(std::move(t));
  }
  return *lanes_[lane];
}

void THttpGetFile::Prepare(TTransfer& t, const QUrl& url, QSaveFile* body) {
  CURL* e = t.easy;
  t.body = body;
  t.answered = false;
  t.status = 0;
  t.statusOk = false;
  t.announced = -1;
  t.received = 0;
  t.writeFailed = false;
  t.result = CURLE_OK;
  t.error[0] = '\0';

  curl_easy_setopt(e, CURLOPT_URL, url.toEncoded().constData());
  // Options persist on the handle, and lane 0 serves both kinds of request: HTTPGET also switches
  // off a NOBODY left by an earlier size query.
  if (body)
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  else
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  // Redirects never lead from https to http.
  curl_easy_setopt(
      e, CURLOPT_REDIR_PROTOCOLS_STR,
      url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_USERAGENT, Agent.toUtf8().constData());
  // libcurl does not copy this list, unlike the string options, so it has to outlive the transfer
  // and is freed only before the next one.
  curl_slist_free_all(t.headers);
  t.headers = curl_slist_append(nullptr, ("Accept: " + AcceptTypes.toUtf8()).constData());
  // The body is taken as it is sent; its length must match the announced one.
  t.headers = curl_slist_append(t.headers, "Accept-Encoding: identity");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

  switch (UseProxy) {
    case TUseProxy::Preconfig:  // the http_proxy / no_proxy environment
      curl_easy_setopt(e, CURLOPT_PROXY, nullptr);
      break;
    case TUseProxy::Direct:
      curl_easy_setopt(e, CURLOPT_PROXY, "");
      break;
    case TUseProxy::Proxy: {
      const QString host = ProxyHost.contains(QLatin1Char(':')) && !ProxyHost.startsWith(QLatin1Char('['))
                               ? QLatin1Char('[') + ProxyHost + QLatin1Char(']')
                               : ProxyHost;
      const QString proxy = QStringLiteral("http://%1:%2").arg(host).arg(ProxyPort == 0 ? 80 : ProxyPort);
      curl_easy_setopt(e, CURLOPT_PROXY, proxy.toUtf8().constData());
      break;
    }
  }
  // Without a login, null clears the credentials an earlier request may have left on the handle.
  const bool login = UseProxy == TUseProxy::Proxy && !UserName.isEmpty();
  curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, login ? UserName.toUtf8().constData() : nullptr);
  curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, login ? Password.toUtf8().constData() : nullptr);
}

void THttpGetFile::Run(TTransfer& t, std::function<void(TTransfer&)> done) {
  ++requests_;
  // Silence is counted from here, so connecting is covered too, and the time left by the lane's
  // previous request cannot cause an early timeout.
  t.Touch();
  if (TransferTimeoutMs > 0) t.idle.start(TransferTimeoutMs);
  multi_->Start(t.easy, [&t, done = std::move(done)](CURLcode result) {
    t.idle.stop();
    t.result = result;
    // A HEAD or an empty body never reaches OnBody, so status and length are taken here. This
    // precedes done, which may start the next request on the same lane.
    t.Answer();
    done(t);
  });
}

// Judges by libcurl's result first, then by the HTTP status, then sorts out proxy logins. It reads
// the handle and must run before the lane's next Prepare.
THttpError THttpGetFile::ErrorOf(const TTransfer& t, const QUrl& url) const {
  THttpError e;
  e.Host = HostPort(url);
  e.Detail = QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(t.result));
  const bool viaProxy = UseProxy == TUseProxy::Proxy;
  const QString proxy = ProxyHost + QLatin1Char(':') + QString::number(ProxyPort == 0 ? 80 : ProxyPort);
  const int status = int(t.status);
  long osErrno = 0;
  curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osErrno);
  curl_off_t connectTime = 0;
  curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  long connectStatus = 0;
  curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  switch (t.result) {
    case CURLE_OK:
      break;
    case CURLE_COULDNT_RESOLVE_PROXY:
      e.Failure = THttpFailure::ProxyUnreachable;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      e.Failure = THttpFailure::Unreachable;
      break;
    // Through a proxy, the only connection attempted is the one to the proxy, so the failure is
    // the proxy's.
    case CURLE_COULDNT_CONNECT:
      e.Failure = viaProxy                  ? THttpFailure::ProxyUnreachable
                  : osErrno == ECONNREFUSED ? THttpFailure::Refused
                                            : THttpFailure::Unreachable;
      break;
    case CURLE_OPERATION_TIMEDOUT:  // the transfer timeout
      // A connect time of 0 means no connection was made, so the proxy itself is silent; above 0
      // the proxy was reached and the server behind it gave no answer.
      e.Failure = t.answered                     ? THttpFailure::Incomplete
                  : viaProxy && connectTime == 0 ? THttpFailure::ProxyUnreachable
                                                 : THttpFailure::Unreachable;
      break;
    case CURLE_PROXY:  // the proxy refused the tunnel
      e.Failure = connectStatus == 407 || connectStatus == 401 ? THttpFailure::ProxyLogin
                                                               : THttpFailure::ProxyUnreachable;
      break;
    default:
      // A 404 whose error page breaks off is still reported as Status, not as Incomplete.
      e.Failure = status >= 300 ? THttpFailure::Status : THttpFailure::Incomplete;
      break;
  }
  // libcurl returns CURLE_OK for a 404 as well, so the status has to be checked separately.
  if (e.Failure == THttpFailure::None && status != 0 && (status < 200 || status >= 300))
    e.Failure = THttpFailure::Status;
  // A proxy refusing the login answers 407, or (tinyproxy) 401: the server
  // itself is never sent credentials, so a 401 through a proxy that was
  // given a login is the proxy's.
  if (e.Failure == THttpFailure::Status &&
      (status == 407 || (status == 401 && viaProxy && !UserName.isEmpty())))
    e.Failure = THttpFailure::ProxyLogin;
  if (e.Failure == THttpFailure::Status) e.Status = status;
  if (viaProxy && (e.Failure == THttpFailure::ProxyUnreachable || e.Failure == THttpFailure::ProxyLogin))
    e.Host = proxy;
  return e;
}

bool THttpGetFile::GetFile() {
  LastError = {};
  // Fills LastError only when ErrorOf has not done so, which keeps the proxy's address in Host
  // where the proxy is at fault.
  auto fail = [this](THttpFailure failure, const QString& reason) {
    if (LastError.Failure == THttpFailure::None) {
      LastError.Failure = failure;
      LastError.Host = HostPort(URL);
      LastError.Detail = reason;
    }
    if (OnError) OnError(reason);
    return false;
  };
  auto cannotWrite = [&](const QSaveFile& out) {
    return fail(THttpFailure::LocalWrite,
                QStringLiteral("cannot write %1: %2").arg(FileName, out.errorString()));
  };
  // Unless commit is called, the destructor discards the temporary file; the early returns below
  // rely on this.
  QSaveFile out(FileName);
  // Unbuffered, every write reports its own failure: a buffered one would
  // lose the failed flush of the last bytes at commit and put a cut file
  // in place.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return cannotWrite(out);

  TTransfer& t = Lane(0);
  Prepare(t, URL, &out);
  bool headersReported = false;
  // Differs from any real count, so an empty file still gets one OnProgress call, with 0 bytes.
  qint64 reported = -1;
  // Raised between rounds of socket work, never from inside libcurl.
  auto report = [&] {
    if (!t.answered) return;
    if (!headersReported) {
      headersReported = true;
      if (OnHeaders && t.statusOk) OnHeaders(t.announced);
    }
    if (t.statusOk && OnProgress && t.received != reported) {
      reported = t.received;
      OnProgress(t.announced, t.received);
    }
  };
  bool ended = false;
  QEventLoop loop;
  multi_->AfterWork = report;
  Run(t, [&](TTransfer&) {
    ended = true;
    loop.quit();
  });
  // A quit before exec has no effect, so a transfer that has already ended must not enter the
  // loop.
  if (!ended) loop.exec();
  // report refers to locals of this call and must not stay installed after it returns.
  multi_->AfterWork = nullptr;
  report();

  // Tested before ErrorOf, which would class the aborted write as Incomplete.
  if (t.writeFailed) return cannotWrite(out);
  const THttpError error = ErrorOf(t, URL);
  if (error.Failure != THttpFailure::None) {
    LastError = error;
    return fail(error.Failure, error.Failure == THttpFailure::Status
                                   ? QStringLiteral("HTTP status %1").arg(error.Status)
                                   : error.Detail);
  }
  // Without a length nothing proves the body whole, so even a seemingly good answer is refused.
  if (t.announced < 0) return fail(THttpFailure::Incomplete, QStringLiteral("no length announced"));
  if (t.received != t.announced)
    return fail(THttpFailure::Incomplete,
                QStringLiteral("received %1 of %2 bytes").arg(t.received).arg(t.announced));
  if (!out.commit()) return cannotWrite(out);
  if (OnDoneFile) OnDoneFile(FileName, t.received);
  return true;
}

TRemoteSize THttpGetFile::QueryRemoteSize(const QUrl& url) { return QueryRemoteSizes({url}).front(); }

std::vector<TRemoteSize> THttpGetFile::QueryRemoteSizes(const std::vector<QUrl>& urls) {
  std::vector<TRemoteSize> sizes(urls.size());
  if (urls.empty()) return sizes;
  const size_t lanes = std::min<size_t>(urls.size(), kSizeQueryLanes);
  size_t next = 0;
  size_t done = 0;
  QEventLoop loop;
  // Each lane asks its next address when its last answer is in.
  std::function<void(TTransfer&)> ask = [&](TTransfer& t) {
    // With 8 addresses on 6 lanes, the first two lanes to finish take the last two addresses and
    // the other four stop here.
    if (next == urls.size()) return;
    const size_t i = next++;
    Prepare(t, urls[i], nullptr);
    Run(t, [&, i](TTransfer& ended) {
      // Results are read before ask reuses the lane, because Prepare wipes them.
      sizes[i].Error = ErrorOf(ended, urls[i]);
      if (sizes[i].Error.Failure == THttpFailure::None) sizes[i].Size = ended.announced;
      if (++done == urls.size())
        loop.quit();
      else
        ask(ended);
    });
  };
  for (size_t lane = 0; lane < lanes; ++lane) ask(Lane(lane));
  if (done < urls.size()) loop.exec();
  return sizes;
}

// No slash is inserted between the two parts. The path "a b#1.gif" is appended as "a%20b%231.gif".
QUrl UpdateUrl(const QString& serverAddress, const QString& path) {
  return QUrl(serverAddress + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")), QUrl::TolerantMode);
}
