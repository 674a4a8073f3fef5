// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <utility>

namespace {

// The first words of every hand-over: another program on the socket is not
// taken for a start.
const QString kGreeting = QStringLiteral("tellurin-files-1");
// How long a start waits for the running one: to lock, to connect, to hear.
constexpr int kLockWaitMs = 10000;
constexpr int kConnectWaitMs = 3000;
constexpr int kAnswerWaitMs = 30000;

// Whether the folder is the user's own and closed to everyone else.
bool IsPrivateFolder(const QString& folder) {
  struct stat st {};
  return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString InstanceFolder(QString& why) {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!folder.startsWith(QLatin1Char('/'))) {
    folder = QDir::tempPath() + QStringLiteral("/tellurin-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);  // may be there already: checked below
  }
  if (IsPrivateFolder(folder)) return folder;
  why = QCoreApplication::translate(
            "SingleInstance",
            "папка %1 не принадлежит пользователю или открыта другим: окна Tellurin не узнают друг о "
            "друге")
            .arg(folder);
  return {};
}

TInstanceServer::TInstanceServer(const QString& socketPath) : server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->listen(socketPath);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) Serve(socket);
  });
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listening() const { return server_->isListening(); }

QString TInstanceServer::Error() const { return server_->errorString(); }

void TInstanceServer::SetReceiver(TReceiver receiver) {
  receiver_ = std::move(receiver);
  for (const QStringList& files : std::exchange(waiting_, {})) receiver_(files);
}

void TInstanceServer::Serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    QDataStream in(socket);
    in.startTransaction();
    QString greeting;
    QStringList files;
    in >> greeting >> files;
    if (!in.commitTransaction()) return;  // the rest is still on its way
    if (greeting != kGreeting) {
      socket->abort();
      return;
    }
    QString answer;
    if (receiver_)
      answer = receiver_(files);
    else
      waiting_ << files;
    QDataStream out(socket);
    out << answer;
    socket->disconnectFromServer();
  });
}

TInstanceClaim::TInstanceClaim(const QStringList& files) {
  const QString folder = InstanceFolder(why_);
  if (folder.isEmpty()) return;
  socket_ = folder + QStringLiteral("/tellurin.socket");
  lock_ = std::make_unique<QLockFile>(folder + QStringLiteral("/tellurin.lock"));
  if (!lock_->tryLock(kLockWaitMs)) {
    why_ = QCoreApplication::translate("SingleInstance", "другой запуск Tellurin не отпускает %1")
               .arg(folder + QStringLiteral("/tellurin.lock"));
    return;
  }
  QLocalSocket socket;
  socket.connectToServer(socket_);
  if (!socket.waitForConnected(kConnectWaitMs)) {
    // None runs: a socket left by one that died goes.
    QLocalServer::removeServer(socket_);
    outcome_ = TOutcome::First;
    return;
  }
  lock_.reset();
  QDataStream out(&socket);
  out << kGreeting << files;
  socket.flush();
  outcome_ = TOutcome::Refused;
  QDataStream in(&socket);
  QString answer;
  for (;;) {
    in.startTransaction();
    in >> answer;
    if (in.commitTransaction()) break;
    if (!socket.waitForReadyRead(kAnswerWaitMs)) {
      why_ = QCoreApplication::translate("SingleInstance", "уже запущенный Tellurin не ответил");
      return;
    }
  }
  if (!answer.isEmpty()) {
    why_ = QCoreApplication::translate("SingleInstance", "уже запущенный Tellurin не принял файлы: %1")
               .arg(answer);
    return;
  }
  outcome_ = TOutcome::HandedOver;
}

TInstanceClaim::~TInstanceClaim() = default;

std::unique_ptr<TInstanceServer> TInstanceClaim::Listen() {
  auto server = std::make_unique<TInstanceServer>(socket_);
  lock_.reset();
  if (server->Listening()) return server;
  why_ =
      QCoreApplication::translate("SingleInstance", "окна Tellurin не узнают друг о друге: %1 не открыт (%2)")
          .arg(socket_, server->Error());
  return nullptr;
}
