/*
 * Brings the files of a program folder up to date from a server and reports to a view. A command
 * starts only while the view is not working, sets up its state in StartCommand, and runs its steps
 * inside RunStep, with DownloadFile fetching one file at a time. A failure that concerns one file
 * is counted in failures_ and the command goes on; one that would hit every file, such as an
 * unreachable server, is thrown as TUpdateStop and ends it. FetchAll asks for the sizes of local
 * files together and leaves them in prefetched_, where DownloadFile picks them up.
 */
#include "core/Update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

namespace {

// A step that ends the running command; what() holds the text for the
// error box in UTF-8, like every error the program raises.
class TUpdateError : public std::runtime_error {
 public:
  explicit TUpdateError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

}  // namespace

TUpdateSettings UpdateSettingsFrom(const TAppSettings& s) {
  TUpdateSettings u;
  u.ServerAddress = s.ServerAddress;
  u.UpdateMode = s.UpdateMode;
  u.UpdateFolderPictures = s.UpdateFolderPictures;
  u.UseProxy = s.UseProxy;
  u.ProxyHost = s.ProxyHost;
  int port = 0;
  // Text that is not a number gives 0, which the downloader treats as port 80.
  u.ProxyPort = ParseSettingsNumber(s.ProxyPort, &port) ? port : 0;
  u.ProxyUser = s.ProxyUser;
  u.ProxyPassword = s.ProxyPassword;
  return u;
}

TUpdater::TUpdater(TUpdateView& view, const TCatalogue& catalogue, QString programFolder)
    : view_(view), catalogue_(catalogue), folder_(std::move(programFolder)) {
  Zip1.ShowProgressDialog = false;
}

// A path passes only when SafeEntryPath's parts, joined again, give exactly the same text.
bool TUpdater::IsSafeRelativePath(const QString& path) {
  // The archive rule for names that stay inside a folder, and nothing for
  // it to tidy up: no backslash, no empty or "." part.
  return !path.isEmpty() && !path.contains(QLatin1Char('\\')) &&
         SafeEntryPath(path).join(QLatin1Char('/')) == path;
}

QString TUpdater::LocalPath(const QString& relative) const { return folder_ + QLatin1Char('/') + relative; }

// Downloads keep the event loop running, so the user can trigger another command meanwhile;
// SetWorking(true) is what the commands test to turn it away.
void TUpdater::StartCommand(const TUpdateSettings& settings, const QString& stopText) {
  ApplySettings(settings);
  stopText_ = stopText;
  failures_ = 0;
  view_.SetWorking(true);
}

// Reached only by a command that was not stopped; for a stopped one, RunStep has already shown the
// error.
void TUpdater::ReportEnd(const QString& success) {
  if (failures_ == 0)
    view_.ShowInformation(success);
  else
    view_.ShowError(UpdateText::kSomeFailed.arg(failures_));
}

void TUpdater::ApplySettings(const TUpdateSettings& settings) {
  settings_ = settings;
  HTTPGetFile.ProxyHost = settings.ProxyHost;
  HTTPGetFile.ProxyPort = settings.ProxyPort;
  HTTPGetFile.UserName = settings.ProxyUser;
  HTTPGetFile.Password = settings.ProxyPassword;
  // Direct also ignores a proxy named in the environment.
  HTTPGetFile.UseProxy = settings.UseProxy ? TUseProxy::Proxy : TUseProxy::Direct;
}

namespace {

QString Cause(const THttpError& e, const QString& path) {
  switch (e.Failure) {
    case THttpFailure::Unreachable:
      return UpdateText::kUnreachable.arg(e.Host);
    case THttpFailure::Refused:
      return UpdateText::kRefused.arg(e.Host);
    case THttpFailure::Status:
      return UpdateText::kStatus.arg(e.Host, path, QString::number(e.Status));
    case THttpFailure::ProxyUnreachable:
      return UpdateText::kProxyUnreachable.arg(e.Host);
    case THttpFailure::ProxyLogin:
      return UpdateText::kProxyLogin.arg(e.Host);
    default:
      return e.Detail;
  }
}

}  // namespace

// Either throws, ending the command, or counts the failure and returns. With statusEnds a 404 for
// the archive stops the update, while without it a 404 for one picture only adds 1 to failures_.
void TUpdater::Failed(const QString& path, const THttpError& error, bool statusEnds) {
  if (error.EndsEverything() || (statusEnds && error.Failure == THttpFailure::Status)) {
    QString text = (stopText_.isEmpty() ? UpdateText::kDownloadStopped : stopText_).arg(Cause(error, path));
    if (settings_.ServerAddress == kSampleServerAddress)
      text += UpdateText::kSampleAddress.arg(kSampleServerAddress);
    throw TUpdateStop(text);
  }
  ++failures_;
  const QString address = settings_.ServerAddress + path;
  view_.LogLine(error.Failure == THttpFailure::Status
                    ? UpdateText::kFailedStatus.arg(address).arg(error.Status)
                    : UpdateText::kFailed.arg(address));
  // The command goes on with its next step and clears Working itself at
  // its end, so another command cannot start in between.
  view_.SetProgress(100, 0);
  view_.SetTransferText(QString());
  view_.ClearStatusDetail();
}

// Fetches a file when it is missing locally or its size differs from the server's. Equal sizes
// count as unchanged; the contents are not compared. Failed may throw from here, so a caller sees
// TDownloadResult::Failed only for failures that let the command go on.
TDownloadResult TUpdater::DownloadFile(const QString& path, bool statusEnds) {
  if (!IsSafeRelativePath(path)) return TDownloadResult::Refused;

  const QString address = settings_.ServerAddress + path;
  const QUrl url = UpdateUrl(settings_.ServerAddress, path);
  const QString local = LocalPath(path);
  view_.LogLine(UpdateText::kCheckSize.arg(address));

  // With no local copy the file is fetched whatever its size, so the size
  // comes with the answer to the fetch instead of a request of its own.
  const QFileInfo info(local);
  const bool present = info.exists();
  qint64 serverSize = -1;
  if (present) {
    const auto known = prefetched_.constFind(path);
    TRemoteSize size;
    if (known != prefetched_.constEnd()) {
      // Copied before the erase, which invalidates the iterator. A prefetched size serves once: if
      // the path comes up again, the server is asked anew.
      size = *known;
      prefetched_.erase(known);
    } else {
      size = HTTPGetFile.QueryRemoteSize(url);
    }
    // Tested before the size, because a failed query also leaves Size at -1.
    if (size.Error.Failure != THttpFailure::None) {
      Failed(path, size.Error, statusEnds);
      return TDownloadResult::Failed;
    }
    // Without a size there is nothing to compare: the local copy stays.
    if (size.Size < 0) {
      view_.LogLine(UpdateText::kSizeUnknown.arg(path));
      return TDownloadResult::SizeUnknown;
    }
    serverSize = size.Size;
    if (info.size() == serverSize) return TDownloadResult::Unchanged;
    // An answer "to all" is kept in the members and settles the question for later files too.
    if (!YesToAll) {
      if (NoToAll) return TDownloadResult::Declined;
      switch (view_.AskSizeChanged(UpdateText::kSizeChanged.arg(path))) {
        case TSizeAnswer::No:
          return TDownloadResult::Declined;
        case TSizeAnswer::NoToAll:
          NoToAll = true;
          return TDownloadResult::Declined;
        case TSizeAnswer::YesToAll:
          YesToAll = true;
          break;
        // Closing the question counts as Yes, for this file only.
        case TSizeAnswer::Yes:
        case TSizeAnswer::Closed:
          break;
      }
    }
  }

  view_.SetTransferText(path);
  bool logged = false;
  // Logs once per file: right away when the size is known from the comparison, otherwise when
  // OnHeaders brings it. For a file already present, the later OnHeaders call does nothing.
  auto logFetching = [&](qint64 size) {
    if (logged) return;
    logged = true;
    view_.LogLine(UpdateText::kFetching.arg(path, QString::number(size)));
  };
  if (present) logFetching(serverSize);
  // QSaveFile does not create folders. If this fails, opening the file fails too and GetFile
  // reports LocalWrite.
  QDir().mkpath(QFileInfo(local).absolutePath());

  HTTPGetFile.URL = url;
  HTTPGetFile.FileName = local;
  HTTPGetFile.OnHeaders = logFetching;
  HTTPGetFile.OnProgress = [this](qint64 total, qint64 done) { view_.SetProgress(total, done); };
  HTTPGetFile.OnDoneFile = [&](const QString&, qint64 size) {
    view_.LogLine(UpdateText::kDone.arg(address, QString::number(size)));
  };
  const bool done = HTTPGetFile.GetFile();
  // The handlers refer to locals of this call, so they are removed before it returns.
  HTTPGetFile.OnHeaders = nullptr;
  HTTPGetFile.OnProgress = nullptr;
  HTTPGetFile.OnDoneFile = nullptr;
  if (!done) {
    Failed(path, HTTPGetFile.LastError, statusEnds);
    return TDownloadResult::Failed;
  }
  return TDownloadResult::Fetched;
}

void TUpdater::UnpackCatalogue() {
  const QString archive = LocalPath(UpdatePath::kArchive);
  // Placed inside the program folder so that the rename below stays on one file system. The folder
  // and what is left in it are deleted when this object goes out of scope.
  QTemporaryDir unpacked(folder_ + QStringLiteral("/.update-XXXXXX"));
  if (!unpacked.isValid()) throw TUpdateError(UpdateText::kNoFolder + folder_ + QStringLiteral("/.update"));
  // A bad archive raises here, before anything of the catalogue changed.
  Zip1.SetArchiveFileName(archive);
  Zip1.ExtractFlags = kZipUpdate;

  // The catalogue first, into a folder of its own; it replaces the current
  // one only when it came out whole.
  Zip1.TargetFolder = unpacked.path();
  Zip1.NameList = QStringList{UpdatePath::kCatalogue};
  Zip1.Extract();
  const QString fresh = unpacked.path() + QLatin1Char('/') + UpdatePath::kCatalogue;
  if (QFileInfo(fresh).isFile()) {
    const QString target = LocalPath(UpdatePath::kCatalogue);
    // std::rename replaces an existing file in one step on POSIX systems, whereas QFile::rename
    // refuses when the target exists.
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData()) != 0)
      throw TUpdateError(QStringLiteral("Не могу заменить файл ") + target);
  } else {
    view_.LogLine(UpdateText::kNoCatalogueInArchive.arg(UpdatePath::kArchive));
  }

  // Then the other members into the program folder; existing files are
  // replaced only by newer ones.
  QStringList others;
  // The catalogue is left out, as it has already been moved into place; extracting it again would
  // bypass the temporary folder.
  for (const TFileInfo& f : Zip1.Files())
    if (f.Name != UpdatePath::kCatalogue) others << f.Name;
  if (others.isEmpty()) return;
  Zip1.TargetFolder = folder_;
  Zip1.NameList = others;
  Zip1.Extract();
}

