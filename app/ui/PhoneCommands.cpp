// The main window's phone commands: connect, disconnect, a phone lost in the
// middle of a call, installing games and the Java suite registry rebuild.
// Every plug-in call runs on this thread; what the plug-in reported during a
// call decides what the log says about it.
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

#include "binding/PluginBinding.h"
#include "binding/SuiteRebuild.h"
#include "core/Catalogue.h"
#include "ui/CommUnit.h"
#include "ui/GameChecks.h"
#include "ui/Icons.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"

namespace {

const QString kConnected = QStringLiteral("Соединение установлено");
const QString kDisconnectHint = QStringLiteral("Отключиться от телефона");

// "COM1".."COM16" exactly give 1..16; anything else 0 (the plug-in takes port 1).
int PortNumber(const QString& name) {
  static const QRegularExpression com(QStringLiteral("^COM([1-9]|1[0-6])$"));
  const QRegularExpressionMatch m = com.match(name);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The plug-in's connection events in the status panel, in the window's language.
QString PanelTextOfReport(const std::string& text) {
  if (text == "DISCONNECT") return QStringLiteral("Телефон отключён");
  if (text.rfind("CONNECT", 0) == 0) return QStringLiteral("Телефон подключён");
  return QString::fromStdString(text);
}

// Why a copy failed, from its result code and what the plug-in reported.
QString CopyFailure(int result, bool lost) {
  if (lost) return QStringLiteral("связь с телефоном потеряна");
  switch (result) {
    case FS_FILE_EXISTS:
      return QStringLiteral("файл уже есть в телефоне");
    case FS_FILE_NOTFOUND:
      return QStringLiteral("файл не найден");
    case FS_FILE_READERROR:
      return QStringLiteral("ошибка чтения файла");
    case FS_FILE_USERABORT:
      return QStringLiteral("передача отменена");
    default:
      return QStringLiteral("телефон не принял файл");
  }
}

// Copies a file to the phone; remote becomes the name the phone took.  Once a
// cancel has been asked for, nothing more is sent.
int SendToPhone(const QString& local, QString& remote, bool& lost) {
  if (PluginAbortRequested()) return FS_FILE_USERABORT;
  StartPluginReports();
  std::string name = remote.toStdString();
  const int result = PutPhoneFile(local.toStdString(), name, true);
  remote = QString::fromStdString(name);
  lost = CurrentPluginReports().lost;
  return result;
}

// A file name with path parts never names a file here.
void RefuseUnsafeFileNames(const QStringList& games) {
  for (const QString& file : games)
    if (!IsSafeCatalogueFileName(file))
      throw TUiError(QStringLiteral("Игра не может быть закачана: имя файла \"") + file +
                     QStringLiteral("\" в базе недопустимо."));
}

QString RebuildFailure(const TRebuildResult& result) {
  switch (result.Outcome) {
    case TRebuildOutcome::Lost:
      return QStringLiteral("связь с телефоном потеряна");
    case TRebuildOutcome::NothingWritten:
      return QStringLiteral("реестр не записан");
    case TRebuildOutcome::NotAccepted:
      return QStringLiteral("телефон не принял файл ") + QString::fromStdString(result.File);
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
  });
}

bool TMainForm::OpenConnection() {
  const int port = PortNumber(PhonePortName);
  if (port == 0)
    Log(QStringLiteral(" Порт \"") + PhonePortName +
        QStringLiteral("\" не из COM1 … COM16: соединение через COM1."));
  const bool ok = ConnectPlugin(
      port, PortSpeed, [this](const std::string& text) { SetPanelText(4, PanelTextOfReport(text)); },
      [this](const std::string&, const std::string& target, int percent) {
        ProgressBar1->setValue(percent);
        Label6->setText(QString::fromStdString(target));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
  SetPluginLostHook([this] { PhoneLost(); });
  SetPanelText(0, ok ? kConnected : kNotConnected);
  if (PluginConnected()) return true;
  Log(QStringLiteral(" Не удалось установить соединение с телефоном. ") +
      QString::fromStdString(PluginError()));
  return false;
}

void TMainForm::ShowPhoneIdentity() {
  SetPanelText(1, QString::fromStdString(SendPhoneCommand("AT+CGMI").reply));
  SetPanelText(2, QString::fromStdString(SendPhoneCommand("AT+CGMM").reply));
  SetPanelText(3, QString::fromStdString(SendPhoneCommand("AT+CGSN").reply));
}

void TMainForm::ListPhoneJavaFolder() {
  PhoneList->clear();
  FsFindData data{};
  const FsHandle search = PhoneFindFirst("/java/", data);
  if (search == FS_INVALID_HANDLE) return;
  while (PhoneFindNext(search, data)) {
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
  SpeedButton6->setToolTip(kDisconnectHint);
  if (!CurrentScreen.isEmpty()) SpeedButton1->show();
  Log(QStringLiteral(" Установлено соединение с телефоном ") + PanelText(2).left(8) + QStringLiteral("."));
}

void TMainForm::DisconnectPhone() {
  if (RefuseWhileWorking()) return;
  Guarded([this] {
    DisconnectPlugin();
    LogQuietly(QStringLiteral(" Соединение с телефоном разорвано."));
    ShowDisconnected();
  });
}

void TMainForm::ConnectOrDisconnect() {
  if (PhoneConnected())
    DisconnectPhone();
  else
    ConnectPhone();
}

void TMainForm::ShowDisconnected() {
  N4->setEnabled(true);
  N10->setEnabled(false);
  SetPanelText(0, kNotConnected);
  SpeedButton1->hide();
  for (int panel : {1, 2, 3}) SetPanelText(panel, QString());
  SpeedButton6->setIcon(GlyphIcon(TGlyph::Connect));
  SpeedButton6->setToolTip(kConnectHint);
}

void TMainForm::PhoneLost() {
  if (!PhoneConnected()) return;
  ShowDisconnected();
  Log(QStringLiteral(" Связь с телефоном потеряна."));
}

bool TMainForm::EnsureConnected() {
  if (PhoneConnected()) return true;
  if (ShowMessage(TMsgKind::Question, QStringLiteral("Соединение с телефоном не установлено. Соединиться?"),
                  this) == TMsgAnswer::Yes)
    ConnectPhone();
  return PhoneConnected();
}

bool TMainForm::RefuseWhileWorking() {
  if (!Working) return false;
  Log(QStringLiteral(" Дождитесь окончания текущей операции."));
  return true;
}

// ---------------------------------------------------------- installation

void TMainForm::RunPhoneWork(const std::function<void()>& work) {
  Working = true;
  phoneWork_ = true;
  SetPluginAbort(false);
  TreeView1->setEnabled(false);
  CancelButton->show();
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
  Working = false;
  WorkEnded();
}

void TMainForm::CancelTransfer() {
  if (!phoneWork_) return;
  SetPluginAbort(true);
  Log(QStringLiteral(" Отмена передачи..."));
}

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

bool TMainForm::InstallGame(const QString& file, QString& failure) {
  QStringList sent;
  for (const QString& ext : {QStringLiteral(".jad"), QStringLiteral(".jar")}) {
    const QString local = ProgramPath(QStringLiteral("Base/games/") + file + ext);
    QString remote = QString::fromStdString(games::PhoneSuitePath(file.toStdString(), ext.toStdString()));
    if (!QFileInfo(local).isFile()) {
      failure = QStringLiteral("Файл ") + local + QStringLiteral(" не найден: игра ") + file +
                QStringLiteral(" не закачана.");
      Log(QStringLiteral(" ") + failure);
      return false;
    }
    bool lost = false;
    const int result = SendToPhone(local, remote, lost);
    if (result == FS_FILE_OK && !PluginAbortRequested()) {
      Log(QStringLiteral(" Файл ") + remote + QStringLiteral(" отправлен в телефон."));
      sent << remote;
      continue;
    }
    if (result == FS_FILE_OK || result == FS_FILE_USERABORT) {
      // A cancelled game leaves none of its files behind: neither the one cut
      // short (or finished after the request) nor the descriptor sent before.
      SetPluginAbort(false);
      sent << remote;
      for (const QString& name : sent) DeletePhoneFile(name.toStdString());
      Log(QStringLiteral(" Закачка игры ") + file + QStringLiteral(" отменена."));
      failure.clear();
      return false;
    }
    failure = QStringLiteral("Файл ") + remote + QStringLiteral(" не отправлен в телефон: ") +
              CopyFailure(result, lost) + QStringLiteral(".");
    Log(QStringLiteral(" ") + failure);
    // A descriptor without its archive would be registered by the next rebuild.
    if (!lost)
      for (const QString& name : sent) DeletePhoneFile(name.toStdString());
    return false;
  }
  return true;
}

void TMainForm::InstallSelectedGames() {
  if (RefuseWhileWorking()) return;
  Guarded([this] {
    const QStringList games = GamesToInstall();
    if (games.isEmpty()) return;
    RefuseUnsafeFileNames(games);
    if (!EnsureConnected()) {
      Log(QStringLiteral(" Телефон должен быть подключен для закачки игры."));
      return;
    }
    if (!ConfirmGameChecks(games, PanelText(2), ProgramPath(QString()), this,
                           [this](const QString& l) { Log(l); }))
      return;
    RunPhoneWork([&] { InstallGames(games); });
  });
}

void TMainForm::InstallGames(const QStringList& games) {
  QString failure;
  for (const QString& file : games)
    if (!InstallGame(file, failure)) {
      if (!failure.isEmpty()) ShowMessage(TMsgKind::Error, failure, this);
      return;
    }
  if (Java1->isChecked() && !RunRecompile(failure)) ShowMessage(TMsgKind::Error, failure, this);
}

// ---------------------------------------------------------- Java rebuild

bool TMainForm::RunRecompile(QString& failure) {
  Log(QStringLiteral(" Начинается компиляция java."));
  // A rebuild cut short would lose the registry: it is not offered to cancel.
  CancelButton->hide();
  const TRebuildResult result = RebuildJavaRegistry(true);
  Label6->clear();
  SetPanelText(4, QString());
  switch (result.Outcome) {
    case TRebuildOutcome::Done:
      Log(QStringLiteral(" Компиляция java прошла успешно."));
      return true;
    case TRebuildOutcome::NoExport:
      failure = QStringLiteral("Произошла ошибка компиляции java.");
      break;
    default:
      failure =
          QStringLiteral("Компиляция java не выполнена: ") + RebuildFailure(result) + QStringLiteral(".");
  }
  Log(QStringLiteral(" ") + failure);
  return false;
}

void TMainForm::RecompileJava() {
  if (RefuseWhileWorking()) return;
  Guarded([this] {
    if (!EnsureConnected()) {
      Log(QStringLiteral(" Начинается компиляция java."));
      Log(QStringLiteral(" Телефон должен быть подключен для перекомпиляции Java."));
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
