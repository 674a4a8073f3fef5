// SPDX-License-Identifier: GPL-2.0-or-later
// Toolbar and button pictures: the desktop's icon theme first (freedesktop
// names), else a picture drawn here, as vectors at whatever size and pixel
// ratio the screen asks for.
#ifndef TELLURIN_UI_ICONS_H
#define TELLURIN_UI_ICONS_H

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

enum class TGlyph {
  Connect,         // SpeedButton6, disconnected
  Disconnect,      // SpeedButton6, connected
  Settings,        // SpeedButton4
  Update,          // SpeedButton8
  Recompile,       // SpeedButton5
  Exit,            // SpeedButton7
  Install,         // SpeedButton1
  DownloadScreen,  // SpeedButton3
  DownloadGame,    // SpeedButton2
};

// The freedesktop icon name tried first for a glyph.
QString GlyphThemeName(TGlyph glyph);

// The picture drawn when the theme has none (size x size pixels).
QPixmap DrawGlyph(TGlyph glyph, int size = 32);

// Theme icon when the theme has one, else the drawn picture.
QIcon GlyphIcon(TGlyph glyph);

// The toolbar's logo strip: the program name drawn on a gradient, `size`
// in device-independent pixels, sharp on a screen of `pixelRatio`.
QPixmap DrawLogo(QSize size, qreal pixelRatio);

#endif