bool TUpdater::UsableName(const QString& name) {
  if (IsSafeCatalogueFileName(name)) return true;
  // An empty name is passed over silently; only a name that was refused is logged.
  if (!name.isEmpty()) view_.LogLine(UpdateText::kSkippedName.arg(name));
  return false;
}

void TUpdater::FetchAll(const QStringList& paths) {
  PrefetchSizes(paths);
  for (const QString& path : paths) DownloadFile(path);
}

// Asks only for paths where DownloadFile will need a size, those with a local copy: of 5 paths
// with 3 present, 3 are queried.
void TUpdater::PrefetchSizes(const QStringList& paths) {
  QStringList asked;
  std::vector<QUrl> urls;
  for (const QString& path : paths) {
    if (!IsSafeRelativePath(path) || !QFileInfo::exists(LocalPath(path))) continue;
    asked << path;
    urls.push_back(UpdateUrl(settings_.ServerAddress, path));
  }
  // A single query gains nothing from running side by side; DownloadFile makes it itself.
  if (urls.size() < 2) return;
  const std::vector<TRemoteSize> sizes = HTTPGetFile.QueryRemoteSizes(urls);
  // Answers come in the order of urls, which matches asked. Failed queries are stored too and come
  // to light when DownloadFile reaches the path.
  for (qsizetype i = 0; i < asked.size(); ++i) prefetched_.insert(asked[i], sizes[size_t(i)]);
}

