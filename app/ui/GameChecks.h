// SPDX-License-Identifier: GPL-2.0-or-later
// The window's side of the checks before install: what would fail on the
// phone, in the window's words, and the vendor, version and profile lines of
// the details panel.
#ifndef TELLURIN_UI_GAME_CHECKS_H
#define TELLURIN_UI_GAME_CHECKS_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "games/GameCheck.h"

class QLabel;
class QWidget;

// The problem in the window's words.
QString GameProblemText(const games::TProblem& problem);

// One game on its way to the phone: a catalogue game's two files in
// Base/games/, or a suite picked on disk.
struct TGameToInstall {
  QString Name;   // in questions and the summary: the catalogue name, or the picked file's
  QString Label;  // in the log lines of its files: the catalogue File value, or the picked file's name
  QString CatalogueFile;  // empty for a suite picked on disk
  QString Jad, Jar;       // the files sent
  QString PhoneBase;      // the base of their phone names (games::PhoneSuitePath)
  bool operator==(const TGameToInstall&) const = default;
};

// The games that would fail on a phone of `model`, in the order given, each
// with its problems in the window's words.  A game whose files are missing
// is not checked.
struct TGameProblems {
  TGameToInstall Game;
  QStringList Problems;
};
QList<TGameProblems> GamesThatWouldFail(const QList<TGameToInstall>& games, const QString& model);

// Three caption + value rows (Разработчик, Версия, Профиль) placed at
// captionX/valueX from y down; owned by the parent widget.
class TGameFactsPanel : public QObject {
 public:
  TGameFactsPanel(QWidget* parent, int captionX, int valueX, int y);
  // The facts of the suite jad + jar; empty rows when it cannot be read.
  void Show(const QString& jad, const QString& jar);
  void Clear();

  QLabel* Vendor = nullptr;   // Label11
  QLabel* Version = nullptr;  // Label13
  QLabel* Profile = nullptr;  // Label15
};

#endif
