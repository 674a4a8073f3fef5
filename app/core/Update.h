// SPDX-License-Identifier: GPL-2.0-or-later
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
// - A server or proxy that cannot be reached, refuses the connection or the
//   proxy login, or answers the command's first file with an error status,
//   ends the command with one log line and one error box naming the host
//   and the cause, instead of failing once per file.  Any other failed file
//   is logged and counted; the command then ends with an error box instead
//   of its success message.
// - A local file whose server size cannot be had is kept as it is: no
//   question, no fetch.
#ifndef TELLURIN_UPDATE_H
#define TELLURIN_UPDATE_H

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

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
  int ProxyPort = 0;  // 0 = 80
  QString ProxyUser;
  QString ProxyPassword;
};
// From the settings file's values; a proxy port that is not a number gives 0.
TUpdateSettings UpdateSettingsFrom(const TAppSettings& settings);

// What DownloadFile did.
enum class TDownloadResult {
  Fetched,      // fetched and in place
  Unchanged,    // the local file has the server's size
  SizeUnknown,  // the server announces no size; the local file is kept
  Declined,     // the size differs and the answer was No / No to all
  Failed,       // the fetch failed; the local file (if any) is untouched
  Refused,      // the path would leave the program folder
};

namespace UpdateText {
inline QString CheckSize() { return QCoreApplication::translate("UpdateText", " Проверяю размер файла %1."); }
inline QString Fetching() {
  return QCoreApplication::translate("UpdateText", " Получение файла %1 (рамер %2 байт).");
}
inline QString Done() {
  return QCoreApplication::translate("UpdateText", " Файл %1 успешно скачан! (%2байт.)");
}
inline QString Failed() {
  return QCoreApplication::translate("UpdateText", " Произошла ошибка при скачивании файла %1");
}
inline QString FailedStatus() {
  return QCoreApplication::translate("UpdateText",
                                     " Произошла ошибка при скачивании файла %1: сервер ответил HTTP %2.");
}
inline QString SizeUnknown() {
  return QCoreApplication::translate("UpdateText",
                                     " Сервер не сообщает размер файла %1, файл оставлен как есть.");
}
inline QString UpdateStopped() {
  return QCoreApplication::translate("UpdateText", "Обновление прервано: %1.");
}
inline QString DownloadStopped() {
  return QCoreApplication::translate("UpdateText", "Загрузка прервана: %1.");
}
inline QString Unreachable() { return QCoreApplication::translate("UpdateText", "сервер %1 недоступен"); }
inline QString Refused() {
  return QCoreApplication::translate("UpdateText", "сервер %1 не принимает соединения");
}
inline QString Status() {
  return QCoreApplication::translate("UpdateText", "сервер %1 ответил на запрос файла %2 ошибкой HTTP %3");
}
inline QString ProxyUnreachable() {
  return QCoreApplication::translate("UpdateText", "прокси-сервер %1 недоступен");
}
inline QString ProxyLogin() {
  return QCoreApplication::translate("UpdateText", "прокси-сервер %1 не принял имя пользователя и пароль");
}
inline QString SampleAddress() {
  return QCoreApplication::translate(
      "UpdateText",
      " В настройках всё ещё адрес сервера из примера (%1): укажите адрес своего сервера обновлений.");
}
inline QString SomeFailed() {
  return QCoreApplication::translate("UpdateText", "Не удалось получить файлов: %1. Подробности в журнале.");
}
inline QString SizeChanged() {
  return QCoreApplication::translate("UpdateText", "Размер файла %1 изменился. Обновить?");
}
inline QString Updated() {
  return QCoreApplication::translate("UpdateText", "База данных успешно обновлена!");
}
inline QString GameDone() { return QCoreApplication::translate("UpdateText", "Игра успешно скачана!"); }
inline QString ScreenDone() { return QCoreApplication::translate("UpdateText", "Файл успешно загружен!"); }
inline QString NoFolder() { return QCoreApplication::translate("UpdateText", "Не могу создать папку%1"); }
inline QString NoScreenFolder() {
  return QCoreApplication::translate("UpdateText", "Не могу создать папку ./Base/screen/");
}
inline QString NoListFile() { return QCoreApplication::translate("UpdateText", "Не могу прочитать файл %1"); }
inline QString SkippedName() {
  return QCoreApplication::translate("UpdateText", " Пропущено недопустимое имя файла: %1");
}
inline QString BadName() { return QCoreApplication::translate("UpdateText", "Недопустимое имя файла: %1"); }
inline QString NoCatalogueInArchive() {
  return QCoreApplication::translate("UpdateText", " В архиве %1 нет файла Javadata.xml, база не заменена.");
}
inline QString CatalogueNotTaken() {
  return QCoreApplication::translate("UpdateText", " База из архива %1 не принята, оставлена прежняя: %2");
}
inline QString NoGoodCopy() {
  return QCoreApplication::translate("UpdateText", " Не удалось сохранить копию базы %1: %2");
}
// A member of the archive that was not unpacked, and why.
inline QString MemberDropped() {
  return QCoreApplication::translate("UpdateText", " Файл %1 из архива %2 не распакован: %3.");
}
inline QString NotOfCatalogue() {
  return QCoreApplication::translate("UpdateText", "он не относится к базе");
}
inline QString MemberTooLarge() {
  return QCoreApplication::translate("UpdateText", "он больше допустимых %1 байт");
}
inline QString MemberRatio() {
  return QCoreApplication::translate("UpdateText", "он сжат более чем в %1 раз");
}
inline QString MemberLonger() {
  return QCoreApplication::translate("UpdateText", "он длиннее, чем сказано в архиве (%1 байт)");
}
inline QString MemberNotAFile() {
  return QCoreApplication::translate("UpdateText", "это не обычный файл, а ссылка или устройство");
}
inline QString MemberUnsafeName() {
  return QCoreApplication::translate("UpdateText", "его имя выводит за папку программы");
}
inline QString DiskFree() {
  return QCoreApplication::translate("UpdateText", "на диске нет места (свободно %1 байт)");
}
inline QString DiskFull() { return QCoreApplication::translate("UpdateText", "на диске нет места"); }
inline QString WriteFailed() { return QCoreApplication::translate("UpdateText", "ошибка записи: %1"); }
// Fetches stopped by a limit or refused.
inline QString FailedTooLarge() {
  return QCoreApplication::translate(
      "UpdateText",
      " Произошла ошибка при скачивании файла %1: он больше допустимых %2 байт, приём остановлен.");
}
inline QString FailedNoLength() {
  return QCoreApplication::translate(
      "UpdateText",
      " Произошла ошибка при скачивании файла %1: сервер не сообщил длину файла, приём остановлен.");
}
inline QString FailedRedirect() {
  return QCoreApplication::translate(
      "UpdateText",
      " Произошла ошибка при скачивании файла %1: переадресация на %2 отклонена (другой сервер).");
}
inline QString FailedRedirects() {
  return QCoreApplication::translate("UpdateText",
                                     " Произошла ошибка при скачивании файла %1: больше %2 переадресаций.");
}
inline QString FailedDiskFull() {
  return QCoreApplication::translate("UpdateText",
                                     " Произошла ошибка при скачивании файла %1: на диске нет места для %2.");
}
// Signed catalogues.
inline QString Unsigned() {
  return QCoreApplication::translate("UpdateText",
                                     "архив %1 не подписан (нет файла %2), а ключ %3 требует подписи");
}
inline QString BadSignature() {
  return QCoreApplication::translate("UpdateText", "подпись архива %1 не сходится с ключом %2");
}
inline QString BadKey() { return QCoreApplication::translate("UpdateText", "ключ %1 не читается: %2"); }
inline QString SignatureGood() {
  return QCoreApplication::translate("UpdateText", " Подпись архива %1 проверена ключом %2.");
}
}  // namespace UpdateText