void TUpdater::FetchFolderPictures() {
  // The result is not checked: if no list is on disk afterwards, the open below fails and ends the
  // update.
  DownloadFile(UpdatePath::kDirList);
  const QString listPath = LocalPath(UpdatePath::kDirList);
  QFile list(listPath);
  if (!list.open(QIODevice::ReadOnly)) throw TUpdateError(UpdateText::kNoListFile.arg(listPath));
  const QByteArray text = list.readAll();
  list.close();
  // Up to the line "<end>", or to the end of the file when it has none.
  QStringList pictures;
  for (QByteArray line : text.split('\n')) {
    // Lines may end in CR LF; a CR left on would become part of the name and hide the "<end>"
    // line.
    if (line.endsWith('\r')) line.chop(1);
    const QString name = DecodeWindows1251(line);
    if (name == QLatin1String("<end>")) break;
    if (UsableName(name)) pictures << UpdatePath::kDirFolder + name + QStringLiteral(".gif");
  }
  FetchAll(pictures);
  QFile::remove(listPath);
}

void TUpdater::RunCatalogueUpdate() {
  // With no local archive, DownloadFile asks neither the server for a size nor the user for
  // consent.
  const QString archive = LocalPath(UpdatePath::kArchive);
  // A leftover of an interrupted run is never unpacked: the archive is
  // always fetched anew.
  QFile::remove(archive);
  // A server that cannot give the archive ends the update here.
  const bool fetched = DownloadFile(UpdatePath::kArchive, true) == TDownloadResult::Fetched;
  {
    // Deleted after unpacking, also when unpacking failed.
    struct TRemove {
      QString path;
      ~TRemove() { QFile::remove(path); }
    } removeArchive{archive};
    // A transfer that broke off was counted as a failure; the current catalogue stays and the
    // update goes on with it.
    if (fetched) UnpackCatalogue();
  }

  // Has to come before the loops over catalogue_.Games, which take the names of the files to fetch
  // from it.
  const QString loadError = view_.ReloadCatalogue();
  if (!loadError.isEmpty()) throw TUpdateError(loadError);

  DownloadFile(UpdatePath::kNews);
  if (settings_.UpdateFolderPictures) FetchFolderPictures();

  // Mode 2 adds screenshots, mode 3 screenshots and games, other modes nothing. In mode 3 a game
  // with Screen "a.gif" and File "b" gives three paths: the picture, "b.jad" and "b.jar". They are
  // gathered in one list so that their sizes are asked together.
  QStringList files;
  if (settings_.UpdateMode == 2 || settings_.UpdateMode == 3) {
    for (const TJavaBaseItem& g : catalogue_.Games)
      if (UsableName(g.Screen)) files << UpdatePath::kScreenFolder + g.Screen;
  }
  if (settings_.UpdateMode == 3) {
    for (const TJavaBaseItem& g : catalogue_.Games)
      if (UsableName(g.File))
        files << UpdatePath::kGamesFolder + g.File + QStringLiteral(".jad")
              << UpdatePath::kGamesFolder + g.File + QStringLiteral(".jar");
  }
  FetchAll(files);
}

