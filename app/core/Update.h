// The catalogue update and the single downloads from the update server.
//
// TUpdater holds the steps of the three commands of the main window (the
// catalogue update, the game download and the screenshot download) and
// DownloadFile, which fetches one file by its path relative to the program
// folder after comparing the local size with the server's.  What the
// commands need of the window goes through TUpdateView; TUpdater knows no
// widget.
//
// Safe forms kept here:
// - "Javadata.xml" is replaced only by a catalogue that was fetched and
//   unpacked whole (archive under a temporary name, catalogue unpacked into
//   a temporary folder, then renamed over the old one); a failed fetch or a
//   bad archive leaves the current catalogue as it is.
// - Every name that comes from the server or the catalogue (dir.lst lines,
//   game file names, screenshot names) must be a plain file name; others
//   are skipped.  DownloadFile itself refuses paths that leave the folder.
// - A fetched file replaces the local one only when it arrived complete.
// - The proxy password goes to the proxy only and is never logged.
#ifndef TELLURIN_UPDATE_H
#define TELLURIN_UPDATE_H

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/AppSettings.h"
#include "core/Catalogue.h"
#include "core/Download.h"
#include "core/Zip.h"

// Answer of the size-change question (Yes, No, No to all, Yes to all, or
// the box closed another way).
enum class TSizeAnswer { Yes, No, NoToAll, YesToAll, Closed };

// What the commands need of the main window.
class TUpdateView {
 public:
  virtual ~TUpdateView() = default;
  // The window's Working flag.  SetWorking(true) also disables the tree
  // view, SetWorking(false) enables it again.
  virtual bool Working() const = 0;
  virtual void SetWorking(bool working) = 0;
  // One log line; the window puts the time in front.
  virtual void LogLine(const QString& text) = 0;
  // The confirmation box "Размер файла ... изменился. Обновить?".
  virtual TSizeAnswer AskSizeChanged(const QString& question) = 0;
  virtual void ShowInformation(const QString& text) = 0;  // information box
  virtual void ShowError(const QString& text) = 0;        // error box
  // ProgressBar1.
  virtual void SetProgress(qint64 maximum, qint64 position) = 0;
  // Label6: the file being fetched; "" empties it.
  virtual void SetTransferText(const QString& text) = 0;
  // Empties status panel 4 (after a failed fetch).
  virtual void ClearStatusDetail() = 0;
  // LoadCatalogue and the tree.  Returns "" when done, else the error text.
  virtual QString ReloadCatalogue() = 0;
  // After a game download: hide SpeedButton2.
  virtual void GameDownloaded() = 0;
  // After a screenshot download: show the picture at `path` and hide
  // SpeedButton3.  Returns "" when shown, else the error text.
  virtual QString ScreenshotDownloaded(const QString& path) = 0;
};

// The settings the commands use.
struct TUpdateSettings {
  QString ServerAddress;  // prefix; paths are appended as they are
  int UpdateMode = 1;     // 1 catalogue, 2 + screenshots, 3 + game files
  bool UpdateFolderPictures = false;
  bool UseProxy = false;  // the box "Использовать прокси сервер"
  QString ProxyHost;
  int ProxyPort = 0;      // 0 = 80
  QString ProxyUser;
  QString ProxyPassword;
};
// From the settings file's values; a proxy port that is not a number gives 0.
TUpdateSettings UpdateSettingsFrom(const TAppSettings& settings);

// What DownloadFile did.
enum class TDownloadResult {
  Fetched,    // fetched and in place
  Unchanged,  // the local file has the server's size
  Declined,   // the size differs and the answer was No / No to all
  Failed,     // the fetch failed; the local file (if any) is untouched
  Refused,    // the path would leave the program folder
};

