// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/WindowStyle.h"

#include <QStringList>

#include <limits>

QFont WindowFont(bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

int ProgressShift(qint64 maximum) {
  int shift = 0;
  while ((maximum >> shift) > std::numeric_limits<int>::max()) ++shift;
  return shift;
}
