// SPDX-License-Identifier: GPL-2.0-or-later
// The windows' common look: Verdana (or the nearest font the system has),
// bold for captions, controls placed by pixel as the designer placed them,
// and progress bars that count bytes.  The design was drawn for an 11-pixel
// font; a larger desktop font (a bigger font size or font DPI) scales the
// font and every designed place and size with it, so no text is cut.  The
// colours are the desktop palette's.
#ifndef TELLURIN_UI_WINDOWSTYLE_H
#define TELLURIN_UI_WINDOWSTYLE_H

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

QFont WindowFont(bool bold = false);

// How much larger than designed the windows are drawn (1 at the design's
// font size, never less).
double DesignScale();
int Scaled(int designPixels);
QSize Scaled(QSize design);
QRect Scaled(const QRect& design);

class QWidget;

// How far apart two colours' lightness is, as accessibility guidelines
// measure it: 1 for the same colour, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// Gives the window a placeholder text that can be read on its fields where
// the desktop's cannot (a desktop theme may leave Qt's default, black at
// half alpha, under a dark colour scheme), now and after every change of
// the desktop's palette.  Only that colour is set, so the rest keeps
// following the desktop.
void KeepHintColourReadable(QWidget* window);

class QCoreApplication;
// Loads Qt's own Russian texts (standard buttons, context menus) into the
// application; false when the translation file is not installed.
bool LoadQtTranslations(QCoreApplication& app);

// How far byte counts are shifted right so that `maximum` fits a progress
// bar's int range.
int ProgressShift(qint64 maximum);

// Gives a control its designer name and its place in the parent (design
// pixels, scaled to the font).
template <typename T>
T* Place(T* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(Scaled(QRect(x, y, w, h)));
  return widget;
}

#endif
