// SPDX-License-Identifier: GPL-2.0-or-later
// The mount's listing and fetched-copy caches, on their own.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "mount/FetchedCopies.h"
#include "mount/ListingCache.h"
#include "platform/test/TestFiles.h"

namespace zmount::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = ListingCache::Clock;

// Checks ListingCache with made-up time points, so no test has to wait for a listing to expire,
// and FetchedCopies with small real files in a temporary folder. Store and StaleAll return full
// paths, which tell the caller whose earlier contents no longer count.
TEST(ListingCacheTest, AListingLivesItsTimeAndTellsWhatChanged) {
  ListingCache cache(20s);
  const Clock::time_point t0 = Clock::now();
  EXPECT_FALSE(cache.Fresh("/Other", t0));
  EXPECT_TRUE(cache.Store("/Other", {{"a", 1}, {"b", 2}, {"c", 3}}, t0).empty());
  EXPECT_TRUE(cache.Fresh("/Other", t0 + 19s));
  // The end of the life is excluded: of 20 seconds, the 19th is still fresh and the 20th is not.
  EXPECT_FALSE(cache.Fresh("/Other", t0 + 20s));
  EXPECT_FALSE(cache.Fresh("/", t0)) << "another folder";
  uint32_t size = 0;
  EXPECT_TRUE(cache.Has("/Other/b", &size));
  EXPECT_EQ(size, 2u);
  EXPECT_FALSE(cache.Has("/b"));

  // b changed size, c is gone, d is new: a and d were not seen changed.
  const auto changed = cache.Store("/Other", {{"a", 1}, {"b", 5}, {"d", 4}}, t0 + 21s);
  EXPECT_EQ(changed, (std::vector<std::string>{"/Other/b", "/Other/c"}));
  EXPECT_EQ(cache.Names("/Other"), (std::vector<std::string>{"a", "b", "d"}));
  // The life counts from the second Store at 21 s; by the first one it would have ended at 20 s.
  EXPECT_TRUE(cache.Fresh("/Other", t0 + 22s));
}

TEST(ListingCacheTest, TheMountsOwnChangesAndStaleListings) {
  ListingCache cache(20s);
  const Clock::time_point t0 = Clock::now();
  cache.Store("/", {{"top", 1}}, t0);
  cache.Store("/Other", {{"a", 1}}, t0);
  cache.Put("/Other/new", 7);
  cache.Remove("/Other/a");
  // Removing a name that was not listed must change nothing; the count below stays 1.
  cache.Remove("/Other/none");
  EXPECT_EQ(cache.Names("/Other"), std::vector<std::string>{"new"});
  EXPECT_EQ(cache.Count("/Other"), 1u);
  EXPECT_TRUE(cache.Fresh("/Other", t0)) << "own changes keep the listing";

  cache.Stale("/Other");
  EXPECT_FALSE(cache.Fresh("/Other", t0));
  EXPECT_TRUE(cache.Has("/Other/new")) << "kept to tell what changed";
  // Covers files of all folders, also of /Other, which was stale before. A file in the root is
  // "/top", with one slash.
  EXPECT_EQ(cache.StaleAll(), (std::vector<std::string>{"/top", "/Other/new"}));
  EXPECT_FALSE(cache.Fresh("/", t0));
  // An empty listing reports the remaining name as gone, even though the folder was stale.
  EXPECT_EQ(cache.Store("/Other", {}, t0), std::vector<std::string>{"/Other/new"});
}

TEST(FetchedCopiesTest, CopiesReplacedOrDroppedLeaveTheDisk) {
  testfiles::TempDir dir;
  auto file = [&](const std::string& name) {
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(dir.path() / name) << name;
    return (dir.path() / name).string();
  };
  const std::string a1 = file("a1"), a2 = file("a2"), b = file("b"), c = file("c");
  {
    FetchedCopies copies;
    EXPECT_EQ(copies.Find("/Other/a"), nullptr);
    copies.Put("/Other/a", a1);
    copies.Put("/Other/a", a2);
    ASSERT_NE(copies.Find("/Other/a"), nullptr);
    EXPECT_EQ(*copies.Find("/Other/a"), a2);
    EXPECT_FALSE(fs::exists(a1)) << "the replaced copy";
    copies.Put("/Other/b", b);
    copies.Drop("/Other/b");
    EXPECT_EQ(copies.Find("/Other/b"), nullptr);
    EXPECT_FALSE(fs::exists(b));
    copies.Put("/Other/c", c);
    EXPECT_TRUE(fs::exists(a2));
  }
  // Both copies were still held when the block ended, so the destructor has to delete them.
  EXPECT_FALSE(fs::exists(a2));
  EXPECT_FALSE(fs::exists(c));
}

}  // namespace
}  // namespace zmount::test
