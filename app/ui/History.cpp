// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/History.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/Catalogue.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"
#include "ui/WindowStyle.h"

// Shows the program folder's history.txt in a read-only box that fills a dialog of fixed size. The
// constructor calls FormCreate last because LoadHistoryText writes into Memo1. When the file
// cannot be opened, an error box appears and the dialog is left with empty text.
THistoryForm::THistoryForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HistoryForm"));
  setWindowTitle(QStringLiteral("История версий"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(Scaled(QSize(480, 360)));
  setFont(WindowFont());
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: palette(window); }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
  // Needs the final size set above, since rect() supplies half of the centring sum.
  if (parent) move(parent->geometry().center() - rect().center());
  FormCreate();
}

void THistoryForm::LoadHistoryText() {
  QFile file(TMainForm::ProgramPath(QStringLiteral("history.txt")));
  if (!file.open(QIODevice::ReadOnly)) {
    ShowMessage(TMsgKind::Error, QStringLiteral("Не удаётся открыть файл ") + file.fileName(), this);
    return;
  }
  QString text = DecodeWindows1251(file.readAll());
  text.remove(QLatin1Char('\r'));
  // Only one final line break goes; blank lines before it stay.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  Memo1->setPlainText(text);
}
