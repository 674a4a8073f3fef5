// SPDX-License-Identifier: GPL-2.0-or-later
// Real HTTP parts for tests, on loopback and free ports, in temporary
// folders, as the current user:
//   TNginx      /usr/sbin/nginx serving a folder, with an access log that
//               records connection, method, URI, status and the headers the
//               tests look at;
//   TTinyproxy  /usr/bin/tinyproxy with basic authentication and its log.
// Header only, so window tests can include it too; with it come the small
// file and shell helpers the tests share.
#ifndef TELLURIN_TEST_HTTP_FIXTURE_H
#define TELLURIN_TEST_HTTP_FIXTURE_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testhttp {

// The Qt application the network code needs, for the whole test program.
class TQtEnvironment : public ::testing::Environment {
 public:
  explicit TQtEnvironment(const char* programName) : name_(programName) {}
  void SetUp() override {
    argv_[0] = name_.data();
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

// A port on 127.0.0.1 that was free a moment ago.
inline int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// Connects to 127.0.0.1:port; -1 when nothing listens.
inline int Connect(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Waits until the process listens on the port or has ended.
inline bool WaitListening(QProcess& p, int port) {
  for (int i = 0; i < 1000; ++i) {
    if (p.state() == QProcess::NotRunning) return false;
    int s = Connect(port);
    if (s >= 0) {
      ::close(s);
      return true;
    }
    if (p.waitForFinished(5)) return false;
  }
  return false;
}

// A plain HTTP/1.0 GET on a new connection; returns the whole answer.
inline QByteArray RawGet(int port, const QByteArray& target) {
  int s = Connect(port);
  if (s < 0) return {};
  const QByteArray req = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (::send(s, req.constData(), req.size(), 0) != req.size()) {
    ::close(s);
    return {};
  }
  QByteArray answer;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, n);
  }
  ::close(s);
  return answer;
}

inline QStringList ReadLines(const QString& path) {
  QFile f(path);
  QStringList out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.isEmpty()) out << QString::fromUtf8(line);
  return out;
}

inline bool WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Runs a bash script in `dir`; "" when it succeeded, else what went wrong.
inline QString RunScript(const QString& dir, const QString& script) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral("bash"), {QStringLiteral("-euc"), script});
  if (!p.waitForFinished(120000)) return QStringLiteral("script did not end: ") + script;
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return script + QLatin1Char('\n') + QString::fromUtf8(p.readAllStandardError());
  return {};
}

// The same inside a test: the test fails when the script fails.
inline void Sh(const QString& dir, const QString& script) {
  const QString problem = RunScript(dir, script);
  ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
}

// A server program on a free loopback port, in a temporary folder of its
// own: the configuration for a port is written, the program started and
// awaited; a port that was taken meanwhile is tried again with another.
class TServerProcess {
 public:
  TServerProcess() = default;
  ~TServerProcess() { Stop(); }
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // conf(folder, port) gives the configuration text written to confName.
  void Start(const QString& program, const QStringList& args, const QString& confName,
             const std::function<QString(const QString& folder, int port)>& conf) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      port_ = FreePort();
      WriteText(Folder() + QLatin1Char('/') + confName, conf(Folder(), port_).toUtf8());
      proc_.setProcessChannelMode(QProcess::MergedChannels);
      proc_.start(program, args);
      if (proc_.waitForStarted(10000) && WaitListening(proc_, port_)) return;
      Kill();
      error_ = QString::fromUtf8(proc_.readAll());
    }
    port_ = -1;
  }
  void Stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    if (!proc_.waitForFinished(10000)) Kill();
  }
  // Ends the program at once, as a crash would (open transfers break off).
  void Kill() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.kill();
    proc_.waitForFinished(10000);
  }

  bool Running() const { return proc_.state() == QProcess::Running; }
  int Port() const { return port_; }
  QString Error() const { return error_; }
  QString Folder() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = -1;
  QString error_;
};

// One line of the access log.
struct TRequest {
  qint64 Connection = 0;
  QString Method;
  QString Uri;  // as sent, percent-encoded
  int Status = 0;
  QString Agent, Accept, Authorization, ProxyAuthorization, Via;
};

