// SPDX-License-Identifier: GPL-2.0-or-later
// One Tellurin window per user.  The first start listens on a local socket
// in a folder of the user's own, closed to others ($XDG_RUNTIME_DIR, else
// one in the temporary folder); a later start hands its files (absolute
// paths; none: the window only comes to the front) to it and ends.  A lock
// file beside the socket keeps two starts from both becoming the first; a
// socket left by a start that died is taken over.
#ifndef TELLURIN_UI_SINGLE_INSTANCE_H
#define TELLURIN_UI_SINGLE_INSTANCE_H

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// The folder the socket lies in; empty, with why, when no folder of the
// user's own is closed to others.
QString InstanceFolder(QString& why);

class TInstanceServer : public QObject {
 public:
  // The other start's files; why they are not taken, "" when they are.
  using TReceiver = std::function<QString(const QStringList& files)>;

  // Listens at socketPath (an application object must exist).
  explicit TInstanceServer(const QString& socketPath);
  ~TInstanceServer() override;
  bool Listening() const;
  QString Error() const;
  // Files that came before there was a receiver are handed to it now.
  void SetReceiver(TReceiver receiver);

 private:
  void Serve(QLocalSocket* socket);

  QLocalServer* server_;
  TReceiver receiver_;
  QList<QStringList> waiting_;
};

class TInstanceClaim {
 public:
  enum class TOutcome {
    First,       // no other start runs: this one is to listen
    HandedOver,  // a running one took the files
    Refused,     // a running one did not take them, or did not answer: Why says so
    Alone,       // no safe place for the socket: this start keeps to itself; Why says so
  };

  // Decides whether this start is the first, handing `files` to the running
  // one when it is not.
  explicit TInstanceClaim(const QStringList& files);
  ~TInstanceClaim();
  TInstanceClaim(const TInstanceClaim&) = delete;
  TInstanceClaim& operator=(const TInstanceClaim&) = delete;

  TOutcome Outcome() const { return outcome_; }
  QString Why() const { return why_; }
  // The first start's server, made once the application object is; the
  // lock is given up then.  Null, with Why set, when it cannot listen.
  std::unique_ptr<TInstanceServer> Listen();

 private:
  TOutcome outcome_ = TOutcome::Alone;
  QString why_;
  QString socket_;
  std::unique_ptr<QLockFile> lock_;
};

#endif
