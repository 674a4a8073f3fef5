// SPDX-License-Identifier: GPL-2.0-or-later
// The rules every host shares: the port argument and a folder's rules from
// its model description line.
#include <gtest/gtest.h>

#include "host/FolderRules.h"
#include "host/PortArgument.h"

namespace {

// Checks the port argument parser and the dir line parser against literal inputs. Each port text
// goes through both ComNumber and IsDevicePath, so a row pins both answers at once. The folder
// test parses one line for each kind of folder and looks at the flags it must set and at some it
// must leave unset.
TEST(PortArgument, ComNumbersInEveryCaseAndPaths) {
  // number and path are separate because a text can be neither, as "3a" is. "./com3" ends like a
  // COM name, yet its slash makes it a path and no number.
  const struct {
    const char* port;
    std::optional<int> number;
    bool path;
  } cases[] = {
      {"3", 3, false},
      {"COM3", 3, false},
      {"com3", 3, false},
      {"Com3", 3, false},
      {"COM3:", 3, false},
      {"255", 255, false},
      {"COM255", 255, false},
      {"0", std::nullopt, false},
      {"256", std::nullopt, false},
      {"COM", std::nullopt, false},
      {"COMx", std::nullopt, false},
      {"", std::nullopt, false},
      {"3a", std::nullopt, false},
      {"COM0003", std::nullopt, false},
      {"/dev/ttyACM0", std::nullopt, true},
      {"./com3", std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::ComNumber(c.port), c.number) << c.port;
    EXPECT_EQ(host::IsDevicePath(c.port), c.path) << c.port;
  }
}

TEST(FolderRules, EachAttributeOfADirLine) {
  const host::FolderRule melody =
      host::FolderRuleOf(R"(<dir name="/Sounds" ext="mel" maxfiles="40" readonly="1" />)");
  EXPECT_EQ(melody.path, "/Sounds");
  EXPECT_TRUE(melody.melody);
  EXPECT_FALSE(melody.picture);
  EXPECT_EQ(melody.maxFiles, 40);
  EXPECT_TRUE(melody.readOnly);

  const host::FolderRule java = host::FolderRuleOf(R"(<dir name="/java" compile="suitesList.utf" />)");
  EXPECT_TRUE(java.registry);
  EXPECT_FALSE(java.readOnly || java.melody || java.pimsOnly);

  const host::FolderRule pims = host::FolderRuleOf(R"(<dir name="/Memo" mode="PIMS" />)");
  EXPECT_TRUE(pims.pimsOnly);
  // This line does carry maxfiles="9"; the rule must still report 0, because the limit is read
  // only when ext is "mel".
  const host::FolderRule picture = host::FolderRuleOf(R"(<dir name="/Pictures" ext="ani" maxfiles="9" />)");
  EXPECT_TRUE(picture.picture);
  EXPECT_EQ(picture.maxFiles, 0) << "slots count for melodies only";
}

}  // namespace
