// SPDX-License-Identifier: GPL-2.0-or-later
// THttpGetFile: fetches one URL into one file over HTTP, and asks a file's
// announced size.  Each call waits in a local event loop, so a window keeps
// painting meanwhile.  The object keeps its transfers (one for fetches and
// single queries, a few more for size queries asked together) and their
// pool of connections for its lifetime, so connections to the server are
// kept open and reused.
//
// A fetch writes into a temporary file beside the target and renames it
// into place only when the body is complete: status 2xx, a length announced
// and exactly that many bytes received.  Anything else leaves the target
// as it was and raises the error event.
#ifndef TELLURIN_DOWNLOAD_H
#define TELLURIN_DOWNLOAD_H

#include <curl/curl.h>

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QSaveFile;
class TCurlMulti;

// Where requests go.  Preconfig: the system's proxy (the http_proxy /
// no_proxy environment); Direct: no proxy; Proxy: the given HTTP proxy,
// which alone receives the user name and password.
enum class TUseProxy { Preconfig, Direct, Proxy };

// Why a request failed.
enum class THttpFailure {
  None,
  Unreachable,       // no answer from the server: name unknown, no route, silence
  Refused,           // nothing listens at the server's port
  Status,            // the server answered with an error status
  ProxyUnreachable,  // the proxy unknown, refusing or silent
  ProxyLogin,        // the proxy refused the user name and password
  Incomplete,        // the answer broke off, or had another length than announced
  NoLength,          // the answer announced no length; stopped at once
  TooLarge,          // the answer is longer than MaxSize (Limit); stopped at once
  Redirect,          // a redirect to another server (Target), or more than Limit of them
  LocalWrite,        // the body could not be written here (DiskFull: no room)
  Library,           // libcurl refused the request (Detail)
};

struct THttpError {
  THttpFailure Failure = THttpFailure::None;
  int Status = 0;         // the HTTP status, for Status
  QString Host;           // "host:port" of the server, or of the proxy for proxy failures
  QString Detail;         // for diagnostics
  qint64 Limit = 0;       // TooLarge: MaxSize; Redirect: the most redirects followed
  QString Target;         // Redirect: where the refused redirect pointed
  bool DiskFull = false;  // LocalWrite: the disk (or the user's quota) is full
  // No other request to the same server (or through the same proxy) would
  // fare better.
  bool EndsEverything() const;
};

// A size query's answer: the announced length, or -1 with Error saying why
// (Failure None: the server answered but announced no length).
struct TRemoteSize {
  qint64 Size = -1;
  THttpError Error;
};

inline constexpr const char* kUpdateAgent = "SAMSUNG-SGH-X100/PEARL UP.Browser/6.1.0.6 (GUI) MMP/1.0";
inline constexpr const char* kUpdateAcceptTypes = "*/*";

class THttpGetFile {
 public:
  THttpGetFile();
  ~THttpGetFile();
  THttpGetFile(const THttpGetFile&) = delete;
  THttpGetFile& operator=(const THttpGetFile&) = delete;

  QUrl URL;          // what to fetch
  QString FileName;  // where the body goes
  QString Agent = QString::fromLatin1(kUpdateAgent);
  QString AcceptTypes = QString::fromLatin1(kUpdateAcceptTypes);
  TUseProxy UseProxy = TUseProxy::Preconfig;
  QString ProxyHost;
  int ProxyPort = 0;  // 0 = 80
  QString UserName;
  QString Password;
  int TransferTimeoutMs = 30000;  // a transfer silent this long fails
  int ConnectTimeoutMs = 15000;   // a connection not made in this time fails
  // A transfer slower than LowSpeedBytes a second for LowSpeedSeconds fails.
  long LowSpeedBytes = 64;
  long LowSpeedSeconds = 60;
  // The longest body GetFile takes; a longer one, or one announced longer,
  // is stopped at once.  -1: no limit.
  qint64 MaxSize = -1;
  // Redirects are followed only to the same server (scheme, host and port;
  // http may become https, never the other way), at most this many.
  static constexpr int kMaxRedirects = 5;

  // Raised on the calling thread while GetFile waits.
  // An answer with a success status: its announced length, -1 when none.
  std::function<void(qint64 announced)> OnHeaders;
  std::function<void(qint64 total, qint64 done)> OnProgress;
  std::function<void(const QString& fileName, qint64 size)> OnDoneFile;
  std::function<void(const QString& reason)> OnError;  // reason: for diagnostics only

  // GET URL into FileName; returns when the transfer has ended, after
  // exactly one of OnDoneFile / OnError.  True when done; else LastError
  // says why.
  bool GetFile();
  THttpError LastError;

  // The length the server announces for url (HEAD), or -1 when it cannot
  // be had (no length, an error status, no answer).
  TRemoteSize QueryRemoteSize(const QUrl& url);
  // The same for many addresses at once, answered in the order given.  The
  // queries run side by side on up to kSizeQueryLanes connections, each
  // kept open and used for one query after the other.
  std::vector<TRemoteSize> QueryRemoteSizes(const std::vector<QUrl>& urls);
  static constexpr int kSizeQueryLanes = 6;

  // Requests sent so far (GET and HEAD), for diagnostics.
  int RequestCount() const { return requests_; }

 private:
  struct TTransfer;
  TTransfer& Lane(size_t lane);
  // Sets the request's options: the address, the proxy, the agent and
  // accept headers; a HEAD when body is null.  Not CURLE_OK when libcurl
  // refused one of them.
  CURLcode Prepare(TTransfer& t, const QUrl& url, QSaveFile* body);
  // After an answer with a redirect: prepares the request to its target
  // when it may be followed and returns true; else records why not.
  bool FollowRedirect(TTransfer& t);
  // Runs the prepared transfer; done(t) is called from the event loop once
  // it has ended.
  void Run(TTransfer& t, std::function<void(TTransfer&)> done);
  // What went wrong with an ended transfer; Failure None when nothing did.
  THttpError ErrorOf(const TTransfer& t, const QUrl& url) const;

  std::unique_ptr<TCurlMulti> multi_;
  // lanes_[0] serves fetches and single queries.
  std::vector<std::unique_ptr<TTransfer>> lanes_;
  int requests_ = 0;
};

// The server address as given, followed by the relative path with every
// character other than letters, digits, "-._~" and "/" percent-encoded
// (UTF-8), so "#", "?", "%" and blanks in a name reach the server as name.
QUrl UpdateUrl(const QString& serverAddress, const QString& path);

#endif
