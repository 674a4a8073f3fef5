// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/AppLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "i18n/Language.h"
#include "platform/Translation.h"

namespace {

// Chooses one language at start and points three sources of text at it: the program's translator,
// Qt's translator and a lookup function for code outside Qt. A translator that loads stays owned
// by the application object; one that does not is deleted, and start-up goes on without it.
const QString kDomain = QStringLiteral("tellurin");

// Gives UTF-8; a text with no translation comes back as its source.
std::string QtLookup(const char* context, const char* source) {
  return QCoreApplication::translate(context, source).toStdString();
}

}  // namespace

bool LoadQtTranslations(QCoreApplication& app, const QString& language) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_") + language,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QString SetUpLanguage(QCoreApplication& app, const QString& setting) {
  QString language = i18n::ChooseLanguage(setting, i18n::ShippedLanguages(kDomain));
  auto* own = new QTranslator(&app);
  if (i18n::LoadTranslation(*own, kDomain, language))
    QCoreApplication::installTranslator(own);
  else
    delete own;
  // Qt speaks English by itself.
  LoadQtTranslations(app, language);
  QLocale::setDefault(QLocale(language));
  platform::SetTextLookup(&QtLookup);
  return language;
}
