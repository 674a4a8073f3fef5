// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's phone commands: connect, disconnect, a phone lost in the
// middle of a call, installing games and the Java suite registry rebuild.
// Every plug-in call is made from here, the long ones on a worker thread
// while the window serves its events; what the plug-in reported during a
// call decides what the log says about it.
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include "binding/PluginBinding.h"
#include "binding/SuiteRebuild.h"
#include "core/Catalogue.h"
#include "core/Update.h"
#include "ui/CommUnit.h"
#include "ui/GameChecks.h"
#include "ui/Icons.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"
#include "ui/PhoneWork.h"

namespace {

QString ConnectedText() { return QCoreApplication::translate("TMainForm", "Соединение установлено"); }
QString DisconnectHint() { return QCoreApplication::translate("TMainForm", "Отключиться от телефона"); }

// Why the phone is gone, as the plug-in told it: the cable pulled (its
// port's device went) or the line hung up (the phone restarted, say).
QString LossCause(const PluginReports& reports) {
  return reports.unplugged ? QCoreApplication::translate("TMainForm", "телефон отсоединён от компьютера")
                           : QCoreApplication::translate("TMainForm", "связь с телефоном потеряна");
}

// "COM1".."COM16" exactly give 1..16; anything else 0 (the plug-in takes port 1).
int PortNumber(const QString& name) {
  // The anchors admit nothing before or after the name: "COM01", "com1" and "COM17" all give 0.
  // For "COM12" the single digit alternative fails at the end anchor, so the second one captures
  // 12.
  static const QRegularExpression com(QStringLiteral("^COM([1-9]|1[0-6])$"));
  const QRegularExpressionMatch m = com.match(name);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The plug-in's connection events in the status panel, in the window's language.
QString PanelTextOfReport(const std::string& text) {
  if (text == kPluginUnpluggedReport) return QCoreApplication::translate("TMainForm", "Телефон отсоединён");
  if (text == "DISCONNECT") return QCoreApplication::translate("TMainForm", "Телефон отключён");
  if (text.rfind("CONNECT", 0) == 0) return QCoreApplication::translate("TMainForm", "Телефон подключён");
  return QString::fromStdString(text);
}

// Why a copy failed, from its result code and what the plug-in reported
// during it.
QString CopyFailure(int result, const PluginReports& reports) {
  if (reports.lost) return LossCause(reports);
  switch (result) {
    case FS_FILE_EXISTS:
      return QCoreApplication::translate("TMainForm", "файл уже есть в телефоне");
    case FS_FILE_NOTFOUND:
      return QCoreApplication::translate("TMainForm", "файл не найден");
    case FS_FILE_READERROR:
      return QCoreApplication::translate("TMainForm", "ошибка чтения файла");
    case FS_FILE_USERABORT:
      return QCoreApplication::translate("TMainForm", "передача отменена");
    default:
      return QCoreApplication::translate("TMainForm", "телефон не принял файл");
  }
}

// Copies a file to the phone; remote becomes the name the phone took.  Once a
// cancel has been asked for, nothing more is sent.  The window keeps serving
// its events meanwhile.
int SendToPhone(const QString& local, QString& remote, bool& lost) {
  if (PluginAbortRequested()) return FS_FILE_USERABORT;
  std::string name = remote.toStdString();
  int result = FS_FILE_WRITEERROR;
  RunOffWindowThread([&] {
    StartPluginReports();
    result = PutPhoneFile(local.toStdString(), name, true);
    lost = CurrentPluginReports().lost;
  });
  remote = QString::fromStdString(name);
  return result;
}

}  // namespace

// One file of a game on its way to the phone.
struct TGamePart {
  QString local, remote;
  bool wasThere = false;  // the phone had a file of that name before
  QString oldCopy;        // that file as it was, on the PC
};

namespace {

QString EntryNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The names in the phone's Java folder.
QSet<QString> JavaFolderEntries() {
  QSet<QString> names;
  RunOffWindowThread([&] {
    FsFindData data{};
    const FsHandle search = PhoneFindFirst("/java/", data);
    if (search == FS_INVALID_HANDLE) return;
    while (PhoneFindNext(search, data)) names.insert(QString::fromUtf8(data.cFileName));
    PhoneFindClose(search);
  });
  return names;
}

// The phone's file copied to `local`; the copy's path, empty when it failed.
QString CopyFromPhone(const QString& remote, const QString& local) {
  std::string name = local.toStdString();
  int result = FS_FILE_READERROR;
  RunOffWindowThread([&] { result = GetPhoneFile(remote.toStdString(), name, true); });
  return result == FS_FILE_OK ? QString::fromStdString(name) : QString();
}

// Leaves the phone as it was before `whole` were sent and `cut` was cut
// short: a file that was not there goes, one replaced whole is put back
// from its copy. A cut file that replaced another is left alone: the
// plug-in keeps the old one then. The phone names of the files not put
// back.
QStringList PutBack(const QList<TGamePart>& whole, const TGamePart& cut) {
  QStringList failed;
  RunOffWindowThread([&] {
    if (!cut.wasThere) DeletePhoneFile(cut.remote.toStdString());
    for (const TGamePart& part : whole) {
      std::string name = part.remote.toStdString();
      const bool back = part.wasThere ? PutPhoneFile(part.oldCopy.toStdString(), name, true) == FS_FILE_OK
                                      : DeletePhoneFile(name);
      if (!back) failed << part.remote;
    }
  });
  return failed;
}

// Notes which of the parts the phone has and keeps a PC copy (in `dir`) of
// each old one but the last, which the plug-in keeps itself. The phone name
// of a file that could not be read, else empty.
QString KeepOldCopies(QList<TGamePart>& parts, const QTemporaryDir& dir, bool& reinstall) {
  const QSet<QString> present = JavaFolderEntries();
  for (qsizetype i = 0; i < parts.size(); ++i) {
    TGamePart& part = parts[i];
    part.wasThere = present.contains(EntryNameOf(part.remote));
    reinstall = reinstall || part.wasThere;
    if (!part.wasThere || i + 1 == parts.size() || PluginAbortRequested()) continue;
    if (dir.isValid()) part.oldCopy = CopyFromPhone(part.remote, dir.filePath(EntryNameOf(part.remote)));
    if (part.oldCopy.isEmpty() && !PluginAbortRequested()) return part.remote;
  }
  return {};
}

// The PC copies of one install's old files go with it, unless the phone
// went before they were put back.
struct TOldCopies {
  const QList<TGamePart>& parts;
  bool keep = false;
  ~TOldCopies() {
    if (keep) return;
    for (const TGamePart& part : parts)
      if (!part.oldCopy.isEmpty()) QFile::remove(part.oldCopy);
  }
};

// A file name with path parts never names a file here.
void RefuseUnsafeFileNames(const QStringList& games) {
  for (const QString& file : games)
    if (!IsSafeCatalogueFileName(file))
      throw TUiError(QCoreApplication::translate(
                         "TMainForm", "Игра не может быть закачана: имя файла \"%1\" в базе недопустимо.")
                         .arg(file));
}

QString RebuildFailure(const TRebuildResult& result) {
  switch (result.Outcome) {
    case TRebuildOutcome::Lost:
      return LossCause(CurrentPluginReports());
    case TRebuildOutcome::NothingWritten:
      return QCoreApplication::translate("TMainForm", "реестр не записан");
    case TRebuildOutcome::NotAccepted:
      return QCoreApplication::translate("TMainForm", "телефон не принял файл %1")
          .arg(QString::fromStdString(result.File));
    default:
      return {};
  }
}

}  // namespace

// ------------------------------------------------------------ connection

void TMainForm::ConnectPhone() {
  if (RefuseWhileWorking()) return;
  Guarded([this] {
    if (!OpenConnection()) return;
    N4->setEnabled(false);
    N10->setEnabled(true);
    ShowPhoneIdentity();
    ListPhoneJavaFolder();
    // The phone may have gone while it was asked who it is.
    if (!PhoneConnected()) return;
    ShowConnected();
    if (!putBackDue_.isEmpty()) RunPhoneWork([this] { PutBackAfterLoss(); });
  });
}

void TMainForm::PutBackAfterLoss() {
  CancelButton->hide();  // not to be cut short
  const QSet<QString> present = JavaFolderEntries();
  while (!putBackDue_.isEmpty() && PhoneConnected()) {
    const TKeptFile kept = putBackDue_.takeFirst();
    // A file taken off meanwhile is not brought back.
    if (present.contains(EntryNameOf(kept.Remote))) {
      std::string name = kept.Remote.toStdString();
      int result = FS_FILE_WRITEERROR;
      // No copy: a file of a new game whose other file never arrived goes.
      if (kept.Copy.isEmpty())
        RunOffWindowThread([&] { result = DeletePhoneFile(name) ? FS_FILE_OK : FS_FILE_WRITEERROR; });
      else
        RunOffWindowThread([&] { result = PutPhoneFile(kept.Copy.toStdString(), name, true); });
      Log(PutBackText(kept, result));
      if (result != FS_FILE_OK && CurrentPluginReports().lost) {
        putBackDue_.prepend(kept);  // the phone went again: at the next connect
        break;
      }
    }
    if (!kept.Copy.isEmpty()) QFile::remove(kept.Copy);
  }
}

QString TMainForm::PutBackText(const TKeptFile& kept, int result) {
  if (kept.Copy.isEmpty())
    return result == FS_FILE_OK
               ? tr(" Из телефона удалён файл %1 незакачанной игры %2.").arg(kept.Remote, kept.Game)
               : tr(" Файл %1 не удалён из телефона: %2.")
                     .arg(kept.Remote, CopyFailure(result, CurrentPluginReports()));
  return result == FS_FILE_OK
             ? tr(" В телефон возвращён прежний файл %1 игры %2.").arg(kept.Remote, kept.Game)
             : tr(" Прежний файл %1 не возвращён в телефон: %2.")
                   .arg(kept.Remote, CopyFailure(result, CurrentPluginReports()));
}

bool TMainForm::OpenConnection() {
  const int port = PortNumber(PhonePortName);
  if (port == 0) Log(tr(" Порт \"%1\" не из COM1 … COM16: соединение через COM1.").arg(PhonePortName));
  // Reports come on the window's thread during a connect, from the worker
  // thread during a transfer or a rebuild.
  const bool ok = ConnectPlugin(
      port, PortSpeed,
      [this](const std::string& text) {
        OnWindowThread(this, [this, text] { SetPanelText(4, PanelTextOfReport(text)); });
      },
      [this](const std::string&, const std::string& target, int percent) {
        OnWindowThread(this, [this, target, percent] { ShowTransferProgress(target, percent); });
      });
  SetPluginLostHook(
      [this](bool unplugged) { OnWindowThread(this, [this, unplugged] { PhoneLost(unplugged); }); });
  SetPanelText(0, ok ? ConnectedText() : NotConnectedText());
  if (PluginConnected()) return true;
  Log(tr(" Не удалось установить соединение с телефоном. %1").arg(QString::fromStdString(PluginError())));
  return false;
}

void TMainForm::ShowTransferProgress(const std::string& target, int percent) {
  ProgressBar1->setValue(percent);
  Label6->setText(QString::fromStdString(target));
  // A call on this thread (the connect) keeps the window painted; input
  // waits for its end.
  if (!phoneWork_) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Standard AT queries for manufacturer, model and serial number, one per panel. Panel 2, the
// model, is read again by ShowConnected and by the game checks in InstallSelectedGames, so its
// position matters. ShowDisconnected empties the same three panels.
void TMainForm::ShowPhoneIdentity() {
  SetPanelText(1, QString::fromStdString(SendPhoneCommand("AT+CGMI").reply));
  SetPanelText(2, QString::fromStdString(SendPhoneCommand("AT+CGMM").reply));
  SetPanelText(3, QString::fromStdString(SendPhoneCommand("AT+CGSN").reply));
}

void TMainForm::ListPhoneJavaFolder() {
  PhoneList->clear();
  FsFindData data{};
  const FsHandle search = PhoneFindFirst("/java/", data);
  // No search was opened, so there is no handle to close, and the list stays empty.
  if (search == FS_INVALID_HANDLE) return;
  while (PhoneFindNext(search, data)) {
    // A file of 2048 bytes is listed as "name (2048 bytes)", a directory as "name (<DIR>)".
    const QString size = (data.dwFileAttributes & FS_ATTR_DIRECTORY)
                             ? QStringLiteral("<DIR>")
                             : QString::number(data.nFileSizeLow) + QStringLiteral(" bytes");
    PhoneList->addItem(QString::fromUtf8(data.cFileName) + QStringLiteral(" (") + size + QStringLiteral(")"));
  }
  PhoneFindClose(search);
}

void TMainForm::ShowConnected() {
  SetPanelText(4, QString());
  ProgressBar1->setValue(0);
  SpeedButton6->setIcon(GlyphIcon(TGlyph::Disconnect));
  ShowConnectCommand(DisconnectHint(), N10);
  if (!CurrentScreen.isEmpty()) SpeedButton1->show();
  Log(tr(" Установлено соединение с телефоном %1.").arg(PanelText(2).left(8)));
}

void TMainForm::DisconnectPhone() {
  if (RefuseWhileWorking()) return;
  Guarded([this] {
    DisconnectPlugin();
    LogQuietly(tr(" Соединение с телефоном разорвано."));
    ShowDisconnected();
  });
}

// One control serves both directions, so the state is asked at the moment of the click. Both
// branches make their own check for running work.
void TMainForm::ConnectOrDisconnect() {
  if (PhoneConnected())
    DisconnectPhone();
  else
    ConnectPhone();
}

void TMainForm::ShowDisconnected() {
  N4->setEnabled(true);
  N10->setEnabled(false);
  SetPanelText(0, NotConnectedText());
  SpeedButton1->hide();
  for (int panel : {1, 2, 3}) SetPanelText(panel, QString());
  SpeedButton6->setIcon(GlyphIcon(TGlyph::Connect));
  ShowConnectCommand(ConnectHint(), N4);
}

void TMainForm::PhoneLost(bool unplugged) {
  if (!PhoneConnected()) return;
  ShowDisconnected();
  Log(unplugged ? tr(" Телефон отсоединён от компьютера: проверьте кабель и соединитесь снова.")
                : tr(" Связь с телефоном потеряна."));
}

bool TMainForm::EnsureConnected() {
  if (PhoneConnected()) return true;
  if (ShowMessage(TMsgKind::Question, tr("Соединение с телефоном не установлено. Соединиться?"), this) ==
      TMsgAnswer::Yes)
    ConnectPhone();
  return PhoneConnected();
}

bool TMainForm::RefuseWhileWorking() {
  if (!Working) return false;
  Log(tr(" Дождитесь окончания текущей операции."));
  return true;
}

// ---------------------------------------------------------- installation

void TMainForm::RunPhoneWork(const std::function<void()>& work) {
  Working = true;
  phoneWork_ = true;
  // A cancel request left from earlier would make SendToPhone give up before the first file.
  SetPluginAbort(false);
  TreeView1->setEnabled(false);
  CancelButton->show();
  // The destructor restores the window even when work throws. Since an exception leaving a
  // destructor ends the program, EndTransfer must not let one out.
  struct Done {
    TMainForm* form;
    ~Done() { form->EndTransfer(); }
  } done{this};
  work();
}

void TMainForm::EndTransfer() {
  SetPluginAbort(false);
  phoneWork_ = false;
  CancelButton->hide();
  TreeView1->setEnabled(true);
  ProgressBar1->setValue(0);
  Label6->clear();
  SetPanelText(4, QString());
  // Working falls only after the controls are back, and before WorkEnded, which therefore runs in
  // a window that accepts commands again.
  Working = false;
  WorkEnded();
}

void TMainForm::CancelTransfer() {
  // Not while the Cancel button is hidden: a rebuild or a putting back cut
  // short would lose what the phone had.
  if (!phoneWork_ || CancelButton->isHidden()) return;
  SetPluginAbort(true);
  Log(tr(" Отмена передачи..."));
}

// With several nodes selected, hidden ones and those with children are skipped, and a file reached
// through two nodes is taken once. A single selection, or several that yield no game, falls back
// to CurrentGameFile. The result is empty when that is empty too.
QStringList TMainForm::GamesToInstall() const {
  QStringList files;
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  if (selected.size() > 1) {
    for (QTreeWidgetItem* item : selected) {
      if (item->isHidden() || item->childCount() > 0) continue;
      if (const TJavaBaseItem* game = Catalogue.FindGame(item->text(0)))
        if (!files.contains(game->File)) files << game->File;
    }
  }
  if (files.isEmpty() && !CurrentGameFile.isEmpty()) files << CurrentGameFile;
  return files;
}

QList<TGameToInstall> TMainForm::CatalogueGames(const QStringList& files) const {
  QList<TGameToInstall> games;
  for (const QString& file : files) {
    const QString base = ProgramPath(QStringLiteral("Base/games/") + file);
    games << TGameToInstall{
        GameNameOf(file), file, file, base + QStringLiteral(".jad"), base + QStringLiteral(".jar"), file};
  }
  return games;
}

TMainForm::TGameEnd TMainForm::InstallGame(const TGameToInstall& game, QString& failure) {
  const QString& file = game.Label;
  QList<TGamePart> parts;
  for (const auto& [local, ext] : {std::pair{game.Jad, ".jad"}, std::pair{game.Jar, ".jar"}}) {
    TGamePart part{local, QString::fromStdString(games::PhoneSuitePath(game.PhoneBase.toStdString(), ext))};
    if (!QFileInfo(part.local).isFile()) {
      failure = tr("Файл %1 не найден: игра %2 не закачана.").arg(part.local, file);
      Log(QStringLiteral(" ") + failure);
      return TGameEnd::Failed;
    }
    parts << part;
  }
  // A game already on the phone stays whole until both new files are: a cut
  // upload keeps the file it would replace (the plug-in sees to that), and
  // the descriptor replaced before a cut archive is put back from a copy
  // taken first.
  if (!keptCopies_) keptCopies_ = std::make_unique<QTemporaryDir>();
  TOldCopies copies{parts};
  bool reinstall = false;
  if (const QString unread = KeepOldCopies(parts, *keptCopies_, reinstall); !unread.isEmpty()) {
    failure = tr("Файл %1 не прочитан из телефона: игра не закачана, прежняя осталась.").arg(unread);
    Log(QStringLiteral(" ") + failure);
    return TGameEnd::Failed;
  }

  for (qsizetype i = 0; i < parts.size(); ++i) {
    bool lost = false;
    const int result = SendToPhone(parts[i].local, parts[i].remote, lost);
    if (result == FS_FILE_OK) {
      Log(tr(" Файл %1 отправлен в телефон.").arg(parts[i].remote));
      // Whole on the phone before the cancel took: the game is installed.
      if (i + 1 == parts.size() && PluginAbortRequested()) Log(tr(" Игра %1 закачана до отмены.").arg(file));
      continue;
    }
    SetPluginAbort(false);
    const TGameEnd end = result == FS_FILE_USERABORT ? TGameEnd::Cancelled : TGameEnd::Failed;
    if (end == TGameEnd::Cancelled) {
      Log(tr(" Закачка игры %1 отменена.").arg(file));
      failure.clear();
    } else {
      failure = tr("Файл %1 не отправлен в телефон: %2.")
                    .arg(parts[i].remote, CopyFailure(result, CurrentPluginReports()));
      Log(QStringLiteral(" ") + failure);
    }
    if (lost)
      copies.keep = PutBackLater(file, parts.mid(0, i + 1));
    else
      PutBackNow(file, parts, i, reinstall, failure);
    return end;
  }
  return TGameEnd::Installed;
}

bool TMainForm::PutBackLater(const QString& file, const QList<TGamePart>& parts) {
  bool copiesKept = false;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const TGamePart& part = parts[i];
    // The cut file that replaced another: the plug-in puts that one back.
    if (i + 1 == parts.size() && part.wasThere) continue;
    if (part.wasThere && part.oldCopy.isEmpty()) continue;
    putBackDue_ << TKeptFile{part.remote, part.oldCopy, file};
    copiesKept = copiesKept || !part.oldCopy.isEmpty();
    Log((part.wasThere ? tr(" Прежний файл %1 вернётся в телефон при следующем соединении.")
                       : tr(" Файл %1 будет удалён из телефона при следующем соединении."))
            .arg(part.remote));
  }
  return copiesKept;
}

void TMainForm::PutBackNow(const QString& file, const QList<TGamePart>& parts, qsizetype cut, bool reinstall,
                           QString& failure) {
  // A descriptor without its archive would be registered by the next
  // rebuild. Putting back is not to be cut short itself.
  CancelButton->hide();
  QStringList notBack = PutBack(parts.mid(0, cut), parts[cut]);
  CancelButton->show();
  // Said only of what the phone lists again: a plug-in that erased the old
  // file before the cut upload could not keep it.
  const QSet<QString> after = JavaFolderEntries();
  for (const TGamePart& part : parts)
    if (part.wasThere && !after.contains(EntryNameOf(part.remote)) && !notBack.contains(part.remote))
      notBack << part.remote;
  if (!notBack.isEmpty()) {
    const QString left =
        tr("Файлы не возвращены к прежнему виду: %1.").arg(notBack.join(QStringLiteral(", ")));
    Log(QStringLiteral(" ") + left);
    failure = failure.isEmpty() ? left : failure + QLatin1Char(' ') + left;
  } else if (reinstall) {
    Log(tr(" В телефоне осталась прежняя версия игры %1.").arg(file));
  }
}

QString TMainForm::GameNameOf(const QString& file) const {
  for (const TJavaBaseItem& game : Catalogue.Games)
    if (game.File == file) return game.Name;
  return file;
}

QList<TGameToInstall> TMainForm::MissingGames(const QList<TGameToInstall>& games) {
  QList<TGameToInstall> missing;
  for (const TGameToInstall& game : games)
    if (!game.CatalogueFile.isEmpty() && (!QFileInfo(game.Jad).isFile() || !QFileInfo(game.Jar).isFile()))
      missing << game;
  return missing;
}

QList<TGameProblems> TMainForm::GamesThatWouldFail(const QList<TGameToInstall>& games) {
  QList<TGameProblems> failing = ::GamesThatWouldFail(games, PanelText(2));
  for (const TGameProblems& game : failing)
    Log(tr(" Игра %1 не прошла проверку: %2.").arg(game.Game.Name, game.Problems.join(QStringLiteral("; "))));
  return failing;
}

bool TMainForm::AskAboutGamesThatCannotGo(QList<TGameToInstall>& games, QStringList& skipped) {
  const QList<TGameToInstall> missing = MissingGames(games);
  const QList<TGameProblems> failing = GamesThatWouldFail(games);
  if (missing.isEmpty() && failing.isEmpty()) return true;

  QString text;
  if (!missing.isEmpty()) {
    QStringList names;
    for (const TGameToInstall& game : missing) names << game.Name;
    text += tr("Не скачаны с сервера:\n— %1.\n\n").arg(names.join(QStringLiteral(";\n— ")));
  }
  if (!failing.isEmpty()) {
    QStringList lines;
    for (const TGameProblems& game : failing)
      lines << game.Game.Name + QStringLiteral(": ") + game.Problems.join(QStringLiteral("; "));
    text += tr("Могут не заработать на телефоне:\n— %1.\n\n").arg(lines.join(QStringLiteral(";\n— ")));
  }
  // Yes: all of them (the missing ones downloaded first); No: only the games
  // without a problem, where there are any, else nothing.
  const bool one = games.size() == 1;
  QString all;
  if (missing.isEmpty())
    all = one ? tr("всё равно закачать") : tr("закачать все");
  else if (one)
    all = tr("сначала скачать её");
  else
    all = failing.isEmpty() ? tr("сначала скачать их") : tr("сначала скачать недостающие и закачать все");
  // A missing game is never checked, so none is counted twice.
  const bool threeWay = games.size() > missing.size() + failing.size();
  if (!threeWay)
    text += tr("Да — %1, Нет — ничего не закачивать.").arg(all);
  else if (failing.isEmpty())
    text += tr("Да — %1, Нет — закачать только остальные, Отмена — ничего не закачивать.").arg(all);
  else
    text += tr("Да — %1, Нет — закачать только игры без замечаний, Отмена — ничего не закачивать.").arg(all);
  const TMsgAnswer answer =
      ShowMessage(threeWay ? TMsgKind::ThreeWayQuestion : TMsgKind::Question, text, this);
  if (answer != TMsgAnswer::Yes && !(threeWay && answer == TMsgAnswer::No)) {
    Log(tr(" Закачка отменена."));
    return false;
  }

  const auto skip = [&](const TGameToInstall& game, const QString& why) {
    games.removeAll(game);
    skipped << QStringLiteral("%1 (%2)").arg(game.Name, why);
  };
  if (answer == TMsgAnswer::No) {
    for (const TGameToInstall& game : missing) skip(game, tr("не скачана с сервера"));
    for (const TGameProblems& game : failing)
      skip(game.Game, tr("не прошла проверку: %1").arg(game.Problems.join(QStringLiteral("; "))));
    return true;
  }
  for (const TGameToInstall& game : missing)
    updater_->DownloadGame(CurrentUpdateSettings(), game.CatalogueFile);
  const QList<TGameToInstall> stillMissing = MissingGames(missing);
  for (const TGameToInstall& game : stillMissing) skip(game, tr("не скачана с сервера"));
  // A game downloaded now was not in the question: it goes only when it passes.
  QList<TGameToInstall> downloaded = missing;
  for (const TGameToInstall& game : stillMissing) downloaded.removeAll(game);
  for (const TGameProblems& game : GamesThatWouldFail(downloaded))
    skip(game.Game, tr("не прошла проверку: %1").arg(game.Problems.join(QStringLiteral("; "))));
  return true;
}

void TMainForm::InstallSelectedGames() {
  if (RefuseWhileWorking()) return;
  Guarded([this] {
    const QStringList files = GamesToInstall();
    if (files.isEmpty()) return;
    RefuseUnsafeFileNames(files);
    InstallChosenGames(CatalogueGames(files), {});
  });
}

void TMainForm::InstallChosenGames(QList<TGameToInstall> games, QStringList notInstalled) {
  // Files handed in meanwhile wait for this install's end.
  choosingGames_ = true;
  struct Done {
    TMainForm* form;
    ~Done() {
      form->choosingGames_ = false;
      form->InstallQueuedFilesLater();
    }
  } done{this};
  const qsizetype chosen = games.size() + notInstalled.size();
  if (!games.isEmpty() && !EnsureConnected()) {
    Log(tr(" Телефон должен быть подключен для закачки игры."));
    return;
  }
  // Everything is checked before anything is sent.
  if (!games.isEmpty() && !AskAboutGamesThatCannotGo(games, notInstalled)) return;
  if (games.isEmpty()) {
    Log(tr(" Закачано игр: 0 из %1. Не закачаны: %2.")
            .arg(chosen)
            .arg(notInstalled.join(QStringLiteral("; "))));
    return;
  }
  RunPhoneWork([&] { InstallGames(games, chosen, notInstalled); });
}

void TMainForm::InstallGames(const QList<TGameToInstall>& games, qsizetype chosen, QStringList notInstalled) {
  QString failure;
  QStringList failures;
  int installed = 0;
  for (const TGameToInstall& game : games) {
    const TGameEnd end = InstallGame(game, failure);
    if (end == TGameEnd::Installed) {
      ++installed;
      continue;
    }
    const bool cancelled = end == TGameEnd::Cancelled;
    notInstalled << QStringLiteral("%1 (%2)").arg(game.Name, failure.isEmpty() ? tr("отменена") : failure);
    if (!failure.isEmpty()) failures << failure;
    // Cancelled, the phone gone, or the window to close once the work ends.
    if (cancelled || !PhoneConnected() || closeAfterWork_) break;
  }
  // A cancel that came after the last game arrived must not cut the rebuild.
  SetPluginAbort(false);
  // One rebuild registers every game that arrived.
  if (installed > 0 && Java1->isChecked() && !RunRecompile(failure)) failures << failure;
  if (chosen > 1 || games.size() < chosen)
    Log(notInstalled.isEmpty() ? tr(" Закачано игр: %1 из %2.").arg(installed).arg(chosen)
                               : tr(" Закачано игр: %1 из %2. Не закачаны: %3.")
                                     .arg(installed)
                                     .arg(chosen)
                                     .arg(notInstalled.join(QStringLiteral("; "))));
  if (!failures.isEmpty()) ShowMessage(TMsgKind::Error, failures.join(QLatin1Char('\n')), this);
}

// ---------------------------------------------------------- Java rebuild

bool TMainForm::RunRecompile(QString& failure) {
  Log(tr(" Начинается компиляция java."));
  // A rebuild cut short would lose the registry: it is not offered to cancel.
  CancelButton->hide();
  TRebuildResult result;
  RunOffWindowThread([&result] { result = RebuildJavaRegistry(true); });
  Label6->clear();
  SetPanelText(4, QString());
  switch (result.Outcome) {
    case TRebuildOutcome::Done:
      Log(tr(" Компиляция java прошла успешно."));
      return true;
    case TRebuildOutcome::NoExport:
      failure = tr("Произошла ошибка компиляции java.");
      break;
    default:
      failure = tr("Компиляция java не выполнена: %1.").arg(RebuildFailure(result));
  }
  Log(QStringLiteral(" ") + failure);
  return false;
}

void TMainForm::RecompileJava() {
  if (RefuseWhileWorking()) return;
  Guarded([this] {
    if (!EnsureConnected()) {
      Log(tr(" Начинается компиляция java."));
      Log(tr(" Телефон должен быть подключен для перекомпиляции Java."));
      Label6->clear();
      SetPanelText(4, QString());
      return;
    }
    RunPhoneWork([this] {
      QString failure;
      if (!RunRecompile(failure)) ShowMessage(TMsgKind::Error, failure, this);
    });
  });
}

void TMainForm::SaveAutoCompileMark() {
  Guarded([this] { CommPortForm->SaveSettings(); });
}
