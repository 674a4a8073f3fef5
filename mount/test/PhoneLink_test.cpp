// SPDX-License-Identifier: GPL-2.0-or-later
// The mount's link to the phone owns the process's phone session: a second
// link made while the first stands is refused and leaves the first's session
// alone; once the first is gone, a new one connects. A phone restarted
// between two calls is connected again by the next one.
#include "mount/PhoneLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/Paths.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace {

namespace fs = std::filesystem;

const char kModel[] =
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\" compile=\"suitesList.utf\">\r\n"
    "</filemanager>\r\n";

class PhoneLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testfiles::WriteFile(tmp / "phone/a/readme.txt", "read me");
    fs::create_directories(tmp / "phone/a/java");
    testfiles::WriteFile(tmp / "Zorvik.xml", kModel);
    fs::create_directories(tmp / "ports");
    StartPhone();
    platform::SetPluginDir(tmp.str());
  }
  void TearDown() override { platform::SetPluginDir(""); }

  // A phone (again) behind COM1; the one before hangs up.
  void StartPhone() {
    sim.reset();
    phonesim::Options options;
    options.root = tmp / "phone";
    sim = std::make_unique<phonesim::PhoneSim>(options);
    sim->linkAs(tmp / "ports/com1");
  }

  // The names the link lists in the root; result gets its answer.
  static std::vector<std::string> Names(zmount::PhoneLink& link, int& result) {
    std::vector<zmount::PhoneFile> files;
    result = link.List("/", files);
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.name);
    return out;
  }

  testfiles::TempDir tmp;
  std::unique_ptr<phonesim::PhoneSim> sim;
  const zmount::PhoneSettings settings{1,        115200, false, false, false, (tmp / "Zorvik.xml").string(),
                                       tmp.str()};
  const std::vector<std::string> readme{"readme.txt"};
};

TEST_F(PhoneLinkTest, ASecondLinkIsRefusedWhileTheFirstOwnsTheSession) {
  auto first = std::make_unique<zmount::PhoneLink>(settings);
  ASSERT_EQ(first->Connect(), 0) << first->ConnectFailure();
  {
    zmount::PhoneLink second(settings);
    EXPECT_EQ(second.Connect(), EBUSY);
    int listed = 0;
    EXPECT_TRUE(Names(second, listed).empty());
    EXPECT_EQ(listed, EBUSY);
    EXPECT_NE(second.ConnectFailure().find("held by"), std::string::npos) << second.ConnectFailure();
  }
  int listed = -1;
  EXPECT_EQ(Names(*first, listed), readme) << "the second link closed the first's session";
  EXPECT_EQ(listed, 0);
  const std::vector<std::string> log = sim->commandLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ATZ"), 1);

  first.reset();
  zmount::PhoneLink third(settings);
  EXPECT_EQ(Names(third, listed), readme);
  EXPECT_EQ(listed, 0);
}

TEST_F(PhoneLinkTest, APhoneRestartedBetweenTwoCallsIsConnectedAgainAtOnce) {
  for (const bool overlapped : {false, true}) {
    SCOPED_TRACE(overlapped ? "overlapped" : "blocking");
    zmount::PhoneSettings mode = settings;
    mode.overlapped = overlapped;
    zmount::PhoneLink link(mode);
    ASSERT_EQ(link.Connect(), 0) << link.ConnectFailure();
    StartPhone();
    int listed = -1;
    EXPECT_EQ(Names(link, listed), readme);
    EXPECT_EQ(listed, 0);
  }
}

}  // namespace
