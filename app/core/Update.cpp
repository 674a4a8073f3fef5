// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/CatalogueSignature.h"
#include "platform/AtomicFile.h"

namespace {

// A step that ends the running command; what() holds the text for the
// error box in UTF-8, like every error the program raises.
class TUpdateError : public std::runtime_error {
 public:
  explicit TUpdateError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString DropReason(TUnzDropReason reason, qint64 figure) {
  switch (reason) {
    case kUnzTooLarge:
      return UpdateText::MemberTooLarge().arg(figure);
    case kUnzRatio:
      return UpdateText::MemberRatio().arg(figure);
    case kUnzNoSpace:
      return figure < 0 ? UpdateText::DiskFull() : UpdateText::DiskFree().arg(figure);
    case kUnzLongerThanSaid:
      return UpdateText::MemberLonger().arg(figure);
    case kUnzNotAFile:
      return UpdateText::MemberNotAFile();
    case kUnzUnsafeName:
      return UpdateText::MemberUnsafeName();
    case kUnzWriteFailed:
    default:
      return UpdateText::WriteFailed().arg(QString::fromLocal8Bit(std::strerror(int(figure))));
  }
}

// The whole of a small file, or nullopt when it cannot be read or is longer
// than limit.
std::optional<QByteArray> ReadSmallFile(const QString& path, qint64 limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return std::nullopt;
  // Room for the file as it stands: one that grew meanwhile is refused.
  const qint64 size = file.size();
  QByteArray bytes = file.read(size + 1);
  if (bytes.size() > size || file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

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

qint64 GameFileLimit(const QString& size) {
  bool ok = false;
  const qint64 bytes = size.trimmed().toLongLong(&ok);
  if (!ok || bytes < 0 || bytes > UpdateLimit::kGameBytes) return UpdateLimit::kGameBytes;
  return std::min(UpdateLimit::kGameBytes, 2 * bytes + UpdateLimit::kGameMarginBytes);
}

TUpdater::TUpdater(TUpdateView& view, const TCatalogue& catalogue, QString programFolder)
    : TrustedKeyPath(KeyFolder() + QLatin1String(CatalogueSignature::kTrustedKeyFileName)),
      view_(view),
      catalogue_(catalogue),
      folder_(std::move(programFolder)) {
  Zip1.ShowProgressDialog = false;
  Zip1.MaxExpansionRatio = UpdateLimit::kExpansionRatio;
  // A file of the catalogue that is not unpacked is one the update did not
  // get: the end says so (the catalogue itself is counted where it is missed).
  Zip1.OnZEDDropEvent = [this](TZip&, const QString& name, TUnzDropReason reason, qint64 figure) {
    if (name != UpdatePath::kCatalogue) ++failures_;
    view_.LogLine(UpdateText::MemberDropped().arg(name, UpdatePath::kArchive, DropReason(reason, figure)));
  };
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

void TUpdater::ReportEnd(const QString& success) {
  if (failures_ == 0)
    view_.ShowInformation(success);
  else
    view_.ShowError(UpdateText::SomeFailed().arg(failures_));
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
      return UpdateText::Unreachable().arg(e.Host);
    case THttpFailure::Refused:
      return UpdateText::Refused().arg(e.Host);
    case THttpFailure::Status:
      return UpdateText::Status().arg(e.Host, path, QString::number(e.Status));
    case THttpFailure::ProxyUnreachable:
      return UpdateText::ProxyUnreachable().arg(e.Host);
    case THttpFailure::ProxyLogin:
      return UpdateText::ProxyLogin().arg(e.Host);
    default:
      return e.Detail;
  }
}

// The log line of a failed file, naming the cause where it is known.
QString FailureLine(const QString& address, const QString& path, const THttpError& e) {
  switch (e.Failure) {
    case THttpFailure::Status:
      return UpdateText::FailedStatus().arg(address).arg(e.Status);
    case THttpFailure::TooLarge:
      return UpdateText::FailedTooLarge().arg(address).arg(e.Limit);
    case THttpFailure::NoLength:
      return UpdateText::FailedNoLength().arg(address);
    case THttpFailure::Redirect:
      return e.Target.isEmpty() ? UpdateText::FailedRedirects().arg(address).arg(e.Limit)
                                : UpdateText::FailedRedirect().arg(address, e.Target);
    case THttpFailure::LocalWrite:
      if (e.DiskFull) return UpdateText::FailedDiskFull().arg(address, path);
      [[fallthrough]];
    default:
      return UpdateText::Failed().arg(address);
  }
}

}  // namespace

void TUpdater::Failed(const QString& path, const THttpError& error, bool statusEnds) {
  if (error.EndsEverything() || (statusEnds && error.Failure == THttpFailure::Status)) {
    QString text = (stopText_.isEmpty() ? UpdateText::DownloadStopped() : stopText_).arg(Cause(error, path));
    if (settings_.ServerAddress == kSampleServerAddress)
      text += UpdateText::SampleAddress().arg(kSampleServerAddress);
    throw TUpdateStop(text);
  }
  ++failures_;
  view_.LogLine(FailureLine(settings_.ServerAddress + path, path, error));
  // The command goes on with its next step and clears Working itself at
  // its end, so another command cannot start in between.
  view_.SetProgress(100, 0);
  view_.SetTransferText(QString());
  view_.ClearStatusDetail();
}

bool TUpdater::MayReplace(const QString& path) {
  if (YesToAll) return true;
  if (NoToAll) return false;
  switch (view_.AskSizeChanged(UpdateText::SizeChanged().arg(path))) {
    case TSizeAnswer::No:
      return false;
    case TSizeAnswer::NoToAll:
      NoToAll = true;
      return false;
    case TSizeAnswer::YesToAll:
      YesToAll = true;
      return true;
    case TSizeAnswer::Yes:
    case TSizeAnswer::Closed:
      break;
  }
  return true;
}

std::optional<TDownloadResult> TUpdater::WeighLocalCopy(const QString& path, const QUrl& url,
                                                        qint64 localSize, qint64 limit, bool statusEnds,
                                                        qint64& serverSize) {
  const auto known = prefetched_.constFind(path);
  TRemoteSize size;
  if (known != prefetched_.constEnd()) {
    size = *known;
    prefetched_.erase(known);
  } else {
    size = HTTPGetFile.QueryRemoteSize(url);
  }
  if (size.Error.Failure != THttpFailure::None) {
    Failed(path, size.Error, statusEnds);
    return TDownloadResult::Failed;
  }
  // Without a size there is nothing to compare: the local copy stays.
  if (size.Size < 0) {
    view_.LogLine(UpdateText::SizeUnknown().arg(path));
    return TDownloadResult::SizeUnknown;
  }
  serverSize = size.Size;
  if (localSize == serverSize) return TDownloadResult::Unchanged;
  // Nobody is asked about a file that would not be taken.
  if (limit >= 0 && serverSize > limit) {
    THttpError tooLarge;
    tooLarge.Failure = THttpFailure::TooLarge;
    tooLarge.Limit = limit;
    Failed(path, tooLarge, statusEnds);
    return TDownloadResult::Failed;
  }
  if (!MayReplace(path)) return TDownloadResult::Declined;
  return std::nullopt;
}

TDownloadResult TUpdater::DownloadFile(const QString& path, qint64 limit, bool statusEnds) {
  if (!IsSafeRelativePath(path)) return TDownloadResult::Refused;

  const QString address = settings_.ServerAddress + path;
  const QUrl url = UpdateUrl(settings_.ServerAddress, path);
  const QString local = LocalPath(path);
  view_.LogLine(UpdateText::CheckSize().arg(address));

  // With no local copy the file is fetched whatever its size, so the size
  // comes with the answer to the fetch instead of a request of its own.
  const QFileInfo info(local);
  const bool present = info.exists();
  qint64 serverSize = -1;
  if (present) {
    if (const auto weighed = WeighLocalCopy(path, url, info.size(), limit, statusEnds, serverSize))
      return *weighed;
  }

  view_.SetTransferText(path);
  bool logged = false;
  auto logFetching = [&](qint64 size) {
    if (logged) return;
    logged = true;
    view_.LogLine(UpdateText::Fetching().arg(path, QString::number(size)));
  };
  if (present) logFetching(serverSize);
  QDir().mkpath(QFileInfo(local).absolutePath());

  HTTPGetFile.URL = url;
  HTTPGetFile.FileName = local;
  HTTPGetFile.MaxSize = limit;
  HTTPGetFile.OnHeaders = logFetching;
  HTTPGetFile.OnProgress = [this](qint64 total, qint64 done) { view_.SetProgress(total, done); };
  HTTPGetFile.OnDoneFile = [&](const QString&, qint64 size) {
    view_.LogLine(UpdateText::Done().arg(address, QString::number(size)));
  };
  const bool done = HTTPGetFile.GetFile();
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
  QTemporaryDir unpacked(folder_ + QStringLiteral("/.update-XXXXXX"));
  if (!unpacked.isValid())
    throw TUpdateError(UpdateText::NoFolder().arg(folder_ + QStringLiteral("/.update")));
  // A bad archive raises here, before anything of the catalogue changed.
  Zip1.SetArchiveFileName(archive);
  Zip1.ExtractFlags = kZipUpdate;

  // The catalogue first, into a folder of its own; it replaces the current
  // one only when it came out whole and loads without a fault.
  Zip1.TargetFolder = unpacked.path();
  Zip1.NameList = QStringList{UpdatePath::kCatalogue};
  Zip1.MaxMemberSize = CatalogueLimit::kFileBytes;
  Zip1.Extract();
  const QString fresh = unpacked.path() + QLatin1Char('/') + UpdatePath::kCatalogue;
  if (!QFileInfo(fresh).isFile()) {
    ++failures_;
    view_.LogLine(UpdateText::NoCatalogueInArchive().arg(UpdatePath::kArchive));
    return;
  }
  TCatalogue checked;
  const TCatalogueLoadResult load =
      checked.LoadFile(fresh, unpacked.path() + QStringLiteral("/javabase.tmp"), UpdatePath::kCatalogue);
  if (!load.Error.isEmpty()) {
    ++failures_;
    view_.LogLine(UpdateText::CatalogueNotTaken().arg(UpdatePath::kArchive, load.Error));
    return;
  }
  InstallCatalogue(fresh);
  UnpackCatalogueFiles(checked);
}

namespace {

// Copies the file whole through a work file, so the target is either the
// old one or the new one; an empty text, else why it failed.
QString CopyWhole(const QString& from, const QString& to) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) return in.errorString();
  platform::AtomicFile out;
  if (!out.Open(QFile::encodeName(to).toStdString()))
    return QString::fromLocal8Bit(std::strerror(out.ErrorNumber()));
  std::vector<char> buffer(1 << 20);
  for (qint64 n; (n = in.read(buffer.data(), qint64(buffer.size()))) != 0;)
    if (n < 0 || !out.Write(buffer.data(), size_t(n)))
      return n < 0 ? in.errorString() : QString::fromLocal8Bit(std::strerror(out.ErrorNumber()));
  if (!out.Commit()) return QString::fromLocal8Bit(std::strerror(out.ErrorNumber()));
  return {};
}

}  // namespace

void TUpdater::InstallCatalogue(const QString& fresh) {
  // The copy first: a start after a failed replacement still finds it.
  const QString good = LocalPath(kGoodCatalogueName);
  if (const QString why = CopyWhole(fresh, good); !why.isEmpty())
    view_.LogLine(UpdateText::NoGoodCopy().arg(good, why));
  const QString target = LocalPath(UpdatePath::kCatalogue);
  if (const QString why = CopyWhole(fresh, target); !why.isEmpty())
    throw TUpdateError(
        QCoreApplication::translate("TUpdater", "Не могу заменить файл %1: %2").arg(target, why));
}

namespace {

// The files under Base/ that a catalogue names, as relative paths.
QSet<QString> CatalogueFiles(const TCatalogue& catalogue) {
  QSet<QString> files{UpdatePath::kNews};
  for (const TFolderItem& f : catalogue.Folders)
    if (IsSafeCatalogueFileName(f.Pic)) files.insert(UpdatePath::kDirFolder + f.Pic + QStringLiteral(".gif"));
  for (const TJavaBaseItem& g : catalogue.Games) {
    if (IsSafeCatalogueFileName(g.Screen)) files.insert(UpdatePath::kScreenFolder + g.Screen);
    if (!IsSafeCatalogueFileName(g.File)) continue;
    files.insert(UpdatePath::kGamesFolder + g.File + QStringLiteral(".jad"));
    files.insert(UpdatePath::kGamesFolder + g.File + QStringLiteral(".jar"));
  }
  return files;
}

}  // namespace

void TUpdater::UnpackCatalogueFiles(const TCatalogue& checked) {
  const QSet<QString> known = CatalogueFiles(checked);
  QStringList names;
  for (const TFileInfo& f : Zip1.Files()) {
    // Folders are made on the way to the files in them.
    if (f.Name == UpdatePath::kCatalogue || f.Name.endsWith(QLatin1Char('/'))) continue;
    if (known.contains(SafeEntryPath(f.Name).join(QLatin1Char('/'))))
      names << f.Name;
    else
      view_.LogLine(
          UpdateText::MemberDropped().arg(f.Name, UpdatePath::kArchive, UpdateText::NotOfCatalogue()));
  }
  if (names.isEmpty()) return;
  // Existing files are replaced only by newer ones.
  Zip1.TargetFolder = folder_;
  Zip1.NameList = names;
  Zip1.MaxMemberSize = UpdateLimit::kMemberBytes;
  Zip1.Extract();
}

std::optional<QByteArray> TUpdater::TrustedKey() const {
  if (!QFileInfo::exists(TrustedKeyPath)) return std::nullopt;
  const std::optional<QByteArray> text = ReadSmallFile(TrustedKeyPath, CatalogueSignature::kMaxTextBytes);
  std::optional<QByteArray> key;
  if (text) key = CatalogueSignature::FromText(*text, CatalogueSignature::kPublicKeyBytes);
  if (!key)
    throw TUpdateStop(UpdateText::UpdateStopped().arg(UpdateText::BadKey().arg(
        TrustedKeyPath, text ? QCoreApplication::translate("TUpdater", "это не открытый ключ")
                             : QCoreApplication::translate("TUpdater", "файл не читается"))));
  return key;
}

void TUpdater::CheckSignature(const QByteArray& key) {
  const QString signaturePath = LocalPath(UpdatePath::kSignature);
  const bool fetched =
      DownloadFile(UpdatePath::kSignature, CatalogueSignature::kMaxTextBytes) == TDownloadResult::Fetched;
  const std::optional<QByteArray> text =
      fetched ? ReadSmallFile(signaturePath, CatalogueSignature::kMaxTextBytes) : std::nullopt;
  QFile::remove(signaturePath);
  if (!text)
    throw TUpdateStop(UpdateText::UpdateStopped().arg(
        UpdateText::Unsigned().arg(UpdatePath::kArchive, UpdatePath::kSignature, TrustedKeyPath)));
  const std::optional<QByteArray> signature =
      CatalogueSignature::FromText(*text, CatalogueSignature::kSignatureBytes);
  const std::optional<QByteArray> archive =
      ReadSmallFile(LocalPath(UpdatePath::kArchive), UpdateLimit::kArchiveBytes);
  if (!signature || !archive || !CatalogueSignature::Verify(*archive, *signature, key))
    throw TUpdateStop(UpdateText::UpdateStopped().arg(
        UpdateText::BadSignature().arg(UpdatePath::kArchive, TrustedKeyPath)));
  view_.LogLine(UpdateText::SignatureGood().arg(UpdatePath::kArchive, TrustedKeyPath));
}

bool TUpdater::UsableName(const QString& name) {
  if (IsSafeCatalogueFileName(name)) return true;
  if (!name.isEmpty()) view_.LogLine(UpdateText::SkippedName().arg(name));
  return false;
}

void TUpdater::FetchAll(const std::vector<TFetch>& files) {
  QStringList paths;
  for (const TFetch& f : files) paths << f.Path;
  PrefetchSizes(paths);
  for (const TFetch& f : files) DownloadFile(f.Path, f.Limit);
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
  DownloadFile(UpdatePath::kDirList, UpdateLimit::kListBytes);
  const QString listPath = LocalPath(UpdatePath::kDirList);
  QFile list(listPath);
  if (!list.open(QIODevice::ReadOnly)) throw TUpdateError(UpdateText::NoListFile().arg(listPath));
  const QByteArray text = list.readAll();
  list.close();
  // Up to the line "<end>", or to the end of the file when it has none.
  std::vector<TFetch> pictures;
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const QString name = DecodeWindows1251(line);
    if (name == QLatin1String("<end>")) break;
    if (UsableName(name))
      pictures.push_back(
          {UpdatePath::kDirFolder + name + QStringLiteral(".gif"), UpdateLimit::kPictureBytes});
  }
  FetchAll(pictures);
  QFile::remove(listPath);
}

