// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Translation.h"

#include <gtest/gtest.h>

namespace {

// Checks how platform::FormatText fills numbered places, one named test per table row; a further
// rule is covered by adding a row.
struct Case {
  const char* Name;
  const char* Text;
  std::initializer_list<std::string_view> Args;
  const char* Formatted;
};

// Copying a Case copies only the view in Args, not its strings, so the rows need static storage to
// outlive the copies ValuesIn makes.
const Case Cases[] = {
    {"InOrder",
     "Устройство %1 не открылось: %2.",
     {"/dev/ttyACM0", "Нет доступа"},
     "Устройство /dev/ttyACM0 не открылось: Нет доступа."},
    {"OutOfOrderAndRepeated", "%2 (%1), %2", {"a", "b"}, "b (a), b"},
    // A phone's reply or a file name may hold "%1": it is not filled again.
    {"ArgumentKeepsItsPercent", "Ответ: %1, %2", {"100%1", "x"}, "Ответ: 100%1, x"},
    {"NumberWithoutArgumentStays", "%1 %3 %0 %", {"a"}, "a %3 %0 %"},
    {"TwoDigitsAreOneNumberAndADigit", "%12", {"a"}, "a2"},
};

class Formatted : public ::testing::TestWithParam<Case> {};

TEST_P(Formatted, FillsEveryNumberOnce) {
  EXPECT_EQ(platform::FormatText(GetParam().Text, GetParam().Args), GetParam().Formatted);
}

// GoogleTest accepts only unique names of letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P(Cases, Formatted, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
