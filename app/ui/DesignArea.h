// SPDX-License-Identifier: GPL-2.0-or-later
// A widget whose children stand where the designer put them at the design
// size (scaled to the font, see Place).  Made larger (a resized or maximised window), children anchored to
// its right or bottom edge move and stretching children grow by the extra
// width or height; it never gets smaller than the design (a scroll area
// around it shows the rest on small screens).
#ifndef TELLURIN_UI_DESIGNAREA_H
#define TELLURIN_UI_DESIGNAREA_H

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class TDesignArea : public QWidget {
 public:
  enum TAnchor { MoveRight = 1, MoveDown = 2, GrowWide = 4, GrowTall = 8 };

  // `design` in design pixels, scaled to the font as Place scales.
  TDesignArea(QSize design, QWidget* parent = nullptr);

  // Remembers the child's present (design) geometry and how it follows.
  void Anchor(QWidget* child, int anchors);
  // A child's design height changed (the catalogue sets the picture's), in
  // design pixels.
  void SetDesignHeight(QWidget* child, int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TItem {
    QPointer<QWidget> widget;
    QRect design;
    int anchors;
  };
  std::vector<TItem> items_;
};

#endif