void TUpdater::RunCatalogueUpdate() {
  const QString archive = LocalPath(UpdatePath::kArchive);
  // A leftover of an interrupted run is never unpacked: the archive and its
  // signature are always fetched anew.
  QFile::remove(archive);
  QFile::remove(LocalPath(UpdatePath::kSignature));
  const std::optional<QByteArray> key = TrustedKey();
  // A server that cannot give the archive ends the update here.
  const bool fetched =
      DownloadFile(UpdatePath::kArchive, UpdateLimit::kArchiveBytes, true) == TDownloadResult::Fetched;
  {
    // Deleted after unpacking, also when unpacking failed.
    struct TRemove {
      QString path;
      ~TRemove() { QFile::remove(path); }
    } removeArchive{archive};
    if (fetched && key) CheckSignature(*key);
    if (fetched) UnpackCatalogue();
  }

  const QString loadError = view_.ReloadCatalogue();
  if (!loadError.isEmpty()) throw TUpdateError(loadError);

  DownloadFile(UpdatePath::kNews, UpdateLimit::kNewsBytes);
  if (settings_.UpdateFolderPictures) FetchFolderPictures();

  std::vector<TFetch> files;
  if (settings_.UpdateMode == 2 || settings_.UpdateMode == 3) {
    for (const TJavaBaseItem& g : catalogue_.Games)
      if (UsableName(g.Screen))
        files.push_back({UpdatePath::kScreenFolder + g.Screen, UpdateLimit::kPictureBytes});
  }
  if (settings_.UpdateMode == 3) {
    for (const TJavaBaseItem& g : catalogue_.Games) {
      if (!UsableName(g.File)) continue;
      const qint64 limit = GameFileLimit(g.Size);
      files.push_back({UpdatePath::kGamesFolder + g.File + QStringLiteral(".jad"), limit});
      files.push_back({UpdatePath::kGamesFolder + g.File + QStringLiteral(".jar"), limit});
    }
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
    StartCommand(settings, UpdateText::UpdateStopped());
    if (RunStep(view_, [this] { RunCatalogueUpdate(); })) ReportEnd(UpdateText::Updated());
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
  StartCommand(settings, UpdateText::DownloadStopped());
  RunStep(view_, [&] {
    const QString folder = LocalPath(UpdatePath::kGamesFolder);
    if (!QDir().mkpath(folder)) throw TUpdateError(UpdateText::NoFolder().arg(folder));
    if (!IsSafeCatalogueFileName(gameFile)) throw TUpdateError(UpdateText::BadName().arg(gameFile));
    // The size of the first game of that file in the catalogue.
    const auto game = std::find_if(catalogue_.Games.begin(), catalogue_.Games.end(),
                                   [&](const TJavaBaseItem& g) { return g.File == gameFile; });
    const qint64 limit = GameFileLimit(game == catalogue_.Games.end() ? QString() : game->Size);
    DownloadFile(UpdatePath::kGamesFolder + gameFile + QStringLiteral(".jad"), limit, true);
    DownloadFile(UpdatePath::kGamesFolder + gameFile + QStringLiteral(".jar"), limit, true);
    if (failures_ == 0) view_.GameDownloaded();
    ReportEnd(UpdateText::GameDone());
  });
  FinishCommand();
}

void TUpdater::DownloadScreenshot(const TUpdateSettings& settings, const QString& screen) {
  if (view_.Working()) return;
  StartCommand(settings, UpdateText::DownloadStopped());
  RunStep(view_, [&] {
    if (!QDir().mkpath(LocalPath(UpdatePath::kScreenFolder)))
      throw TUpdateError(UpdateText::NoScreenFolder());
    if (!IsSafeCatalogueFileName(screen)) throw TUpdateError(UpdateText::BadName().arg(screen));
    DownloadFile(UpdatePath::kScreenFolder + screen, UpdateLimit::kPictureBytes, true);
    const QString shown = view_.ScreenshotDownloaded(LocalPath(UpdatePath::kScreenFolder + screen));
    if (!shown.isEmpty()) throw TUpdateError(shown);
    ReportEnd(UpdateText::ScreenDone());
  });
  FinishCommand();
}