// The most the update takes of each kind of file.  A game's files may be
// twice its size in the catalogue and 64 KiB more, up to kGameBytes; a game
// with no size there gets kGameBytes.
namespace UpdateLimit {
inline constexpr qint64 kArchiveBytes = 128 * 1024 * 1024;
inline constexpr qint64 kNewsBytes = 1024 * 1024;
inline constexpr qint64 kListBytes = 1024 * 1024;
inline constexpr qint64 kPictureBytes = 4 * 1024 * 1024;  // folder pictures and screenshots
inline constexpr qint64 kGameBytes = 32 * 1024 * 1024;
inline constexpr qint64 kGameMarginBytes = 64 * 1024;
// An archive member other than the catalogue (whose limit is the
// catalogue's own), and how far any member may expand.
inline constexpr qint64 kMemberBytes = kGameBytes;
inline constexpr int kExpansionRatio = 250;
}  // namespace UpdateLimit
// The limit of a game's files from its Size in the catalogue.
qint64 GameFileLimit(const QString& size);

// Server and local names of the files the update uses.
// The update server address of the sample settings a fresh install starts
// with.
inline const QString kSampleServerAddress = QStringLiteral("http://127.0.0.1:8080/");

namespace UpdatePath {
inline const QString kArchive = QStringLiteral("Javadata.zip");
inline const QString kSignature = QStringLiteral("Javadata.zip.sig");
inline const QString kCatalogue = QStringLiteral("Javadata.xml");
inline const QString kNews = QStringLiteral("Base/news.new");
inline const QString kDirList = QStringLiteral("Base/dir/dir.lst");
inline const QString kDirFolder = QStringLiteral("Base/dir/");
inline const QString kScreenFolder = QStringLiteral("Base/screen/");
inline const QString kGamesFolder = QStringLiteral("Base/games/");
}  // namespace UpdatePath

