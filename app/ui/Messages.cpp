/*
 * Shows messages and questions in modal boxes and returns the user's choice as a TMsgAnswer. A
 * handler stored through SetMessageHandler takes the place of the boxes: ShowMessage then returns
 * its answer and opens no window.
 */
#include "ui/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The local static is built on first call, so a handler can be set even during another file's
// static initialisation.
TMessageHandler& Handler() {
  static TMessageHandler handler;
  return handler;
}

}  // namespace

// Passing an empty handler brings the boxes back.
void SetMessageHandler(TMessageHandler handler) { Handler() = std::move(handler); }

TMsgAnswer ShowMessage(TMsgKind kind, const QString& text, QWidget* parent) {
  // The handler gets no parent, only kind and text.
  if (Handler()) return Handler()(kind, text);
  const QString title = QApplication::applicationName();
  switch (kind) {
    case TMsgKind::Information:
      QMessageBox::information(parent, title, text);
      return TMsgAnswer::Ok;
    case TMsgKind::Error:
      QMessageBox::critical(parent, title, text);
      return TMsgAnswer::Ok;
    case TMsgKind::Question: {
      const auto answer = QMessageBox::question(parent, title, text,
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      if (answer == QMessageBox::Yes) return TMsgAnswer::Yes;
      if (answer == QMessageBox::No) return TMsgAnswer::No;
      // Escape or closing the box also ends here, since Qt reports them as Cancel.
      return TMsgAnswer::Cancel;
    }
    // Leaves the switch because this kind needs four buttons with their own captions.
    case TMsgKind::Confirmation:
      break;
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  QPushButton* noAll = box.addButton(QStringLiteral("Нет для всех"), QMessageBox::NoRole);
  QPushButton* yesAll = box.addButton(QStringLiteral("Да для всех"), QMessageBox::YesRole);
  box.setDefaultButton(yes);
  box.exec();
  // Two buttons share each role, so the answer is told by comparing button pointers.
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == yes) return TMsgAnswer::Yes;
  if (clicked == no) return TMsgAnswer::No;
  if (clicked == noAll) return TMsgAnswer::NoToAll;
  if (clicked == yesAll) return TMsgAnswer::YesToAll;
  return TMsgAnswer::Closed;
}
