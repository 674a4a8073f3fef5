// SPDX-License-Identifier: GPL-2.0-or-later
// The window's message boxes: information, error and the size-change
// confirmation (Yes, No, No to all, Yes to all).  Every box of the program
// goes through ShowMessage, so a test can answer them by replacing the
// handler instead of clicking.
#ifndef TELLURIN_UI_MESSAGES_H
#define TELLURIN_UI_MESSAGES_H

#include <functional>
#include <stdexcept>

#include <QString>

class QWidget;

// Confirmation: Yes, No, No to all, Yes to all.  Question: Yes, No.
// ThreeWayQuestion: Yes, No, Cancel.
enum class TMsgKind { Information, Error, Confirmation, Question, ThreeWayQuestion };
enum class TMsgAnswer { Ok, Yes, No, NoToAll, YesToAll, Cancel, Closed };

using TMessageHandler = std::function<TMsgAnswer(TMsgKind kind, const QString& text)>;

// Shows a modal box (or asks the installed handler).  Information and error
// boxes answer Ok; the others answer with the button pressed, or Closed when
// the box was closed another way.
TMsgAnswer ShowMessage(TMsgKind kind, const QString& text, QWidget* parent = nullptr);

// The same without waiting: the box is shown and `answered` runs with the
// answer once the user has chosen (at once when a handler is installed).
// Work running meanwhile goes on.
void AskMessage(TMsgKind kind, const QString& text, QWidget* parent,
                std::function<void(TMsgAnswer)> answered);

// Replaces the boxes; an empty handler brings the real boxes back.
void SetMessageHandler(TMessageHandler handler);

// An error that ends the running command; the window shows its text (in
// what(), UTF-8) in the error box.
class TUiError : public std::runtime_error {
 public:
  explicit TUiError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

#endif
