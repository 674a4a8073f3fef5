// The mount's link to the phone owns the process's phone session: a second
// link made while the first stands is refused and leaves the first's session
// alone; once the first is gone, a new one connects.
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

TEST(PhoneLink, ASecondLinkIsRefusedWhileTheFirstOwnsTheSession) {
  testfiles::TempDir tmp;
  testfiles::WriteFile(tmp / "phone/a/readme.txt", "read me");
  fs::create_directories(tmp / "phone/a/java");
  testfiles::WriteFile(tmp / "Zorvik.xml", kModel);
  phonesim::Options options;
  options.root = tmp / "phone";
  phonesim::PhoneSim sim(options);
  fs::create_directories(tmp / "ports");
  sim.linkAs(tmp / "ports/com1");
  platform::SetPluginDir(tmp.str());
  const zmount::PhoneSettings settings{1, 115200, false, false, false, (tmp / "Zorvik.xml").string(), tmp.str()};
  const std::vector<std::string> readme{"readme.txt"};
  const auto names = [](zmount::PhoneLink& link, int& result) {
    std::vector<zmount::PhoneFile> files;
    result = link.List("/", files);
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.name);
    return out;
  };

  auto first = std::make_unique<zmount::PhoneLink>(settings);
  ASSERT_EQ(first->Connect(), 0) << first->ConnectFailure();
  {
    zmount::PhoneLink second(settings);
    EXPECT_EQ(second.Connect(), EBUSY);
    int listed = 0;
    EXPECT_TRUE(names(second, listed).empty());
    EXPECT_EQ(listed, EBUSY);
    EXPECT_NE(second.ConnectFailure().find("held by"), std::string::npos) << second.ConnectFailure();
  }
  int listed = -1;
  EXPECT_EQ(names(*first, listed), readme) << "the second link closed the first's session";
  EXPECT_EQ(listed, 0);
  const std::vector<std::string> log = sim.commandLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ATZ"), 1);

  first.reset();
  zmount::PhoneLink third(settings);
  EXPECT_EQ(names(third, listed), readme);
  EXPECT_EQ(listed, 0);
  platform::SetPluginDir("");
}

}  // namespace