// nginx serving Root() at Url().  Besides the plain tree:
//   /nolen/...  the same tree, answered without a length (chunked), so a
//               size query gives -1;
//   /slow/...   the same tree at 64 KiB/s;
//   /moved/...  a permanent redirect to the same path in the plain tree;
//   /away/...   a redirect to the same path on "localhost", another host;
//   /loop/...   a redirect to itself, without end.
class TNginx {
 public:
  TNginx() {
    QDir(server_.Folder()).mkpath(QStringLiteral("www"));
    const QString d = server_.Folder();
    server_.Start(QStringLiteral("/usr/sbin/nginx"),
                  {QStringLiteral("-p"), d, QStringLiteral("-e"), d + QStringLiteral("/error.log"),
                   QStringLiteral("-c"), d + QStringLiteral("/nginx.conf")},
                  QStringLiteral("nginx.conf"), [](const QString& folder, int port) {
                    return QStringLiteral(
                               "master_process off;\n"
                               "daemon off;\n"
                               "pid %1/nginx.pid;\n"
                               "error_log %1/error.log;\n"
                               "events { worker_connections 256; }\n"
                               "http {\n"
                               "  log_format t '$connection\\t$request_method\\t$request_uri\\t$status\\t"
                               "$http_user_agent\\t$http_accept\\t$http_authorization\\t"
                               "$http_proxy_authorization\\t$http_via';\n"
                               "  access_log %1/access.log t;\n"
                               "  client_body_temp_path %1/t-body; proxy_temp_path %1/t-proxy;\n"
                               "  fastcgi_temp_path %1/t-fcgi; uwsgi_temp_path %1/t-uwsgi;\n"
                               "  scgi_temp_path %1/t-scgi;\n"
                               "  default_type application/octet-stream;\n"
                               "  keepalive_requests 100000;\n"
                               "  server {\n"
                               "    listen 127.0.0.1:%2;\n"
                               "    root %1/www;\n"
                               "    location /nolen/ { alias %1/www/; sub_filter_types *;\n"
                               "      sub_filter_once on; sub_filter '\\x01\\x02never' ''; }\n"
                               "    location /slow/ { alias %1/www/; limit_rate 64k; }\n"
                               "    location /moved/ { rewrite ^/moved/(.*)$ /$1 permanent; }\n"
                               "    location /away/ {\n"
                               "      rewrite ^/away/(.*)$ http://localhost:%2/$1 redirect; }\n"
                               "    location /loop/ { rewrite ^(.*)$ $1 redirect; }\n"
                               "  }\n"
                               "}\n")
                        .arg(folder, QString::number(port));
                  });
  }

  bool Running() const { return server_.Running(); }
  int Port() const { return server_.Port(); }
  QString Url(const QString& prefix = QString()) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(QString::number(Port()), prefix);
  }
  QString Root() const { return server_.Folder() + QStringLiteral("/www"); }
  QString Error() const { return server_.Error(); }

  // Ends the server at once, as a crash would (open transfers break off).
  void Kill() { server_.Kill(); }

  // Every request logged so far.  A request on a new connection first makes
  // sure all earlier requests are in the log (one process serves them in
  // turn), and is left out.
  std::vector<TRequest> Requests() {
    if (Running()) RawGet(Port(), "/__log_sync__");
    std::vector<TRequest> out;
    for (const QString& line : ReadLines(AccessLog())) {
      const QStringList f = line.split(QLatin1Char('\t'));
      if (f.size() < 9) continue;
      TRequest r;
      r.Connection = f[0].toLongLong();
      r.Method = f[1];
      r.Uri = f[2];
      r.Status = f[3].toInt();
      r.Agent = f[4];
      r.Accept = f[5];
      r.Authorization = f[6];
      r.ProxyAuthorization = f[7];
      r.Via = f[8];
      if (r.Uri == QLatin1String("/__log_sync__")) continue;
      out.push_back(r);
    }
    return out;
  }
  // "METHOD uri" of every request, in order.
  QStringList Lines() {
    QStringList out;
    for (const TRequest& r : Requests()) out << r.Method + QLatin1Char(' ') + r.Uri;
    return out;
  }
  void ClearLog() {
    Requests();  // let earlier lines land before emptying
    QFile::resize(AccessLog(), 0);
  }

 private:
  QString AccessLog() const { return server_.Folder() + QStringLiteral("/access.log"); }

  TServerProcess server_;
};

// tinyproxy on a free port, asking for basic authentication.
class TTinyproxy {
 public:
  TTinyproxy(const QString& user, const QString& password) {
    server_.Start(
        QStringLiteral("/usr/bin/tinyproxy"),
        {QStringLiteral("-d"), QStringLiteral("-c"), server_.Folder() + QStringLiteral("/tinyproxy.conf")},
        QStringLiteral("tinyproxy.conf"), [&](const QString& folder, int port) {
          return QStringLiteral(
                     "Port %2\n"
                     "Listen 127.0.0.1\n"
                     "Timeout 30\n"
                     "LogFile \"%1/tinyproxy.log\"\n"
                     "LogLevel Info\n"
                     "PidFile \"%1/tinyproxy.pid\"\n"
                     "MaxClients 64\n"
                     "Allow 127.0.0.1\n"
                     "BasicAuth %3 %4\n")
              .arg(folder, QString::number(port), user, password);
        });
  }

  bool Running() const { return server_.Running(); }
  int Port() const { return server_.Port(); }
  QString Error() const { return server_.Error(); }
  QString LogText() const {
    QFile f(server_.Folder() + QStringLiteral("/tinyproxy.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // "METHOD url" of every request the proxy received, in order.
  QStringList Requests() const {
    static const QRegularExpression re(
        QStringLiteral(R"(Request \(file descriptor \d+\): (\S+) (\S+) HTTP)"));
    QStringList out;
    for (const QString& line : LogText().split(QLatin1Char('\n'))) {
      const QRegularExpressionMatch m = re.match(line);
      if (m.hasMatch()) out << m.captured(1) + QLatin1Char(' ') + m.captured(2);
    }
    return out;
  }

 private:
  TServerProcess server_;
};

}  // namespace testhttp

#endif
