// SPDX-License-Identifier: GPL-2.0-or-later
// "История версий": the program folder's "history.txt" (Windows-1251).
#ifndef TELLURIN_UI_HISTORY_H
#define TELLURIN_UI_HISTORY_H

#include <QDialog>

class QPlainTextEdit;

class THistoryForm : public QDialog {
  Q_OBJECT

 public:
  explicit THistoryForm(QWidget* parent);

  QPlainTextEdit* Memo1 = nullptr;

 private:
  // Called at the end of the constructor, because LoadHistoryText writes into Memo1 and uses this
  // window as its message's parent.
  void FormCreate() { LoadHistoryText(); }
  void LoadHistoryText();
};

#endif
