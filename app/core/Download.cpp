// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Download.h"

#include <sys/statvfs.h>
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
  bool writeFailed = false;
  CURLcode result = CURLE_OK;
  QUrl url;               // of the request now running
  qint64 limit = -1;      // the longest body taken; -1: any
  bool noLength = false;  // stopped: a body without an announced length
  bool tooLarge = false;  // stopped: the body is (or is announced) longer than limit
  bool diskFull = false;  // stopped or failed: no room for the body
  bool spaceChecked = false;
  int redirects = 0;        // followed for this request
  QString refusedRedirect;  // the target of a redirect to another server
  bool tooManyRedirects = false;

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

  static size_t OnHeader(char*, size_t size, size_t count, void* transfer) {
    static_cast<TTransfer*>(transfer)->Touch();
    return size * count;
  }
  // False when the body is not to be taken: without a length it could
  // never be complete, and beyond the limit it is not wanted.
  bool Acceptable(qint64 more) {
    if (announced < 0) {
      noLength = true;
      return false;
    }
    tooLarge = limit >= 0 && (announced > limit || received + more > limit);
    if (!tooLarge && !spaceChecked) {
      spaceChecked = true;
      struct statvfs fs;
      diskFull =
          ::fstatvfs(body->handle(), &fs) == 0 && qint64(fs.f_bavail) * qint64(fs.f_frsize) < announced;
    }
    return !tooLarge && !diskFull;
  }
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer) {
    auto& t = *static_cast<TTransfer*>(transfer);
    const size_t n = size * count;
    t.Touch();
    t.Answer();
    if (t.statusOk && t.body && !t.Acceptable(qint64(n))) return 0;  // ends the transfer
    t.received += qint64(n);
    if (t.statusOk && t.body && t.body->write(data, qint64(n)) != qint64(n)) {
      t.writeFailed = true;
      t.diskFull = errno == ENOSPC || errno == EDQUOT;
      return 0;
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

THttpGetFile::TTransfer& THttpGetFile::Lane(size_t lane) {
  while (lanes_.size() <= lane) {
    auto t = std::make_unique<TTransfer>();
    TTransfer* raw = t.get();
    QObject::connect(&t->idle, &QTimer::timeout, [this, raw] {
      const auto silent =
          std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - raw->lastActivity);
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

CURLcode THttpGetFile::Prepare(TTransfer& t, const QUrl& url, QSaveFile* body) {
  CURL* e = t.easy;
  t.body = body;
  t.url = url;
  t.limit = body ? MaxSize : -1;
  t.answered = false;
  t.status = 0;
  t.statusOk = false;
  t.announced = -1;
  t.received = 0;
  t.writeFailed = false;
  t.noLength = false;
  t.tooLarge = false;
  t.diskFull = false;
  t.spaceChecked = false;
  t.redirects = 0;
  t.refusedRedirect.clear();
  t.tooManyRedirects = false;
  t.result = CURLE_OK;
  t.error[0] = '\0';

  CURLcode refused = CURLE_OK;
  // A request runs only with every option taken: one left at libcurl's
  // default could send it elsewhere, or take a body past its limit.
  auto set = [&](CURLoption option, auto value) {
    const CURLcode code = curl_easy_setopt(e, option, value);
    if (code != CURLE_OK && refused == CURLE_OK) refused = code;
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, t.error);
  set(CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
  set(CURLOPT_WRITEDATA, &t);
  // Redirects are followed here, one by one, so each target is checked.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  // Only the proxy is ever given credentials; a server asking for them
  // gets none.
  set(CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
  set(CURLOPT_URL, url.toEncoded().constData());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  if (body)
    set(CURLOPT_HTTPGET, 1L);
  else
    set(CURLOPT_NOBODY, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeoutMs));
  set(CURLOPT_LOW_SPEED_LIMIT, LowSpeedBytes);
  set(CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds);
  set(CURLOPT_USERAGENT, Agent.toUtf8().constData());
  curl_slist_free_all(t.headers);
  t.headers = curl_slist_append(nullptr, ("Accept: " + AcceptTypes.toUtf8()).constData());
  // The body is taken as it is sent; its length must match the announced one.
  t.headers = curl_slist_append(t.headers, "Accept-Encoding: identity");
  set(CURLOPT_HTTPHEADER, t.headers);

  switch (UseProxy) {
    case TUseProxy::Preconfig:  // the http_proxy / no_proxy environment
      set(CURLOPT_PROXY, static_cast<const char*>(nullptr));
      break;
    case TUseProxy::Direct:
      set(CURLOPT_PROXY, "");
      break;
    case TUseProxy::Proxy: {
      const QString host = ProxyHost.contains(QLatin1Char(':')) && !ProxyHost.startsWith(QLatin1Char('['))
                               ? QLatin1Char('[') + ProxyHost + QLatin1Char(']')
                               : ProxyHost;
      const QString proxy = QStringLiteral("http://%1:%2").arg(host).arg(ProxyPort == 0 ? 80 : ProxyPort);
      set(CURLOPT_PROXY, proxy.toUtf8().constData());
      break;
    }
  }
  const bool login = UseProxy == TUseProxy::Proxy && !UserName.isEmpty();
  set(CURLOPT_PROXYUSERNAME, login ? UserName.toUtf8().constData() : nullptr);
  set(CURLOPT_PROXYPASSWORD, login ? Password.toUtf8().constData() : nullptr);
  return refused;
}

namespace {

int DefaultPort(const QUrl& url) {
  return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// A redirect stays with the server: the same host and port, and http may
// become https but never the other way.
bool SameServer(const QUrl& from, const QUrl& to) {
  const QString fromScheme = from.scheme().toLower();
  const QString toScheme = to.scheme().toLower();
  if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https")) return false;
  if (fromScheme == QLatin1String("https") && toScheme != QLatin1String("https")) return false;
  if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0) return false;
  const int toPort = to.port(DefaultPort(to));
  if (fromScheme == toScheme) return from.port(DefaultPort(from)) == toPort;
  return toPort == 443;  // http to https on its own port
}

}  // namespace

bool THttpGetFile::FollowRedirect(TTransfer& t) {
  if (t.result != CURLE_OK || t.status < 300 || t.status >= 400) return false;
  char* location = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) return false;
  const QUrl target = QUrl::fromEncoded(QByteArray(location));
  if (!SameServer(t.url, target)) {
    t.refusedRedirect = target.toString();
    return false;
  }
  if (t.redirects >= kMaxRedirects) {
    t.tooManyRedirects = true;
    return false;
  }
  const int followed = t.redirects + 1;
  const CURLcode code = Prepare(t, target, t.body);
  t.redirects = followed;
  if (code == CURLE_OK) return true;
  t.result = code;
  return false;
}

void THttpGetFile::Run(TTransfer& t, std::function<void(TTransfer&)> done) {
  ++requests_;
  t.Touch();
  if (TransferTimeoutMs > 0) t.idle.start(TransferTimeoutMs);
  multi_->Start(t.easy, [this, &t, done = std::move(done)](CURLcode result) mutable {
    t.idle.stop();
    t.result = result;
    t.Answer();
    if (FollowRedirect(t)) {
      Run(t, std::move(done));
      return;
    }
    done(t);
  });
}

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
  if (t.noLength || t.tooLarge || t.tooManyRedirects || !t.refusedRedirect.isEmpty()) {
    e.Failure = t.noLength   ? THttpFailure::NoLength
                : t.tooLarge ? THttpFailure::TooLarge
                             : THttpFailure::Redirect;
    e.Limit = t.tooLarge ? t.limit : kMaxRedirects;
    e.Target = t.refusedRedirect;
    return e;
  }
  switch (t.result) {
    case CURLE_OK:
      break;
    case CURLE_COULDNT_RESOLVE_PROXY:
      e.Failure = THttpFailure::ProxyUnreachable;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      e.Failure = THttpFailure::Unreachable;
      break;
    case CURLE_COULDNT_CONNECT:
      e.Failure = viaProxy                  ? THttpFailure::ProxyUnreachable
                  : osErrno == ECONNREFUSED ? THttpFailure::Refused
                                            : THttpFailure::Unreachable;
      break;
    case CURLE_OPERATION_TIMEDOUT:  // the transfer timeout
      e.Failure = t.answered                     ? THttpFailure::Incomplete
                  : viaProxy && connectTime == 0 ? THttpFailure::ProxyUnreachable
                                                 : THttpFailure::Unreachable;
      break;
    case CURLE_PROXY:  // the proxy refused the tunnel
      e.Failure = connectStatus == 407 || connectStatus == 401 ? THttpFailure::ProxyLogin
                                                               : THttpFailure::ProxyUnreachable;
      break;
    default:
      e.Failure = status >= 300 ? THttpFailure::Status : THttpFailure::Incomplete;
      break;
  }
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
  auto fail = [this](THttpFailure failure, const QString& reason) {
    if (LastError.Failure == THttpFailure::None) {
      LastError.Failure = failure;
      LastError.Host = HostPort(URL);
      LastError.Detail = reason;
    }
    if (OnError) OnError(reason);
    return false;
  };
  auto cannotWrite = [&](const QSaveFile& out, bool diskFull = false) {
    LastError.DiskFull = diskFull;
    return fail(THttpFailure::LocalWrite,
                QStringLiteral("cannot write %1: %2").arg(FileName, out.errorString()));
  };
  QSaveFile out(FileName);
  // Unbuffered, every write reports its own failure: a buffered one would
  // lose the failed flush of the last bytes at commit and put a cut file
  // in place.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return cannotWrite(out);

  TTransfer& t = Lane(0);
  if (const CURLcode refused = Prepare(t, URL, &out); refused != CURLE_OK)
    return fail(THttpFailure::Library, QString::fromUtf8(curl_easy_strerror(refused)));
  bool headersReported = false;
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
  if (!ended) loop.exec();
  multi_->AfterWork = nullptr;
  report();

  if (t.writeFailed || t.diskFull) return cannotWrite(out, t.diskFull);
  const THttpError error = ErrorOf(t, URL);
  if (error.Failure != THttpFailure::None) {
    LastError = error;
    return fail(error.Failure, error.Failure == THttpFailure::Status
                                   ? QStringLiteral("HTTP status %1").arg(error.Status)
                                   : error.Detail);
  }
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
    if (next == urls.size()) return;
    const size_t i = next++;
    if (const CURLcode refused = Prepare(t, urls[i], nullptr); refused != CURLE_OK) {
      sizes[i].Error = {THttpFailure::Library, 0, HostPort(urls[i]),
                        QString::fromUtf8(curl_easy_strerror(refused))};
      if (++done == urls.size())
        loop.quit();
      else
        ask(t);
      return;
    }
    Run(t, [&, i](TTransfer& ended) {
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
