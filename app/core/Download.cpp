#include "core/Download.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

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

THttpGetFile::THttpGetFile() = default;
THttpGetFile::~THttpGetFile() = default;

void THttpGetFile::PrepareManager() {
  if (!manager_) {
    manager_ = std::make_unique<QNetworkAccessManager>();
    // Only the proxy is ever given credentials; a server asking for them
    // gets none (no handler for authenticationRequired).
    QObject::connect(manager_.get(), &QNetworkAccessManager::proxyAuthenticationRequired,
                     [this](const QNetworkProxy&, QAuthenticator* auth) {
                       // Credentials already tried and refused: do not loop.
                       if (auth->user() == UserName && auth->password() == Password) return;
                       auth->setUser(UserName);
                       auth->setPassword(Password);
                     });
  }
  const int port = ProxyPort == 0 ? 80 : ProxyPort;
  if (applied_ && appliedMode_ == UseProxy &&
      (UseProxy != TUseProxy::Proxy ||
       (appliedHost_ == ProxyHost && appliedPort_ == port && appliedUser_ == UserName &&
        appliedPassword_ == Password)))
    return;
  switch (UseProxy) {
    case TUseProxy::Preconfig:
      manager_->setProxyFactory(new TSystemProxyFactory);
      break;
    case TUseProxy::Direct:
      manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
      break;
    case TUseProxy::Proxy:
      manager_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, ProxyHost,
                                       static_cast<quint16>(port), UserName, Password));
      break;
  }
  applied_ = true;
  appliedMode_ = UseProxy;
  appliedHost_ = ProxyHost;
  appliedPort_ = port;
  appliedUser_ = UserName;
  appliedPassword_ = Password;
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
  PrepareManager();
  auto fail = [this](const QString& reason) {
    if (OnError) OnError(reason);
    return false;
  };
  QSaveFile out(FileName);
  if (!out.open(QIODevice::WriteOnly))
    return fail(QStringLiteral("cannot write %1: %2").arg(FileName, out.errorString()));

  ++requests_;
  std::unique_ptr<QNetworkReply> reply(manager_->get(MakeRequest(URL)));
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
    if (OnHeaders) OnHeaders(statusOk ? announced : -1);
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

  if (writeFailed) return fail(QStringLiteral("cannot write %1: %2").arg(FileName, out.errorString()));
  if (reply->error() != QNetworkReply::NoError) return fail(reply->errorString());
  if (!statusOk) return fail(QStringLiteral("HTTP status %1").arg(Status(reply.get())));
  if (announced < 0) return fail(QStringLiteral("no length announced"));
  if (received != announced)
    return fail(QStringLiteral("received %1 of %2 bytes").arg(received).arg(announced));
  if (!out.commit()) return fail(QStringLiteral("cannot write %1: %2").arg(FileName, out.errorString()));
  if (OnDoneFile) OnDoneFile(FileName, received);
  return true;
}

qint64 THttpGetFile::QueryRemoteSize(const QUrl& url) {
  PrepareManager();
  ++requests_;
  std::unique_ptr<QNetworkReply> reply(manager_->head(MakeRequest(url)));
  Wait(reply.get());
  const int status = Status(reply.get());
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) return -1;
  return AnnouncedLength(reply.get());
}

QUrl UpdateUrl(const QString& serverAddress, const QString& path) {
  return QUrl(serverAddress + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")),
              QUrl::TolerantMode);
}
