// SPDX-License-Identifier: GPL-2.0-or-later
// The language Tellurin and the plug-in show their texts in. The texts are
// written in Russian; every other language is a translation built into the
// program (":/i18n/<domain>_<language>.qm").
#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

namespace i18n {

// The languages Domain ("tellurin", "zorvik") ships, Russian first.
QStringList ShippedLanguages(const QString& Domain);

// Setting names a language ("ru", "en") or is empty to follow the desktop
// (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG, through QLocale's default). The
// desktop's first language that ships wins; a desktop with none of them gets
// English.
QString ChooseLanguage(const QString& Setting, const QStringList& Shipped);

// Loads Domain's texts in Language. False for Russian, which needs none, and
// for a language not shipped.
bool LoadTranslation(QTranslator& Translator, const QString& Domain, const QString& Language);

}  // namespace i18n
