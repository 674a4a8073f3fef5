// SPDX-License-Identifier: GPL-2.0-or-later
#include "i18n/Language.h"

#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace i18n {

namespace {

// Finds the translations built into the program, picks one and loads it. Languages are compared by
// their bare lower-case code, so a setting or desktop locale with a region still matches a shipped
// file. The source language has no file to find: it is put into the list by hand and turned away
// at loading.
const QString SourceLanguage = QStringLiteral("ru");

// Cuts at either separator: "en-GB" and "en_GB" both give "en".
QString LanguageCode(const QString& Name) { return Name.section(u'-', 0, 0).section(u'_', 0, 0).toLower(); }

}  // namespace

QStringList ShippedLanguages(const QString& Domain) {
  QStringList Languages{SourceLanguage};
  const QString Prefix = Domain + u'_';
  // For the domain "zorvik", "zorvik_en.qm" loses its prefix and the three characters of ".qm",
  // which leaves "en".
  for (const QString& File :
       QDir(QStringLiteral(":/i18n")).entryList({Prefix + QStringLiteral("*.qm")}, QDir::Files))
    Languages << File.mid(Prefix.size()).chopped(3);
  return Languages;
}

QString ChooseLanguage(const QString& Setting, const QStringList& Shipped) {
  if (Shipped.contains(LanguageCode(Setting))) return LanguageCode(Setting);
  for (const QString& Desktop : QLocale().uiLanguages())
    if (Shipped.contains(LanguageCode(Desktop))) return LanguageCode(Desktop);
  return QStringLiteral("en");
}

bool LoadTranslation(QTranslator& Translator, const QString& Domain, const QString& Language) {
  if (Language == SourceLanguage) return false;
  return Translator.load(QStringLiteral(":/i18n/%1_%2.qm").arg(Domain, Language));
}

}  // namespace i18n