// Ends a command whose server cannot serve it; what() is the text of its
// log line and error box, in UTF-8.
class TUpdateStop : public std::runtime_error {
 public:
  explicit TUpdateStop(const QString& text) : std::runtime_error(text.toStdString()) {}
};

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
  // of the running command (or the last one), taking at most `limit` bytes.
  // A failure that leaves no hope for the command's other files raises
  // TUpdateStop; so does an error status when statusEnds is set.
  TDownloadResult DownloadFile(const QString& path, qint64 limit, bool statusEnds = false);

  // The public key an update's archive must be signed with; no file there:
  // archives are taken unsigned.
  QString TrustedKeyPath;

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
  // Settings, the text a stopped command logs, no failures yet, Working.
  void StartCommand(const TUpdateSettings& settings, const QString& stopText);
  // The success message, or the count of failed files in the error box.
  void ReportEnd(const QString& success);
  QString LocalPath(const QString& relative) const;
  void UnpackCatalogue();
  // Puts the checked catalogue in place, and its copy for a start whose
  // catalogue cannot be loaded.
  void InstallCatalogue(const QString& fresh);
  // The archive's members that the checked catalogue names; the others are
  // logged and left.
  void UnpackCatalogueFiles(const TCatalogue& checked);
  // The trusted key, when there is one; stops the update when its file
  // cannot be read.
  std::optional<QByteArray> TrustedKey() const;
  // Stops the update unless the fetched archive carries a good signature.
  void CheckSignature(const QByteArray& key);
  void FetchFolderPictures();
  void RunCatalogueUpdate();
  void FinishCommand();
  // Ends the running command when the error leaves no hope for its other
  // files; else logs the file's failure.
  void Failed(const QString& path, const THttpError& error, bool statusEnds);
  void EndUpdate();
  // Asks the server sizes of those paths that have a local copy, all at
  // once; DownloadFile then takes them from here instead of asking again.
  void PrefetchSizes(const QStringList& paths);
  // With a local copy of path: its server size (into serverSize), and what
  // DownloadFile ends with when the copy stays; nullopt to fetch the file.
  std::optional<TDownloadResult> WeighLocalCopy(const QString& path, const QUrl& url, qint64 localSize,
                                                qint64 limit, bool statusEnds, qint64& serverSize);
  // The size question, or the blanket answer given before.
  bool MayReplace(const QString& path);
  // DownloadFile of each path, in order, with the sizes asked ahead; every
  // file takes at most its limit.
  struct TFetch {
    QString Path;
    qint64 Limit;
  };
  void FetchAll(const std::vector<TFetch>& files);
  // A catalogue or list name that may become part of a path; logs the
  // others (empty ones silently).
  bool UsableName(const QString& name);

  TUpdateView& view_;
  const TCatalogue& catalogue_;
  QString folder_;
  TUpdateSettings settings_;
  QHash<QString, TRemoteSize> prefetched_;  // path -> server size, for one command
  int failures_ = 0;                        // files of the command that failed
  QString stopText_;                        // "%1" is the cause
};

#endif
