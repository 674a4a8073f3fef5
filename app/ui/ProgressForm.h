// SPDX-License-Identifier: GPL-2.0-or-later
// TProgressForm: the small window TZip shows while it extracts (when its
// ShowProgressDialog is on): the file name, a progress bar and a Cancel
// button that stops the extraction.
#ifndef TELLURIN_PROGRESS_FORM_H
#define TELLURIN_PROGRESS_FORM_H

#include <QDialog>

#include "core/Zip.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog, public TZipProgressView {
  Q_OBJECT

 public:
  // zip: the component whose Cancel the button sets; parent: the window to
  // centre over (none: the active window).
  explicit TProgressForm(TZip& zip, QWidget* parent = nullptr);

  void ShowView() override;
  void HideView() override;
  void SetFileName(const QString& name) override;
  void SetMaximum(qint64 total) override;
  void SetPosition(qint64 done) override;

  QLabel* Label() const { return label_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return button_; }
  // Esc: the same as the Cancel button.
  void reject() override;

 private:
  void CancelClick();

  TZip& zip_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* button_;
  qint64 maximum_ = 0;
  int shift_ = 0;  // the bar counts bytes >> shift_ so it stays in an int
};

// A factory for TZip::ProgressFactory that makes TProgressForm windows
// centred over `parent`.
TZipProgressFactory ProgressFormFactory(QWidget* parent);

#endif
