// SPDX-License-Identifier: GPL-2.0-or-later
// Faults of the simulated phone and recovery from them, over a real pseudo-terminal.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "SimFixture.h"

namespace phonesim::test {
namespace {
namespace fs = std::filesystem;

// Each test arms a fault with addFault, meets it through the client, then checks the bytes
// received and what is left behind: files, the log or the link. A fault names a command, a byte
// position and how many times it strikes, so the same command sent again afterwards shows the
// recovery. expectAnswering compares the complete reply, echo included, so it needs echo on and
// fails if stray bytes were still waiting in front of it.
class FaultTest : public SimTest {
 protected:
  // The phone still answers, and nothing else is pending on the line before that answer.
  void expectAnswering() { EXPECT_EQ(client->command("AT"), "AT\r\n\r\nOK\r\n"); }
};

TEST_F(FaultTest, SilentSwallowsTheCommandForItsTimesOnly) {
  start();
  // The lower-case name must match the upper-case command sent below. The last number is the
  // count: two commands are swallowed and the third is answered.
  sim->addFault({FaultKind::Silent, "at+cgmm", 0, 2});
  // Because expectAnswering compares exactly, this also shows that the swallowed command was not
  // even echoed.
  for (int i = 0; i < 2; ++i) {
    client->line("AT+CGMM");
    expectAnswering();
  }
  EXPECT_EQ(client->command("AT+CGMM"), "AT+CGMM\r\n\r\nSGH-X100\r\n\r\nOK\r\n");
  EXPECT_EQ(sim->logText(), "AT+CGMM\nAT\nAT+CGMM\nAT\nAT+CGMM") << "swallowed commands are still logged";
}

TEST_F(FaultTest, ErrorRefusesWithoutActing) {
  writeFile(root.phone() / "a.jad", "a");
  start();
  // Only the start of the command is named; it matches although arguments follow.
  sim->addFault({FaultKind::Error, "AT+FSFE", 0, 1});
  EXPECT_EQ(client->command("AT+FSFE=-1,\"a.jad\""), "AT+FSFE=-1,\"a.jad\"\r\n\r\nERROR\r\n");
  EXPECT_TRUE(fs::exists(root.phone() / "a.jad"));
  EXPECT_EQ(client->command("AT+FSFE=-1,\"a.jad\""), "AT+FSFE=-1,\"a.jad\"\r\n\r\nOK\r\n");
}

TEST_F(FaultTest, NoiseComesBeforeTheRestOfTheReply) {
  start();
  // The 4 counts bytes of the reply after the echo: CR, LF, 'S' and 'A' pass, then the noise
  // comes, then "MSUNG".
  sim->addFault({FaultKind::Noise, "AT+CGMI", 4, 1});
  const std::string reply = client->command("AT+CGMI");
  const std::string head = "AT+CGMI\r\n\r\nSA";
  const std::string tail = "MSUNG\r\n\r\nOK\r\n";
  // Stops the test on a short reply, for which the subtractions of sizes below would wrap around.
  ASSERT_GT(reply.size(), head.size() + tail.size()) << reply;
  EXPECT_EQ(reply.substr(0, head.size()), head);
  EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail);
  const std::string noise = reply.substr(head.size(), reply.size() - head.size() - tail.size());
  EXPECT_GE(noise.size(), 16u);
  // Bytes from 0x80 up cannot form a CR, an LF or a letter, so the noise cannot imitate the final
  // line that command() looks for. The cast is needed where char is signed.
  for (char c : noise) EXPECT_GE(static_cast<unsigned char>(c), 0x80) << "no protocol byte in the noise";
}

TEST_F(FaultTest, ErrorPartWayThroughAnUploadKeepsNothingAndFreesTheLine) {
  start();
  const std::string data(1300, 'u');
  // 1300 bytes make blocks of 512, 512 and 276; the fault strikes exactly when the first block is
  // complete.
  sim->addFault({FaultKind::Error, "AT+FSFW", 512, 1});
  client->line(fswCommand("game.jar", data));
  EXPECT_EQ(client->readUntil("##>\r\n"), fswCommand("game.jar", data) + "\r\n##>\r\n");
  client->write(data.substr(0, 512));
  EXPECT_EQ(client->readUntil("\r\nERROR\r\n"), "\r\nERROR\r\n");
  expectAnswering();
  EXPECT_TRUE(fs::is_empty(root.phone())) << "neither the file nor a partial one";
}

// A phone that writes in place: an upload cut short leaves what arrived over
// the old file; a whole one replaces it.
TEST_F(FaultTest, InPlaceUploadsKeepWhatArrivedOverTheOldFile) {
  writeFile(root.phone() / "game.jar", "old game");
  Options opts;
  opts.inPlaceUploads = true;
  start(opts);
  const std::string data(1300, 'u');
  sim->addFault({FaultKind::Error, "AT+FSFW", 512, 1});
  client->line(fswCommand("game.jar", data));
  client->readUntil("##>\r\n");
  client->write(data.substr(0, 512));
  EXPECT_EQ(client->readUntil("\r\nERROR\r\n"), "\r\nERROR\r\n");
  expectAnswering();
  // The 512 bytes that arrived have replaced all of "old game"; the upload was not undone.
  EXPECT_EQ(readFile(root.phone() / "game.jar"), data.substr(0, 512));

  // The fault had one use, so the same upload now runs to its end.
  client->line(fswCommand("game.jar", data));
  // One prompt is awaited before each block: `at` takes 0, 512 and 1024, and the last substr
  // yields the remaining 276 bytes.
  for (size_t at = 0; at < data.size(); at += 512) {
    client->readUntil("##>\r\n");
    client->write(data.substr(at, 512));
  }
  EXPECT_EQ(client->readUntil("\r\nOK\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(readFile(root.phone() / "game.jar"), data);
  // A single directory entry means that no temporary file stayed beside the game.
  EXPECT_EQ(std::distance(fs::directory_iterator(root.phone()), fs::directory_iterator()), 1);
}

TEST_F(FaultTest, StalledUploadIsDroppedAfterTheDataTimeout) {
  Options opts;
  // Far shorter than the client's guard time of 3000 ms, so the ERROR arrives before readUntil
  // gives up.
  opts.dataTimeoutMs = 50;
  start(opts);
  const std::string data(100, 'u');
  client->line(fswCommand("game.jar", data));
  client->readUntil("##>\r\n");
  client->write(data.substr(0, 10));
  EXPECT_EQ(client->readUntil("\r\nERROR\r\n"), "\r\nERROR\r\n");
  expectAnswering();
  EXPECT_TRUE(fs::is_empty(root.phone()));
}

TEST_F(FaultTest, HangUpDropsTheLineAndTheLinkLeadsToANewOne) {
  writeFile(root.phone() / "java" / "big.jar", std::string(1000, 'b'));
  Options opts;
  // Without echo the expected texts below hold reply bytes alone.
  opts.echo = false;
  start(opts);
  const fs::path link = root.outside() / "com3";
  sim->linkAs(link);
  EXPECT_EQ(fs::read_symlink(link), sim->slavePath());

  struct Case {
    const char* command;
    long afterBytes;
    const char* before;  // what the client sees before the line drops
  } const cases[] = {
      {"AT+CGMM", 0, ""},
      {"AT+FSFR", 100, "\r\n+FSFR: -1,\"big.jar\",407,\" \",512,1000#OK#\r\n"},
  };
  // The phone's count runs on across the cases, so this one is not reset in the loop.
  int hangUps = 0;
  for (const auto& c : cases) {
    const std::string oldPath = sim->slavePath();
    sim->addFault({FaultKind::HangUp, c.command, c.afterBytes, 1});
    // Only the file transfer needs this folder. The armed fault names another command, so it is
    // not used up here.
    client->command("AT+FSCD=\"java\"");
    client->line(std::string(c.command) + (c.afterBytes ? "=-1,\"big.jar\"" : ""));
    // In the first case the marker never comes: readUntil returns the empty text when the line
    // drops.
    EXPECT_EQ(client->readUntil("#OK#\r\n"), c.before);
    // The 100 counts file data and not the "+FSFR: 512,1," in front of it, so the line drops
    // inside the first block of 512.
    if (c.afterBytes) {
      client->line("##>");
      EXPECT_EQ(client->readUntil("#OK#\r\n"), "+FSFR: 512,1," + std::string(100, 'b'));
    }
    EXPECT_TRUE(client->hungUp());
    EXPECT_EQ(sim->hangUps(), ++hangUps);
    EXPECT_NE(sim->slavePath(), oldPath);
    EXPECT_EQ(fs::read_symlink(link), sim->slavePath());

    // emplace destroys the old client, closing its descriptor, before it opens the new terminal
    // through the link.
    client.emplace(link.string());
    ASSERT_TRUE(client->isOpen());
    EXPECT_EQ(client->command("AT+CGMM"), "\r\nSGH-X100\r\n\r\nOK\r\n");
  }
}

}  // namespace
}  // namespace phonesim::test
