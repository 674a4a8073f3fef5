// SPDX-License-Identifier: GPL-2.0-or-later
// The windows' common look: Verdana (or the nearest font the system has),
// bold for captions, controls placed by pixel as the designer placed them,
// and progress bars that count bytes.
#ifndef TELLURIN_UI_WINDOWSTYLE_H
#define TELLURIN_UI_WINDOWSTYLE_H

#include <QFont>
#include <QString>

QFont WindowFont(bool bold = false);

// How far byte counts are shifted right so that `maximum` fits a progress
// bar's int range.
int ProgressShift(qint64 maximum);

// Gives a control its designer name and its place in the parent.
template <typename T>
T* Place(T* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

#endif