namespace UpdateText {
inline const QString kCheckSize = QStringLiteral(" Проверяю размер файла %1.");
inline const QString kFetching = QStringLiteral(" Получение файла %1 (рамер %2 байт).");
inline const QString kDone = QStringLiteral(" Файл %1 успешно скачан! (%2байт.)");
inline const QString kFailed = QStringLiteral(" Произошла ошибка при скачивании файла %1");
inline const QString kSizeChanged = QStringLiteral("Размер файла %1 изменился. Обновить?");
inline const QString kUpdated = QStringLiteral("База данных успешно обновлена!");
inline const QString kGameDone = QStringLiteral("Игра успешно скачана!");
inline const QString kScreenDone = QStringLiteral("Файл успешно загружен!");
inline const QString kNoFolder = QStringLiteral("Не могу создать папку");
inline const QString kNoScreenFolder = QStringLiteral("Не могу создать папку ./Base/screen/");
inline const QString kNoListFile = QStringLiteral("Не могу прочитать файл %1");
inline const QString kSkippedName = QStringLiteral(" Пропущено недопустимое имя файла: %1");
inline const QString kBadName = QStringLiteral("Недопустимое имя файла: %1");
inline const QString kNoCatalogueInArchive =
    QStringLiteral(" В архиве %1 нет файла Javadata.xml, база не заменена.");
}  // namespace UpdateText

// Server and local names of the files the update uses.
namespace UpdatePath {
inline const QString kArchive = QStringLiteral("Javadata.zip");
inline const QString kCatalogue = QStringLiteral("Javadata.xml");
inline const QString kNews = QStringLiteral("Base/news.new");
inline const QString kDirList = QStringLiteral("Base/dir/dir.lst");
inline const QString kDirFolder = QStringLiteral("Base/dir/");
inline const QString kScreenFolder = QStringLiteral("Base/screen/");
inline const QString kGamesFolder = QStringLiteral("Base/games/");
}  // namespace UpdatePath

class TUpdater {
 public:
  // programFolder: the folder every relative path is joined to (the
  // program's current folder).
  TUpdater(TUpdateView& view, const TCatalogue& catalogue, QString programFolder);

  // The catalogue update ("Обновить базу", SpeedButton8Click).
  void UpdateCatalogue(const TUpdateSettings& settings);
  // The download of the shown game (SpeedButton2Click): gameFile is the
  // game's File value (CurrentGameFile).
  void DownloadGame(const TUpdateSettings& settings, const QString& gameFile);
  // The download of the shown game's screenshot (SpeedButton3Click).
  void DownloadScreenshot(const TUpdateSettings& settings, const QString& screen);

  // Fetches one file by its relative path ("/" separated) with the settings
  // of the running command (or the last one).
  TDownloadResult DownloadFile(const QString& path);

  // Blanket answers to the size question; cleared at the start and end of
  // an update, kept by the single downloads.
  bool YesToAll = false;
  bool NoToAll = false;

  TZip Zip1;                 // the archive component (no progress window)
  THttpGetFile HTTPGetFile;  // the download component

  // True for a relative path that stays inside the program folder: not
  // empty, no "\", no leading "/", no drive letter, no "." or ".." part, no
  // empty part, no control character.
  static bool IsSafeRelativePath(const QString& path);

 private:
  void ApplySettings(const TUpdateSettings& settings);
  QString LocalPath(const QString& relative) const;
  void UnpackCatalogue();
  void FetchFolderPictures();
  void RunCatalogueUpdate();
  void FinishCommand();
  void EndUpdate();
  // Asks the server sizes of those paths that have a local copy, all at
  // once; DownloadFile then takes them from here instead of asking again.
  void PrefetchSizes(const QStringList& paths);
  // DownloadFile of each path, in order, with the sizes asked ahead.
  void FetchAll(const QStringList& paths);
  // A catalogue or list name that may become part of a path; logs the
  // others (empty ones silently).
  bool UsableName(const QString& name);

  TUpdateView& view_;
  const TCatalogue& catalogue_;
  QString folder_;
  TUpdateSettings settings_;
  QHash<QString, qint64> prefetched_;  // path -> server size, for one command
};

#endif
