// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ProgressForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "ui/WindowStyle.h"

namespace {
constexpr int kWidth = 300;
constexpr int kHeight = 100;
constexpr int kInner = 280;
}  // namespace

TProgressForm::TProgressForm(TZip& zip, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      zip_(zip) {
  setObjectName(QStringLiteral("ProgressForm"));
  setWindowTitle(QGuiApplication::applicationDisplayName());
  setFixedSize(Scaled(QSize(kWidth, kHeight)));

  label_ = new QLabel(QStringLiteral("wait ..."), this);
  label_->setObjectName(QStringLiteral("Label1"));
  label_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  label_->setGeometry(Scaled(QRect((kWidth - kInner) / 2, 15, kInner, 16)));

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar1"));
  bar_->setTextVisible(false);
  bar_->setRange(0, 0);
  bar_->setGeometry(Scaled(QRect((kWidth - kInner) / 2, 35, kInner, 16)));

  button_ = new QPushButton(QStringLiteral("&Cancel"), this);
  button_->setObjectName(QStringLiteral("Button1"));
  button_->setDefault(true);
  button_->setGeometry(Scaled(QRect((kWidth - 75) / 2, 60, 75, 25)));
  connect(button_, &QPushButton::clicked, this, &TProgressForm::CancelClick);
}

void TProgressForm::ShowView() {
  QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
  // Subtracting the form's own centre, (149, 49) at 300 by 100, turns the target's centre into a
  // top left corner.
  if (over && over != this) move(over->frameGeometry().center() - rect().center());
  show();
  raise();
}

void TProgressForm::HideView() { hide(); }

void TProgressForm::SetFileName(const QString& name) { label_->setText(name); }

void TProgressForm::SetMaximum(qint64 total) {
  maximum_ = total < 0 ? 0 : total;
  // A total of 3221225472 bytes gives shift 1 and a bar range of 1610612736.
  shift_ = ProgressShift(maximum_);
  bar_->setRange(0, static_cast<int>(maximum_ >> shift_));
  bar_->setValue(0);
}

void TProgressForm::SetPosition(qint64 done) {
  const qint64 clipped = std::clamp<qint64>(done, 0, maximum_);
  bar_->setValue(static_cast<int>(clipped >> shift_));
}

void TProgressForm::CancelClick() {
  // The window goes at once, without waiting for the extraction to stop.
  zip_.CancelExtract();
  hide();
}

TZipProgressFactory ProgressFormFactory(QWidget* parent) {
  return [parent](TZip& zip) -> std::unique_ptr<TZipProgressView> {
    return std::make_unique<TProgressForm>(zip, parent);
  };
}