void TUpdater::FinishCommand() {
  // Sizes left over from a stopped command must not be compared in a later one, when the server
  // may hold other files.
  prefetched_.clear();
  view_.SetWorking(false);
  view_.SetProgress(100, 0);
  view_.SetTransferText(QString());
}

namespace {

// Runs a command body; a failing step ends it through the error box.
// Returns true when the body ran to its end.
template <typename Body>
bool RunStep(TUpdateView& view, Body&& body) {
  // Both kinds of exception become a false return, so the caller's clean-up after RunStep still
  // takes place.
  try {
    body();
    return true;
  } catch (const TUpdateStop& stop) {
    const QString text = QString::fromUtf8(stop.what());
    view.LogLine(QLatin1Char(' ') + text);
    view.ShowError(text);
  } catch (const std::exception& e) {
    view.ShowError(QString::fromUtf8(e.what()));
  }
  return false;
}

}  // namespace

void TUpdater::UpdateCatalogue(const TUpdateSettings& settings) {
  YesToAll = false;
  NoToAll = false;
  if (!view_.Working()) {
    StartCommand(settings, UpdateText::kUpdateStopped);
    // The closing message appears while Working is still set, so no other command can start while
    // it is shown.
    if (RunStep(view_, [this] { RunCatalogueUpdate(); })) ReportEnd(UpdateText::kUpdated);
    view_.SetWorking(false);
  }
  EndUpdate();
}

