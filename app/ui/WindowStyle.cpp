// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/WindowStyle.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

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

bool LoadQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
