// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated phone's replies, seen from the PC end of a real pseudo-terminal.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SimFixture.h"

namespace phonesim::test {
namespace {
namespace fs = std::filesystem;

// Field `n` of a reply line after its "+XXXX: " prefix; quoted fields may hold commas.
std::string field(std::string line, int n) {
  line.erase(0, line.find(": ") + 2);
  // Starting with one empty field leaves a field to append to from the first character on. Commas
  // split, while quotes only switch the splitting off and on and are dropped: -1,"a,b",3 gives the
  // fields -1, then a,b and then 3.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return n < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(n)] : "<none>";
}

// Each piece runs from the prefix up to the next CR LF, which is left out. With no CR LF after it,
// end is npos: the piece takes the rest of the reply and the next find ends the loop.
std::vector<std::string> linesWith(const std::string& reply, const std::string& prefix) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while ((at = reply.find(prefix, at)) != std::string::npos) {
    const std::size_t end = reply.find("\r\n", at);
    found.push_back(reply.substr(at, end - at));
    at = end;
  }
  return found;
}

// Adds the PC's half of an upload to the shared fixture. The tests call start before upload; a
// file goes to the folder last chosen with AT+FSCD, or to the root when none was chosen.
class PhoneTest : public SimTest {
 protected:
  // Uploads in 512-byte blocks, one per prompt; returns the final reply.
  std::string upload(const std::string& name, const std::string& data, long crcDelta = 0) {
    client->line(fswCommand(name, data, crcDelta));
    std::string reply = client->readUntil("\r\n");  // the echo
    // 1300 bytes go out as 512, 512 and 276, after three prompts. Empty data waits for no prompt
    // and goes straight to the final reply.
    for (std::size_t sent = 0; sent < data.size(); sent += 512) {
      reply = client->readUntil("\r\n");
      // Anything but a prompt ends the upload with just the text up to the first CR LF. A whole
      // "\r\nERROR\r\n" from upload therefore means that the refusal came after the last block.
      if (reply != "##>\r\n") return reply;
      client->write(std::string_view(data).substr(sent, 512));
    }
    std::string end = client->readUntil("\r\n");
    return end + client->readUntil("\r\n");
  }
};

TEST_F(PhoneTest, ConnectAndIdentityCommandsAnswerFromTheOptions) {
  Options opts;
  opts.manufacturer = "MAKER";
  opts.model = "SGH-E700";
  opts.serial = "3512";
  start(opts);
  struct Case {
    const char* command;
    const char* reply;
  } const cases[] = {
      {"ATZ", "ATZ\r\n\r\nOK\r\n"},
      {"AT+CGMI", "AT+CGMI\r\n\r\nMAKER\r\n\r\nOK\r\n"},
      {"AT+CGMM", "AT+CGMM\r\n\r\nSGH-E700\r\n\r\nOK\r\n"},
      {"at+cgsn", "at+cgsn\r\n\r\n3512\r\n\r\nOK\r\n"},
      {"AT+FSIF", "AT+FSIF\r\n\r\nOK\r\n"},
      {"AT+NOPE", "AT+NOPE\r\n\r\nERROR\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(client->command(c.command), c.reply) << c.command;
  EXPECT_EQ(sim->logText(), "ATZ\nAT+CGMI\nAT+CGMM\nat+cgsn\nAT+FSIF\nAT+NOPE");
}

TEST_F(PhoneTest, WithoutEchoOnlyTheReplyComesBack) {
  Options opts;
  opts.echo = false;
  start(opts);
  EXPECT_EQ(client->command("AT+CGMM"), "\r\nSGH-X100\r\n\r\nOK\r\n");
}

TEST_F(PhoneTest, ListingIsPagedAndEachPageWaitsForGoOn) {
  for (const char* name : {"a.jad", "b.jar", "c.txt", "d.txt", "e.txt"})
    writeFile(root.phone() / "java" / name, name);
  Options opts;
  opts.pageLines = 2;
  start(opts);
  client->line("AT+FSDL=\"/java\"");
  const std::string page1 = client->readUntil("#OK#\r\n");
  client->line("##>");
  const std::string page2 = client->readUntil("#OK#\r\n");
  EXPECT_EQ(linesWith(page1, "+FSDL:").size(), 2u);
  EXPECT_EQ(linesWith(page2, "+FSDL:").size(), 2u);
  EXPECT_EQ(page1.find("\r\nOK\r\n"), std::string::npos) << "no final OK before the listing ends";
  // The phone holds the third page: a new command is answered at once.
  EXPECT_EQ(client->command("AT"), "AT\r\n\r\nOK\r\n");

  client->line("AT+FSDL=\"/java\"");
  std::string whole = client->readUntil("#OK#\r\n");
  // Five files at two lines a page make pages of 2, 2 and 1. The first go-on brings the middle
  // page, again closed by #OK#, and the second brings the last file and the final OK.
  for (int page = 0; page < 2; ++page) {
    client->line("##>");
    whole += client->readUntil(page == 0 ? "#OK#\r\n" : "\r\nOK\r\n");
  }
  const auto lines = linesWith(whole, "+FSDL:");
  ASSERT_EQ(lines.size(), 5u) << whole;
  // Field 1 of a listing line is the name and field 6 the size. Each file was filled with its own
  // name, so c.txt has 5 bytes.
  EXPECT_EQ(field(lines[2], 1), "c.txt");
  EXPECT_EQ(field(lines[2], 6), "5");
  EXPECT_EQ(sim->logText(), "AT+FSDL=\"/java\"\n##>\nAT\nAT+FSDL=\"/java\"\n##>\n##>");
}

TEST_F(PhoneTest, FoldersComeFromFsdiAndFromFsdlOnlyOutsideFileManagerMode) {
  writeFile(root.phone() / "java" / "x.jad", "12345");
  writeFile(root.phone() / "Sounds" / "m.mel", "1");
  writeFile(root.phone() / "top.txt", "123");
  start();
  const auto folders = linesWith(client->command("AT+FSDI=\"/\""), "+FSDI:");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(field(folders[0], 1), "Sounds");
  EXPECT_EQ(field(folders[1], 1), "java");

  // Before AT+FSIF the listing holds the folders Sounds and java as well as top.txt, three lines
  // in all; after it just the file is left.
  EXPECT_EQ(linesWith(client->command("AT+FSDL=\"\""), "+FSDL:").size(), 3u);
  client->command("AT+FSIF");
  const auto files = linesWith(client->command("AT+FSDL=\"/\""), "+FSDL:");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(field(files[0], 1), "top.txt");
  EXPECT_EQ(field(files[0], 6), "3");
}

TEST_F(PhoneTest, ReadFramesTheFileInRecordsOnePerGoOn) {
  std::string data;
  // The first 40 bytes repeat a 12-byte pattern that contains the record's own end mark, so a
  // reader that searched for #OK# to find the end of a record would stop too soon.
  for (int i = 0; i < 40; ++i) data += "line\r\n#OK#\r\n"[i % 12];
  data += std::string("\0\xff\r\n\r\n", 6);
  Options opts;
  opts.recordSize = 16;
  start(opts);
  for (const std::string& content : {data, std::string()}) {
    writeFile(root.phone() / "java" / "f.bin", content);
    ASSERT_EQ(client->command("AT+FSCD=\"\\java\""), "AT+FSCD=\"\\java\"\r\n\r\nOK\r\n");
    client->line("AT+FSFR=-1,\"f.bin\"");
    const std::string header = client->readUntil("#OK#\r\n");
    ASSERT_NE(header.find("+FSFR:"), std::string::npos) << header;
    // The size is the last field and #OK# follows it without a comma, so the mark stays attached
    // to the number: 46#OK# and a line end for the first file.
    EXPECT_EQ(field(header.substr(header.find("+FSFR:")), 5), std::to_string(content.size()) + "#OK#\r\n");
    std::string got;
    for (std::size_t records = 0;; ++records) {
      client->line("##>");
      // Two bytes tell the cases apart: CR LF opens the final OK, while a record opens with "+F".
      const std::string start = client->readExactly(2);
      if (start == "\r\n") {
        EXPECT_EQ(client->readExactly(4), "OK\r\n");
        // Division rounded up: 46 bytes make (46 + 15) / 16 = 3 records, and the empty file makes
        // none, its first go-on bringing the OK at once.
        EXPECT_EQ(records, (content.size() + 15) / 16);
        break;
      }
      const std::string prefix = start + client->readUntil(",");
      ASSERT_EQ(prefix.substr(0, 7), "+FSFR: ") << prefix;
      const std::size_t n = std::stoul(prefix.substr(7));
      EXPECT_LE(n, 16u);
      client->readUntil(",");  // the record's second number
      // The record is taken by its count, plus 6 for #OK# and its CR LF.
      const std::string record = client->readExactly(n + 6);
      EXPECT_EQ(record.substr(n), "#OK#\r\n");
      got += record.substr(0, n);
    }
    EXPECT_EQ(got, content);
  }
}

TEST_F(PhoneTest, UploadLandsOnlyWhenComplete) {
  const std::string data(1300, 'j');
  writeFile(root.phone() / "java" / "old.jar", "old");
  start();
  client->command("AT+FSCD=\"/java\"");
  // A null content means that the file must not exist afterwards. The order matters: old.jar has
  // to be refused while it still holds "old", before the last case replaces it.
  struct Case {
    const char* name;
    long crcDelta;
    const char* reply;
    const char* content;
  } const cases[] = {
      {"old.jar", 1, "\r\nERROR\r\n", "old"},
      {"new.jar", -7, "\r\nERROR\r\n", nullptr},
      {"old.jar", 0, "\r\nOK\r\n", "jjj"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upload(c.name, data, c.crcDelta), c.reply) << c.name << c.crcDelta;
    const fs::path file = root.phone() / "java" / c.name;
    if (c.content)
      EXPECT_EQ(readFile(file).substr(0, 3), c.content);
    else
      EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(fs::file_size(root.phone() / "java" / "old.jar"), 1300u);
  EXPECT_EQ(std::distance(fs::directory_iterator(root.phone() / "java"), {}), 1) << "no partial file stays";
  EXPECT_EQ(upload("empty.jad", ""), "\r\nOK\r\n");
  EXPECT_EQ(fs::file_size(root.phone() / "java" / "empty.jad"), 0u);
}

TEST_F(PhoneTest, NamesAreUtf8AndLongNamesAreCutToTheLimit) {
  start();
  const std::string cyrillic = "Игра.jad";
  const std::string longName = std::string(44, 'a') + ".jad";
  const std::string longCyrillic = std::string(2, 'b') + "яяяяяяяяяяяяяяяяяяяя.jad";  // 2 + 40 + 4 bytes
  for (const auto& name : {cyrillic, longName, longCyrillic})
    EXPECT_EQ(upload(name, "d"), "\r\nOK\r\n") << name;
  EXPECT_TRUE(fs::exists(root.phone() / cyrillic));
  EXPECT_TRUE(fs::exists(root.phone() / (std::string(39, 'a') + ".jad")));
  // The 48-byte name above was cut to 43, so beside ".jad" the stem has 39 bytes. After bb, 18
  // two-byte letters end at byte 38 and a nineteenth would be split, so the cut falls back to a
  // whole letter.
  EXPECT_TRUE(
      fs::exists(root.phone() / ("bb" + std::string("яяяяяяяяяяяяяяяяяя") + ".jad")));  // 38 + 4 bytes
  const std::string listing = client->command("AT+FSDL=\"/\"");
  EXPECT_NE(listing.find("\"" + cyrillic + "\""), std::string::npos) << listing;
}

TEST_F(PhoneTest, RefusesPathsOutsideTheRootAndMalformedCommands) {
  writeFile(root.outside() / "secret", "keep");
  writeFile(root.phone() / "java" / "a.jad", "a");
  start();
  client->command("AT+FSCD=\"/java\"");
  for (const std::string& command : std::vector<std::string>{
           "AT+FSCD=\"..\"", "AT+FSCD=\"/java/../..\"", "AT+FSDL=\"\\..\"", "AT+FSDI=\"../phone\"",
           "AT+FSFR=-1,\"../../secret\"", "AT+FSFE=-1,\"..\\..\\secret\"", "AT+FSFE=-1,\"..\"",
           fswCommand("../../secret", "x"), "AT+FSCD=\"/nofolder\"", "AT+FSCD=/java", "AT+FSFR=-1,\"a.jad",
           "AT+FSFR=\"a.jad\"", "AT+FSFE=-1,\"missing\"", "AT+FSFW=-1,\"b.jad\",407,\" \",1",
           "AT+FSFW=-1,\"b.jad\",1,\" \",1,0", "AT+FSFW=-1,\"b.jad\",407,\" \",-1,0",
           "AT+FSFW=-1,\"a:b\",407,\" \",1,0", "AT+FSFR=-1,\"\xff\xfe\""}) {
    // The exact match also shows that the refused uploads get their ERROR at once, with no prompt
    // for data first.
    EXPECT_EQ(client->command(command), command + "\r\n\r\nERROR\r\n");
  }
  EXPECT_EQ(client->command("AT+FSCD=\"" + std::string(5000, 'x') + "\""), "\r\nERROR\r\n")
      << "an overlong line is lost whole";
  EXPECT_EQ(readFile(root.outside() / "secret"), "keep");
  // A bare name is looked up in the current folder, so a.jad opens only if /java is still the
  // current one.
  client->line("AT+FSFR=-1,\"a.jad\"");
  EXPECT_NE(client->readUntil("#OK#\r\n").find("+FSFR: -1,\"a.jad\""), std::string::npos)
      << "the failed commands left the current folder as it was";
}

TEST_F(PhoneTest, EraseRemovesOnlyExistingFiles) {
  writeFile(root.phone() / "java" / "a.jad", "a");
  start();
  client->command("AT+FSCD=\"/java\"");
  EXPECT_EQ(client->command("AT+FSFE=-1,\"a.jad\""), "AT+FSFE=-1,\"a.jad\"\r\n\r\nOK\r\n");
  EXPECT_FALSE(fs::exists(root.phone() / "java" / "a.jad"));
  EXPECT_NE(client->command("AT+FSFE=-1,\"a.jad\"").find("ERROR"), std::string::npos);
  // Seen from the root, java names something that exists, so the error below cannot come from a
  // missing name.
  client->command("AT+FSCD=\"/\"");
  EXPECT_NE(client->command("AT+FSFE=-1,\"java\"").find("ERROR"), std::string::npos) << "folders stay";
  EXPECT_TRUE(fs::is_directory(root.phone() / "java"));
}

}  // namespace
}  // namespace phonesim::test

namespace phonesim::test {
namespace {

// Codes as real phones send them: a line of their own, at the points asked
// for, the standard ones in turn.
TEST_F(PhoneTest, UnsolicitedCodesComeAtTheChosenPoints) {
  // The points are bits and can be joined with |. The last case has two points in one command and
  // so uses both codes, RING before the echo and +CMTI after the reply.
  struct Case {
    unsigned at;
    const char* reply;  // of AT+CGMM, then what follows its "OK"
    const char* after;
  } const cases[] = {
      {kCodeBeforeEcho, "\r\nRING\r\nAT+CGMM\r\n\r\nSGH-X100\r\n\r\nOK\r\n", ""},
      {kCodeBeforeReply, "AT+CGMM\r\n\r\nRING\r\n\r\nSGH-X100\r\n\r\nOK\r\n", ""},
      {kCodeAfterReply, "AT+CGMM\r\n\r\nSGH-X100\r\n\r\nOK\r\n", "\r\nRING\r\n"},
      {kCodeBeforeEcho | kCodeAfterReply, "\r\nRING\r\nAT+CGMM\r\n\r\nSGH-X100\r\n\r\nOK\r\n",
       "\r\n+CMTI: \"SM\",3\r\n"},
  };
  for (const Case& c : cases) {
    Options opts;
    opts.unsolicitedAt = c.at;
    opts.unsolicitedCodes = {"RING", "+CMTI: \"SM\",3"};
    start(opts);
    EXPECT_EQ(client->command("AT+CGMM"), c.reply) << c.at;
    std::string after;
    // command returns at the OK, so a code sent after it is still unread: one read takes its empty
    // line, the other the code. Where none is expected no read is tried, as nothing would come to
    // end it.
    if (*c.after) {
      after = client->readUntil("\r\n");
      after += client->readUntil("\r\n");
    }
    EXPECT_EQ(after, c.after) << c.at;
  }
}

TEST_F(PhoneTest, SeededCodesComeAtAboutHalfThePointsTheSameEachRun) {
  const auto codesIn = [this](unsigned seed) {
    Options opts;
    opts.unsolicitedAt = kCodeBeforeReply;
    opts.unsolicitedSeed = seed;
    opts.unsolicitedCodes = {"RING"};
    start(opts);
    std::string where;
    for (int i = 0; i < 40; ++i)
      where += client->command("ATZ").find("RING") != std::string::npos ? '1' : '0';
    return where;
  };
  const std::string first = codesIn(9);
  const long rings = std::count(first.begin(), first.end(), '1');
  // Half of 40 is 20, and 6 to 34 pass. The seed is fixed, so the count does not vary from run to
  // run.
  EXPECT_GT(rings, 5) << first;
  EXPECT_LT(rings, 35) << first;
  EXPECT_EQ(codesIn(9), first);
  EXPECT_NE(codesIn(10), first);
}

TEST_F(PhoneTest, PrefixedRepliesAndNoiseAfterOpenAndEveryReset) {
  Options opts;
  opts.prefixedReplies = true;
  opts.noiseAfterOpen = true;
  start(opts);
  const std::string noise("\x00\xFF\xFF\x00\xFF", 5);
  // The bytes sent at opening wait in the line until the first read, so they stand ahead of the
  // first echo.
  EXPECT_EQ(client->command("AT+CGMI"), noise + "AT+CGMI\r\n\r\n+CGMI: SAMSUNG\r\n\r\nOK\r\n");
  EXPECT_EQ(client->command("AT+CGMM"), "AT+CGMM\r\n\r\n+CGMM: SGH-X100\r\n\r\nOK\r\n");
  EXPECT_EQ(client->command("ATZ"), noise + "ATZ\r\n\r\nOK\r\n");
  EXPECT_EQ(client->command("AT+CGSN"), "AT+CGSN\r\n\r\n+CGSN: 354000000000001\r\n\r\nOK\r\n");
}

// The cable pulled: the line drops, its links go, and after the time away a
// new line comes up behind the same links with a phone that answers.
TEST_F(PhoneTest, UnpluggedTheLineGoesAndComesBackBehindTheLink) {
  start();
  const fs::path link = root.outside() / "com3";
  sim->linkAs(link);
  sim->unplug(std::chrono::milliseconds(400));
  EXPECT_TRUE(client->hungUp());
  EXPECT_FALSE(sim->pluggedIn());
  EXPECT_FALSE(fs::exists(link));
  for (int i = 0; i < 300 && !sim->pluggedIn(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(sim->pluggedIn());
  // The first client's line has hung up, so a new client opens through the link, which must now
  // lead to the new line.
  SimClient again(link.string());
  ASSERT_TRUE(again.isOpen());
  EXPECT_EQ(again.command("ATZ"), "ATZ\r\n\r\nOK\r\n");
  // The phone stopped for good: its link goes with it.
  sim.reset();
  // fs::exists on the link itself would also be false for one left behind that points nowhere;
  // symlink_status looks at the link and not at its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// Another program's exclusive mode, with no lock behind it, stays until it
// is let go: the phone does not clear it as it clears one left by a client.
TEST_F(PhoneTest, AForeignExclusiveHolderStaysUntilReleased) {
  start();
  const auto exclusive = [this] {
    const int fd = ::open(sim->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int held = 0;
    if (fd >= 0) {
      ::ioctl(fd, TIOCGEXCL, &held);
      ::close(fd);
    }
    return fd < 0 || held != 0;  // a user other than root is refused outright
  };
  sim->holdForeignExclusive();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the phone's orphan check
  EXPECT_TRUE(exclusive());
  sim->releaseForeignExclusive();
  // A failed open counts as held, so this needs the open to succeed as well as the mode to be
  // gone.
  EXPECT_FALSE(exclusive());
}

}  // namespace
}  // namespace phonesim::test
