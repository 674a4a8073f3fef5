// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's install of games picked on disk: the file dialog, files
// dropped on the window, and those of the command line or of another start.
// They go through the install the catalogue games go through.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <utility>

#include "ui/DiskGames.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"

namespace {

// The local files among dropped URLs.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

void TMainForm::ChooseFilesToInstall() {
  if (RefuseWhileWorking()) return;
  if (diskFolder_.isEmpty()) diskFolder_ = QDir::homePath();
  const QStringList files = QFileDialog::getOpenFileNames(this, tr("Закачать игры с диска"), diskFolder_,
                                                          tr("Игры J2ME (*.jad *.jar);;Все файлы (*)"));
  if (files.isEmpty()) return;
  diskFolder_ = QFileInfo(files.first()).absolutePath();
  InstallFilesFromDisk(files);
}

void TMainForm::InstallFilesFromDisk(const QStringList& paths) {
  if (paths.isEmpty() || RefuseWhileWorking()) return;
  Guarded([&] {
    // The descriptors made for lone .jar files live as long as this install.
    const QTemporaryDir made;
    const TDiskGames picked = PickDiskGames(paths, made.path());
    QStringList notInstalled, reasons;
    for (const TRefusedFile& file : picked.Refused) {
      Log(tr(" Файл %1 не закачан: %2.").arg(file.Name, file.Why));
      notInstalled << file.Name + QStringLiteral(" (") + file.Why + QStringLiteral(")");
      reasons << file.Name + QStringLiteral(": ") + file.Why;
    }
    if (!reasons.isEmpty())
      ShowMessage(TMsgKind::Error,
                  tr("Не закачаны в телефон:\n— %1.").arg(reasons.join(QStringLiteral(";\n— "))), this);
    InstallChosenGames(picked.Games, notInstalled);
  });
}

void TMainForm::QueueFilesToInstall(const QStringList& paths) {
  queuedFiles_ << paths;
  if (Working || choosingGames_) Log(tr(" Игры с диска будут закачаны после текущей операции."));
  InstallQueuedFilesLater();
}

void TMainForm::InstallQueuedFilesLater() {
  if (!queuedFiles_.isEmpty()) QTimer::singleShot(0, this, [this] { InstallQueuedFiles(); });
}

void TMainForm::InstallQueuedFiles() {
  // Called again once the running work or install has ended.
  if (Working || choosingGames_ || closeAfterWork_ || queuedFiles_.isEmpty()) return;
  const QStringList files = std::exchange(queuedFiles_, {});
  InstallFilesFromDisk(files);
}

QString TMainForm::TakeFilesFromAnotherStart(const QStringList& paths) {
  if (closeAfterWork_) return tr("Tellurin закрывается");
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  if (!paths.isEmpty()) QueueFilesToInstall(paths);
  return {};
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // After the drop has been answered: the dragging program does not wait
  // for the install.
  QueueFilesToInstall(files);
}
