// SPDX-License-Identifier: GPL-2.0-or-later
#include "i18n/Language.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Runs ChooseLanguage over a table of settings and desktop locales, with Russian and English as
// the shipped languages. Each row becomes a test of its own, named by its first field. The desktop
// is simulated through QLocale's default, which ChooseLanguage reads.
struct Case {
  const char* Name;
  const char* Setting;
  const char* Desktop;
  const char* Chosen;
};

const Case Cases[] = {
    {"RussianDesktop", "", "ru_RU", "ru"},
    {"EnglishDesktop", "", "en_GB", "en"},
    {"UnshippedDesktopGetsEnglish", "", "de_DE", "en"},
    {"PlainCGetsEnglish", "", "C", "en"},
    {"SettingOverEnglishDesktop", "ru", "en_US", "ru"},
    {"SettingOverRussianDesktop", "en", "ru_RU", "en"},
    {"SettingNotShippedFollowsDesktop", "fr", "ru_RU", "ru"},
};

class ChosenLanguage : public ::testing::TestWithParam<Case> {};

TEST_P(ChosenLanguage, FollowsTheSettingThenTheDesktop) {
  // The default locale is process-wide and not put back, so each case must set its own before the
  // call.
  QLocale::setDefault(QLocale(QString::fromUtf8(GetParam().Desktop)));
  EXPECT_EQ(i18n::ChooseLanguage(QString::fromUtf8(GetParam().Setting), {"ru", "en"}),
            QString::fromUtf8(GetParam().Chosen));
}

// gtest builds test names from this field, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChosenLanguage, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
