// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/Access.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

namespace {

// One text of a group that shares its mnemonics, and how to set it.
struct TLabelled {
  // The text as it was when collected; setText changes the widget, not this copy.
  QString text;
  std::function<void(const QString&)> setText;
};

// Where the mnemonic goes: the first free letter that begins a word, else
// the first free letter; -1 when every letter is taken.
qsizetype FreeLetter(const QString& text, const QSet<QChar>& taken) {
  // Remembers the first free letter inside a word and is used only when no word start is free.
  // With "o" taken, "Open file" gives 5, the "f", and not 1, the "p".
  qsizetype any = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!c.isLetterOrNumber() || taken.contains(c.toLower())) continue;
    if (i == 0 || !text[i - 1].isLetterOrNumber()) return i;
    if (any < 0) any = i;
  }
  return any;
}

// Works in two passes: letters already marked anywhere in the group are reserved first, so an
// earlier item cannot be given the letter a later one already has. Items are then served in order,
// and one with no free letter stays without a mnemonic.
void GiveMnemonics(std::vector<TLabelled>& group) {
  QSet<QChar> taken;
  for (const TLabelled& item : group)
    if (const QChar letter = MnemonicOf(item.text); !letter.isNull()) taken.insert(letter);
  for (TLabelled& item : group) {
    if (item.text.isEmpty() || !MnemonicOf(item.text).isNull()) continue;
    const qsizetype at = FreeLetter(item.text, taken);
    if (at < 0) continue;
    taken.insert(item.text[at].toLower());
    item.setText(QString(item.text).insert(at, QLatin1Char('&')));
  }
}

// Each menu is a group of its own, submenus included, so the same letter may appear again in
// another menu.
void AddMenuMnemonics(QMenu* menu) {
  std::vector<TLabelled> items;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    items.push_back({action->text(), [action](const QString& text) { action->setText(text); }});
    if (action->menu()) AddMenuMnemonics(action->menu());
  }
  GiveMnemonics(items);
}

}  // namespace

// The loop stops one short of the end, so a lone "&" at the end counts as no mnemonic. In "A &&
// &B" the pair is stepped over and the result is "b".
QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
    ++i;  // "&&" is an ampersand
  }
  return {};
}

void AddMnemonics(QWidget* window) {
  std::vector<TLabelled> group;
  auto* main = qobject_cast<QMainWindow*>(window);
  if (main && main->menuWidget())
    for (QMenu* menu : main->menuWidget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
      group.push_back({menu->title(), [menu](const QString& text) { menu->setTitle(text); }});
      AddMenuMnemonics(menu);
    }
  // The window's own controls (not a dialog of its own), push buttons first:
  // they are pressed most.
  const QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (bool pushButtons : {true, false})
    for (QWidget* widget : widgets) {
      // The window() test drops widgets that belong to a child dialog; the second test lets push
      // buttons through in the first round and the rest in the second.
      if (widget->window() != window || (qobject_cast<QPushButton*>(widget) != nullptr) != pushButtons)
        continue;
      // A label counts only when it has a buddy, so buddies must be set before AddMnemonics runs.
      if (auto* button = qobject_cast<QAbstractButton*>(widget))
        group.push_back({button->text(), [button](const QString& text) { button->setText(text); }});
      else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
        group.push_back({label->text(), [label](const QString& text) { label->setText(text); }});
    }
  GiveMnemonics(group);
}

QString HintWithKeys(const QString& hint, const QList<QKeySequence>& keys) {
  if (keys.isEmpty()) return hint;
  return QCoreApplication::translate("Access", "%1 (%2)")
      .arg(hint, QKeySequence::listToString(keys, QKeySequence::NativeText));
}

// The design's key stays first, and a standard key equal to it is not listed twice.
QList<QKeySequence> DesignAndStandardKeys(const QKeySequence& design, QKeySequence::StandardKey standard) {
  QList<QKeySequence> keys{design};
  for (const QKeySequence& key : QKeySequence::keyBindings(standard))
    if (!keys.contains(key)) keys << key;
  return keys;
}

void Describe(QWidget* control, const QString& name, const QString& description) {
  control->setAccessibleName(name);
  control->setAccessibleDescription(description);
}
