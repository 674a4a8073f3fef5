// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DiskGames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include "games/DiskSuite.h"

namespace {

// The two cases that dereference pick.Problem rely on it being set for those refusals. Wanted
// names are joined into one phrase, so a.jar and b.jar read "a.jar и b.jar".
QString RefusalText(const games::TDiskPick& pick) {
  using games::TDiskRefusal;
  switch (pick.Refusal) {
    case TDiskRefusal::NotFound:
      return QCoreApplication::translate("DiskGames", "файл не найден");
    case TDiskRefusal::NotAFile:
      return QCoreApplication::translate("DiskGames", "это не файл");
    case TDiskRefusal::NotASuite:
      return QCoreApplication::translate("DiskGames", "это не игра J2ME: нужен файл .jad или .jar");
    case TDiskRefusal::Unreadable:
      return GameProblemText(*pick.Problem);
    case TDiskRefusal::NotAMidlet:
      return QCoreApplication::translate("DiskGames", "это не игра J2ME: %1")
          .arg(GameProblemText(*pick.Problem));
    case TDiskRefusal::NoJar: {
      QStringList wanted;
      for (const std::string& name : pick.Wanted) wanted << QString::fromStdString(name);
      const QString missing = QCoreApplication::translate("DiskGames", "рядом с ним нет %1")
                                  .arg(wanted.join(QCoreApplication::translate("DiskGames", " и ")));
      return pick.JarUrl.empty()
                 ? missing
                 : QCoreApplication::translate("DiskGames", "%1, а MIDlet-Jar-URL «%2» — не имя файла рядом")
                       .arg(missing, QString::fromStdString(pick.JarUrl));
    }
  }
  return {};
}

// The made descriptor written whole; why not, else "".
QString WriteMadeJad(const QString& path, const std::string& text) {
  // QSaveFile collects the text in a temporary file and puts it at the path only on commit, so a
  // failed or short write leaves no half descriptor there. The checks stop at the first failure.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) &&
      file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
      file.commit())
    return {};
  return QCoreApplication::translate("DiskGames", "не записан файл .jad для него (%1)")
      .arg(file.errorString());
}

}  // namespace

TDiskGames PickDiskGames(const QStringList& paths, const QString& madeJadFolder) {
  TDiskGames picked;
  QHash<QString, QString> phoneNames;  // phone base -> the picked file that has it
  QSet<QString> suites;                // the suites already taken, by their first file
  for (const QString& path : paths) {
    const QString name = QFileInfo(path).fileName();
    const games::TDiskPick pick = games::PickDiskSuite(path.toStdString());
    if (!pick.Suite) {
      picked.Refused << TRefusedFile{name, RefusalText(pick)};
      continue;
    }
    const games::TDiskSuite& suite = *pick.Suite;
    // The .jad identifies the suite when there is one, otherwise the .jar. The canonical path
    // resolves links and "..", so two spellings of one file give the same key.
    const QString key =
        QFileInfo(QString::fromStdString(suite.Jad.empty() ? suite.Jar : suite.Jad)).canonicalFilePath();
    // A repeat is passed over silently, neither installed nor refused. The key is stored before
    // the checks below, so a suite refused by them is not reported a second time.
    if (suites.contains(key)) continue;
    suites.insert(key);
    const QString base = QString::fromStdString(suite.PhoneBase);
    // Two different suites cannot share a name in the phone: the first one picked keeps it, and
    // the later one is refused with the first one's file name in the reason.
    if (phoneNames.contains(base)) {
      picked.Refused << TRefusedFile{
          name, QCoreApplication::translate("DiskGames", "в телефоне он получил бы то же имя, что и %1")
                    .arg(phoneNames.value(base))};
      continue;
    }
    TGameToInstall game{name, name, {}, QString::fromStdString(suite.Jad), QString::fromStdString(suite.Jar),
                        base};
    if (suite.Jad.empty()) {
      // The name check above keeps this file from replacing the descriptor of a game already
      // accepted in this call.
      game.Jad = QDir(madeJadFolder).filePath(base + QStringLiteral(".jad"));
      if (const QString why = WriteMadeJad(game.Jad, suite.MadeJad); !why.isEmpty()) {
        picked.Refused << TRefusedFile{name, why};
        continue;
      }
    }
    // Taken only once the game is certain to go, so a suite whose descriptor could not be written
    // does not block its name for a later one.
    phoneNames.insert(base, name);
    picked.Games << game;
  }
  return picked;
}
