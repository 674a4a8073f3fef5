// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DesignArea.h"

#include <QResizeEvent>

#include "ui/WindowStyle.h"

TDesignArea::TDesignArea(QSize design, QWidget* parent) : QWidget(parent) {
  setMinimumSize(Scaled(design));
  resize(minimumSize());
}

// Place the child before calling this: later moves made elsewhere are overwritten at the next
// resize.
void TDesignArea::Anchor(QWidget* child, int anchors) {
  items_.push_back({child, child->geometry(), anchors});
}

void TDesignArea::SetDesignHeight(QWidget* child, int height) {
  for (TItem& item : items_)
    if (item.widget == child) item.design.setHeight(Scaled(height));
}

void TDesignArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The extra over the design size: a design 400 wide shown at 460 gives dx 60, so a MoveRight
  // child at x 300 goes to 360.
  const int dx = std::max(0, width() - minimumWidth());
  const int dy = std::max(0, height() - minimumHeight());
  for (const TItem& item : items_) {
    if (!item.widget) continue;
    // Starting from the design rectangle each time keeps repeated resizes from adding up.
    QRect r = item.design;
    if (item.anchors & MoveRight) r.translate(dx, 0);
    if (item.anchors & MoveDown) r.translate(0, dy);
    if (item.anchors & GrowWide) r.setWidth(r.width() + dx);
    if (item.anchors & GrowTall) r.setHeight(r.height() + dy);
    item.widget->setGeometry(r);
  }
}
