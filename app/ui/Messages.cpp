// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Puts message boxes on screen and turns the button pressed into a TMsgAnswer, either waiting for
// it or passing it to a callback later. Both ways first consult one shared handler, which starts
// empty; while it is set, no box is built and its answer is used as it stands. SetMessageHandler
// assigns through the reference returned here, so a change holds from the next message on.
TMessageHandler& Handler() {
  static TMessageHandler handler;
  return handler;
}

QMessageBox::StandardButtons QuestionButtons(TMsgKind kind) {
  return kind == TMsgKind::ThreeWayQuestion ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                            : QMessageBox::Yes | QMessageBox::No;
}

// Any value other than Yes or No becomes Cancel, including NoButton, which Qt gives when no
// standard button was clicked.
TMsgAnswer AnswerOf(int button) {
  if (button == QMessageBox::Yes) return TMsgAnswer::Yes;
  if (button == QMessageBox::No) return TMsgAnswer::No;
  return TMsgAnswer::Cancel;
}

}  // namespace

void AskMessage(TMsgKind kind, const QString& text, QWidget* parent,
                std::function<void(TMsgAnswer)> answered) {
  if (Handler()) {
    answered(Handler()(kind, text));
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Question, QApplication::applicationName(), text,
                              QuestionButtons(kind), parent);
  // The box is on the heap because it must outlive this call; Qt deletes it once closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The callback is moved into the connection, since the caller's frame is gone by then. The
  // deletion is deferred, so the box can still be asked for its button here.
  QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)] {
    answered(AnswerOf(box->standardButton(box->clickedButton())));
  });
  box->open();
}

void SetMessageHandler(TMessageHandler handler) { Handler() = std::move(handler); }

TMsgAnswer ShowMessage(TMsgKind kind, const QString& text, QWidget* parent) {
  if (Handler()) return Handler()(kind, text);
  const QString title = QApplication::applicationName();
  switch (kind) {
    case TMsgKind::Information:
      QMessageBox::information(parent, title, text);
      return TMsgAnswer::Ok;
    case TMsgKind::Error:
      QMessageBox::critical(parent, title, text);
      return TMsgAnswer::Ok;
    case TMsgKind::Question:
    case TMsgKind::ThreeWayQuestion:
      return AnswerOf(QMessageBox::question(parent, title, text, QuestionButtons(kind)));
    case TMsgKind::Confirmation:
      // Confirmation needs four buttons of its own, built below.
      break;
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(QCoreApplication::translate("Messages", "Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QCoreApplication::translate("Messages", "Нет"), QMessageBox::NoRole);
  QPushButton* noAll =
      box.addButton(QCoreApplication::translate("Messages", "Нет для всех"), QMessageBox::NoRole);
  QPushButton* yesAll =
      box.addButton(QCoreApplication::translate("Messages", "Да для всех"), QMessageBox::YesRole);
  box.setDefaultButton(yes);
  box.exec();
  // Buttons are told apart by pointer, as two share YesRole and two share NoRole.
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == yes) return TMsgAnswer::Yes;
  if (clicked == no) return TMsgAnswer::No;
  if (clicked == noAll) return TMsgAnswer::NoToAll;
  if (clicked == yesAll) return TMsgAnswer::YesToAll;
  return TMsgAnswer::Closed;
}
