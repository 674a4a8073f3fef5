#include "ui/WindowStyle.h"

#include <QStringList>

QFont WindowFont(bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}
