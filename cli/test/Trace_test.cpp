// SPDX-License-Identifier: GPL-2.0-or-later
// The protocol trace of the real plug-in, asked for with --trace or with
// ZORVIK_TRACE by any host: every line with a monotonic time stamp and its
// direction, transfer data only as blocks with size and CRC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "cli/test/CliProcess.h"
#include "cli/test/PhoneWork.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line program twice against a simulated phone, a download traced through the
// option and an upload traced through the environment variable, both into one file. The test reads
// that file back, splits it with Lines, checks the form and time order of each entry, and looks
// for the summaries that Block works out from the known file contents. Both runs must be over
// before the reading starts, because the header count and the upload's summary depend on the
// second one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Size and checksum come from the original bytes, not from the trace, so a match ties the entry to
// the right data. Eight hex digits and the closing zero fill crc exactly.
std::string Block(char direction, const std::string& data) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08lX",
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  return std::string(1, direction) + " [data " + std::to_string(data.size()) + " bytes, CRC " + crc + "]";
}

class CliTrace : public ::testing::TestWithParam<const char*> {
 protected:
  // Must stay the first member: work_ and sim_ refer into it, and members are initialised in the
  // order of their declaration.
  clitest::PhoneWork phone_{{"java", "Other"}};
  const fs::path& work_ = phone_.work;
  std::unique_ptr<phonesim::PhoneSim>& sim_ = phone_.sim;
};

TEST_P(CliTrace, HoldsTheLinesAndOnlyBlockSummariesOfTheData) {
  std::string secret;
  // Stops at 1302 bytes, after 82 lines (ten of 15 bytes, 72 of 16), so the download makes blocks
  // of 512, 512 and 278 bytes and the short last block is covered too.
  for (int i = 0; secret.size() < 1300; ++i) secret += "SECRET line " + std::to_string(i) + "\r\n";
  std::ofstream(work_ / "phone/a/Other/notes.txt", std::ios::binary) << secret;
  std::ofstream(work_ / "up.txt", std::ios::binary) << "SECRET upload\r\n";
  const fs::path trace = work_ / "trace.txt";
  const std::vector<std::string> common{"--port", sim_->slavePath(), "--mode", GetParam()};

  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), common.begin(), common.end());
    return args;
  };
  std::vector<std::string> get = with({"--trace", trace.string(), "get", "/Other/notes.txt", "copy.txt"});
  clitest::Finished r = clitest::RunCli(work_, get);
  ASSERT_EQ(r.code, 0) << r.err;
  // Any host: the plug-in reads the variable when it loads.
  setenv("ZORVIK_TRACE", trace.c_str(), 1);
  r = clitest::RunCli(work_, with({"put", "up.txt", "/Other"}));
  // Unset before the assertion, which leaves the test on failure and would otherwise hand the
  // variable on to later tests.
  unsetenv("ZORVIK_TRACE");
  ASSERT_EQ(r.code, 0) << r.err;

  const std::string text = clitest::ReadText(trace);
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << "file data in the trace:\n" << text;
  const std::vector<std::string> lines = Lines(text);
  const std::regex entry(R"((\d+)\.(\d{3}) ([<>]) (.+))");
  long long last = -1;
  std::vector<std::string> shown;  // direction and text, without the stamps
  int headers = 0;
  for (const std::string& line : lines) {
    if (line.rfind("# ", 0) == 0) {
      ++headers;
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
    // The pattern demands three fraction digits, so 12.034 gives 12 * 1000 + 34 = 12034.
    const long long ms = std::stoll(m[1]) * 1000 + std::stoll(m[2]);
    EXPECT_GE(ms, last) << line;  // monotonic
    last = ms;
    shown.push_back(m[3].str() + " " + m[4].str());
  }
  EXPECT_EQ(headers, 2);  // one per run, appended
  auto has = [&](const std::string& s) { return std::find(shown.begin(), shown.end(), s) != shown.end(); };
  EXPECT_TRUE(has("> ATZ\\r\\n")) << text;
  EXPECT_TRUE(has("> AT+CGMM\\r\\n") || has("< AT+CGMM\\r\\n\\r\\nSGH-X100\\r\\n\\r\\nOK\\r\\n")) << text;
  for (size_t at = 0; at < secret.size(); at += 512)
    EXPECT_TRUE(has(Block('<', secret.substr(at, 512)))) << Block('<', secret.substr(at, 512)) << "\n"
                                                         << text;
  EXPECT_TRUE(has(Block('>', "SECRET upload\r\n"))) << text;
  EXPECT_EQ(clitest::ReadText(work_ / "copy.txt"), secret);
}

INSTANTIATE_TEST_SUITE_P(Modes, CliTrace, ::testing::Values("blocking", "overlapped"));

}  // namespace
