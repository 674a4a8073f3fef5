// SPDX-License-Identifier: GPL-2.0-or-later
// "О программе...": the program's caption, the plug-in's version and the
// loaded catalogue's game count and version.
#ifndef TELLURIN_UI_ABOUTUNIT_H
#define TELLURIN_UI_ABOUTUNIT_H

#include <QDialog>

class QLabel;
class QPushButton;
class TMainForm;

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(TMainForm* main);

  QLabel* Label1 = nullptr;        // program name and version
  QLabel* Label3 = nullptr;        // plug-in version
  QLabel* Label2 = nullptr;        // games in the catalogue
  QLabel* Label4 = nullptr;        // catalogue version
  QPushButton* Button1 = nullptr;  // OK

 private:
  void FormCreate(TMainForm* main) { ShowFacts(main); }
  // The labels: caption, plug-in version, game count, catalogue version.
  void ShowFacts(TMainForm* main);
};

#endif
