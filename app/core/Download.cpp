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
  auto fail = [this](const QString& reason) {
    if (OnError) OnError(reason);
    return false;
  };
  QSaveFile out(FileName);
  if (!out.open(QIODevice::WriteOnly))
    return fail(QStringLiteral("cannot write %1: %2").arg(FileName, out.errorString()));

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
  return QueryRemoteSizes({url}).front();
}

std::vector<qint64> THttpGetFile::QueryRemoteSizes(const std::vector<QUrl>& urls) {
  std::vector<qint64> sizes(urls.size(), -1);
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
      const int status = Status(reply);
      if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        sizes[i] = AnnouncedLength(reply);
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
