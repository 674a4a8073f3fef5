// SPDX-License-Identifier: GPL-2.0-or-later
// What makes the windows usable with the keyboard alone and with a screen
// reader: a mnemonic for every menu, menu item, button and labelled field,
// the keys of a command named in its hint, and the name and description a
// screen reader reads for a control.
#ifndef TELLURIN_UI_ACCESS_H
#define TELLURIN_UI_ACCESS_H

#include <QKeySequence>
#include <QList>
#include <QString>

class QWidget;

// Gives the window's menu titles, buttons, check boxes, radio buttons and
// labels of a field one mnemonic each, no two alike (they share Alt), and
// the items of each menu theirs: the one a text has already, else the first
// free letter that begins a word, else the first free letter.  Run once the
// texts are set, in whatever language they are.
void AddMnemonics(QWidget* window);

// The letter of the text's mnemonic, lower case; none when it has none.
QChar MnemonicOf(const QString& text);

// "Обновить базу (Ctrl+O; F5)": the hint with the keys of the same command;
// the hint alone when there are none.
QString HintWithKeys(const QString& hint, const QList<QKeySequence>& keys);

// The keys the design gives a command, then the desktop's standard keys for
// it that are not among them (none on some desktops).
QList<QKeySequence> DesignAndStandardKeys(const QKeySequence& design, QKeySequence::StandardKey standard);

// The name and the description screen readers announce for the control.
void Describe(QWidget* control, const QString& name, const QString& description);

#endif
