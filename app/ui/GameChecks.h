// The window's side of the checks before install: the question asked when
// a game would fail on the phone, and the vendor, version and profile lines
// of the details panel.
#ifndef TELLURIN_UI_GAME_CHECKS_H
#define TELLURIN_UI_GAME_CHECKS_H

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "games/GameCheck.h"

class QLabel;
class QWidget;

// The problem in the window's words.
QString GameProblemText(const games::TProblem& problem);

// Checks the games `files` (catalogue File values, their files under
// programFolder + "Base/games/") for a phone of `model`.  When one fails,
// logs why and asks whether to go on; true when all passed or the user
// chose to go on.  A game whose files are missing is left to the install.
bool ConfirmGameChecks(const QStringList& files, const QString& model, const QString& programFolder,
                       QWidget* parent, const std::function<void(const QString&)>& log);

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
