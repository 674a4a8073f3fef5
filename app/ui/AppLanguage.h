// SPDX-License-Identifier: GPL-2.0-or-later
// The language the program speaks, chosen once at its start: the settings
// file's Language value, else the desktop's. Set up before the plug-in is
// loaded, which follows QLocale's default.
#ifndef TELLURIN_UI_APPLANGUAGE_H
#define TELLURIN_UI_APPLANGUAGE_H

#include <QString>

class QCoreApplication;

// Qt's own texts (standard buttons, the command line's help) in Language
// ("ru", "en"); false when their file is not installed.
bool LoadQtTranslations(QCoreApplication& app, const QString& language);

// Chooses the language from Setting ("" follows the desktop), installs
// Tellurin's and Qt's texts in it into app, makes it QLocale's default and
// the lookup of the texts outside Qt. Returns the language chosen.
QString SetUpLanguage(QCoreApplication& app, const QString& setting);

#endif
