// SPDX-License-Identifier: GPL-2.0-or-later
// Games picked on disk (the file dialog, a drop, the command line, another
// start) made ready for the install the catalogue games go through: each
// .jad with its .jar, each lone .jar with a descriptor made from its
// manifest, and why the other files cannot go.
#ifndef TELLURIN_UI_DISK_GAMES_H
#define TELLURIN_UI_DISK_GAMES_H

#include <QList>
#include <QString>
#include <QStringList>

#include "ui/GameChecks.h"

struct TRefusedFile {
  QString Name;  // the picked file's name
  QString Why;
};

struct TDiskGames {
  QList<TGameToInstall> Games;
  QList<TRefusedFile> Refused;
};

// The picked files read, in the order given (a file picked twice, or the
// .jar of a picked .jad, is one game).  A lone .jar's descriptor is written
// into madeJadFolder; the picked files themselves are only read.
TDiskGames PickDiskGames(const QStringList& paths, const QString& madeJadFolder);

#endif
