#include "core/Download.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <algorithm>

namespace {

// Preconfig: whatever the system says (on Linux the http_proxy, https_proxy
// and no_proxy environment variables).
class TSystemProxyFactory : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    return systemProxyForQuery(query);
  }
};

// Runs a local event loop until the reply has finished.
void Wait(QNetworkReply* reply) {
  if (reply->isFinished()) return;
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

int Status(const QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

qint64 AnnouncedLength(const QNetworkReply* reply) {
  const QVariant v = reply->header(QNetworkRequest::ContentLengthHeader);
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  return v.isValid() && ok && n >= 0 ? n : -1;
}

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

THttpError THttpGetFile::ErrorOf(const QNetworkReply& reply, bool answered) const {
  THttpError e;
  const QUrl url = reply.url();
  e.Host = url.host() + QLatin1Char(':') + QString::number(url.port(80));
  e.Detail = reply.errorString();
  const bool viaProxy = UseProxy == TUseProxy::Proxy;
  const QString proxy = ProxyHost + QLatin1Char(':') + QString::number(ProxyPort == 0 ? 80 : ProxyPort);
  const int status = Status(&reply);
  switch (reply.error()) {
    case QNetworkReply::NoError:
      break;
    case QNetworkReply::ConnectionRefusedError:
      e.Failure = THttpFailure::Refused;
      break;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer timeout
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
      e.Failure = answered ? THttpFailure::Incomplete : THttpFailure::Unreachable;
      break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      e.Failure = THttpFailure::ProxyUnreachable;
      break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
      e.Failure = THttpFailure::ProxyLogin;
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
  if (viaProxy && (e.Failure == THttpFailure::ProxyUnreachable || e.Failure == THttpFailure::ProxyLogin ||
                   e.Failure == THttpFailure::Refused))
    e.Host = proxy;
  if (viaProxy && e.Failure == THttpFailure::Refused) e.Failure = THttpFailure::ProxyUnreachable;
  return e;
}

THttpGetFile::THttpGetFile() = default;
THttpGetFile::~THttpGetFile() = default;

void THttpGetFile::PrepareManagers(size_t lanes) {
  const int port = ProxyPort == 0 ? 80 : ProxyPort;
  const bool same = applied_ && appliedMode_ == UseProxy &&
                    (UseProxy != TUseProxy::Proxy ||
                     (appliedHost_ == ProxyHost && appliedPort_ == port && appliedUser_ == UserName &&
                      appliedPassword_ == Password));
  if (!same) {
    for (auto& m : managers_) ApplyProxy(*m);
    applied_ = true;
    appliedMode_ = UseProxy;
    appliedHost_ = ProxyHost;
    appliedPort_ = port;
    appliedUser_ = UserName;
    appliedPassword_ = Password;
  }
  while (managers_.size() < lanes) {
    auto m = std::make_unique<QNetworkAccessManager>();
    // Only the proxy is ever given credentials; a server asking for them
    // gets none (no handler for authenticationRequired).
    QObject::connect(m.get(), &QNetworkAccessManager::proxyAuthenticationRequired,
                     [this](const QNetworkProxy&, QAuthenticator* auth) {
                       // Credentials already tried and refused: do not loop.
                       if (auth->user() == UserName && auth->password() == Password) return;
                       auth->setUser(UserName);
                       auth->setPassword(Password);
                     });
    ApplyProxy(*m);
    managers_.push_back(std::move(m));
  }
}

void THttpGetFile::ApplyProxy(QNetworkAccessManager& manager) {
  switch (UseProxy) {
    case TUseProxy::Preconfig:
      manager.setProxyFactory(new TSystemProxyFactory);
      break;
    case TUseProxy::Direct:
      manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
      break;
    case TUseProxy::Proxy:
      manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, ProxyHost,
                                     static_cast<quint16>(ProxyPort == 0 ? 80 : ProxyPort), UserName,
                                     Password));
      break;
  }
}

QNetworkRequest THttpGetFile::MakeRequest(const QUrl& url) const {
  QNetworkRequest request(url);
  request.setRawHeader("User-Agent", Agent.toUtf8());
  request.setRawHeader("Accept", AcceptTypes.toUtf8());
  // The body is taken as it is sent; its length must match the announced one.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setTransferTimeout(TransferTimeoutMs);
  return request;
}

bool THttpGetFile::GetFile() {
  PrepareManagers(1);
  LastError = {};
  auto fail = [this](THttpFailure failure, const QString& reason) {
    if (LastError.Failure == THttpFailure::None) {
      LastError.Failure = failure;
      LastError.Host = URL.host() + QLatin1Char(':') + QString::number(URL.port(80));
      LastError.Detail = reason;
    }
    if (OnError) OnError(reason);
    return false;
  };
  auto cannotWrite = [&](const QSaveFile& out) {
    return fail(THttpFailure::LocalWrite, QStringLiteral("cannot write %1: %2").arg(FileName, out.errorString()));
  };
  QSaveFile out(FileName);
  if (!out.open(QIODevice::WriteOnly)) return cannotWrite(out);

  ++requests_;
  std::unique_ptr<QNetworkReply> reply(managers_[0]->get(MakeRequest(URL)));
  bool headersSeen = false;
  bool statusOk = false;
  bool writeFailed = false;
  qint64 announced = -1;
  qint64 received = 0;
  auto headers = [&] {
    if (headersSeen) return;
    headersSeen = true;
    const int status = Status(reply.get());
    statusOk = status >= 200 && status < 300;
    announced = AnnouncedLength(reply.get());
    if (OnHeaders && statusOk) OnHeaders(announced);
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
    headers();
    const QByteArray chunk = reply->readAll();
    received += chunk.size();
    if (statusOk && !writeFailed && out.write(chunk) != chunk.size()) {
      writeFailed = true;
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, [&](qint64 done, qint64 total) {
    if (statusOk && OnProgress) OnProgress(total, done);
  });
  Wait(reply.get());
  headers();

  if (writeFailed) return cannotWrite(out);
  const THttpError error = ErrorOf(*reply, headersSeen && Status(reply.get()) != 0);
  if (error.Failure != THttpFailure::None) {
    LastError = error;
    return fail(error.Failure, error.Failure == THttpFailure::Status
                                   ? QStringLiteral("HTTP status %1").arg(error.Status)
                                   : error.Detail);
  }
  if (announced < 0) return fail(THttpFailure::Incomplete, QStringLiteral("no length announced"));
  if (received != announced)
    return fail(THttpFailure::Incomplete, QStringLiteral("received %1 of %2 bytes").arg(received).arg(announced));
  if (!out.commit()) return cannotWrite(out);
  if (OnDoneFile) OnDoneFile(FileName, received);
  return true;
}

TRemoteSize THttpGetFile::QueryRemoteSize(const QUrl& url) {
  return QueryRemoteSizes({url}).front();
}

std::vector<TRemoteSize> THttpGetFile::QueryRemoteSizes(const std::vector<QUrl>& urls) {
  std::vector<TRemoteSize> sizes(urls.size());
  if (urls.empty()) return sizes;
  PrepareManagers(std::min<size_t>(urls.size(), kSizeQueryLanes));
  const size_t lanes = std::min(urls.size(), managers_.size());
  std::vector<std::unique_ptr<QNetworkReply>> replies(urls.size());
  size_t next = 0;
  size_t done = 0;
  QEventLoop loop;
  // Each lane asks its next address when its last answer is in, so it
  // keeps to one connection.
  std::function<void(QNetworkAccessManager*)> ask = [&](QNetworkAccessManager* manager) {
    if (next == urls.size()) return;
    const size_t i = next++;
    ++requests_;
    QNetworkReply* reply = manager->head(MakeRequest(urls[i]));
    replies[i].reset(reply);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, i, manager] {
      sizes[i].Error = ErrorOf(*reply, Status(reply) != 0);
      if (sizes[i].Error.Failure == THttpFailure::None) sizes[i].Size = AnnouncedLength(reply);
      if (++done == urls.size()) loop.quit();
      else ask(manager);
    });
  };
  for (size_t lane = 0; lane < lanes; ++lane) ask(managers_[lane].get());
  if (done < urls.size()) loop.exec();
  return sizes;
}

QUrl UpdateUrl(const QString& serverAddress, const QString& path) {
  return QUrl(serverAddress + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")),
              QUrl::TolerantMode);
}