void TUpdater::EndUpdate() {
  prefetched_.clear();
  // Answers given "to all" end with the update; otherwise they would also decide the question in a
  // later DownloadGame.
  YesToAll = false;
  NoToAll = false;
  view_.SetProgress(100, 0);
  view_.SetTransferText(QString());
}

void TUpdater::DownloadGame(const TUpdateSettings& settings, const QString& gameFile) {
  if (view_.Working()) return;
  StartCommand(settings, UpdateText::kDownloadStopped);
  RunStep(view_, [&] {
    const QString folder = LocalPath(UpdatePath::kGamesFolder);
    if (!QDir().mkpath(folder)) throw TUpdateError(UpdateText::kNoFolder + folder);
    if (!IsSafeCatalogueFileName(gameFile)) throw TUpdateError(UpdateText::kBadName.arg(gameFile));
    // With statusEnds set, an error status for the .jad ends the command before the .jar is
    // requested.
    DownloadFile(UpdatePath::kGamesFolder + gameFile + QStringLiteral(".jad"), true);
    DownloadFile(UpdatePath::kGamesFolder + gameFile + QStringLiteral(".jar"), true);
    // Only failed transfers are counted, so files that were unchanged or declined also lead to
    // GameDownloaded.
    if (failures_ == 0) view_.GameDownloaded();
    ReportEnd(UpdateText::kGameDone);
  });
  FinishCommand();
}

void TUpdater::DownloadScreenshot(const TUpdateSettings& settings, const QString& screen) {
  if (view_.Working()) return;
  StartCommand(settings, UpdateText::kDownloadStopped);
  RunStep(view_, [&] {
    if (!QDir().mkpath(LocalPath(UpdatePath::kScreenFolder))) throw TUpdateError(UpdateText::kNoScreenFolder);
    if (!IsSafeCatalogueFileName(screen)) throw TUpdateError(UpdateText::kBadName.arg(screen));
    DownloadFile(UpdatePath::kScreenFolder + screen, true);
    // Called whatever DownloadFile returned, so an unchanged picture is passed on like a fetched
    // one. Text returned here goes to the error box in place of the closing message.
    const QString shown = view_.ScreenshotDownloaded(LocalPath(UpdatePath::kScreenFolder + screen));
    if (!shown.isEmpty()) throw TUpdateError(shown);
    ReportEnd(UpdateText::kScreenDone);
  });
  FinishCommand();
}
