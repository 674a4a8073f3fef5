// SPDX-License-Identifier: GPL-2.0-or-later
// The udev rule that keeps the modem manager off the phone: its lines parse
// in the forms udev accepts, it says what it must, sorts where it must, and
// the install puts it (and the file manager's name of the plug-in) in place.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SerialDiagnosis.h"
#include "platform/SerialPort.h"
#include "platform/test/TestFiles.h"

namespace fs = std::filesystem;

namespace {

struct Pair {
  std::string key;   // "ENV{ID_MM_DEVICE_IGNORE}"
  std::string name;  // "ENV"
  std::string op;    // "==", "!=", "=", "+=", "-=", ":="
  // The text between the quotes exactly as written; backslash escapes are kept, not decoded.
  std::string value;
};

using Rule = std::vector<Pair>;

// Keys that only compare, keys that only assign, keys that do either, and
// whether each takes an {argument}.
struct KeyKind {
  bool match;
  bool assign;
  // True means the argument is required, not just allowed: ParseRule refuses such a key without
  // one, and refuses any other key that has one.
  bool argument;
};

// Searched by the bare name, without its {argument}. A name absent from this table makes ParseRule
// refuse the line, which is how a misspelt key is caught.
const std::map<std::string, KeyKind>& Keys() {
  static const std::map<std::string, KeyKind> keys = {
      {"ACTION", {true, false, false}},    {"DEVPATH", {true, false, false}},
      {"KERNEL", {true, false, false}},    {"KERNELS", {true, false, false}},
      {"SUBSYSTEM", {true, false, false}}, {"SUBSYSTEMS", {true, false, false}},
      {"DRIVER", {true, false, false}},    {"DRIVERS", {true, false, false}},
      {"ATTRS", {true, false, true}},      {"TAGS", {true, false, false}},
      {"TEST", {true, false, true}},       {"PROGRAM", {true, false, false}},
      {"RESULT", {true, false, false}},    {"CONST", {true, false, true}},
      {"ATTR", {true, true, true}},        {"ENV", {true, true, true}},
      {"TAG", {true, true, false}},        {"NAME", {true, true, false}},
      {"SYMLINK", {true, true, false}},    {"OWNER", {false, true, false}},
      {"GROUP", {false, true, false}},     {"MODE", {false, true, false}},
      {"RUN", {false, true, true}},        {"IMPORT", {false, true, true}},
      {"OPTIONS", {false, true, false}},   {"LABEL", {false, true, false}},
      {"GOTO", {false, true, false}},
  };
  return keys;
}

// Parses one rule line; false with why set when udev would refuse it.
bool ParseRule(const std::string& line, Rule& rule, std::string& why) {
  // Index of the next unread character. Each pass of the loop reads one pair, then either returns
  // or steps over a comma. Pairs read before an error stay in rule.
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  for (;;) {
    skipBlanks();
    Pair p;
    // isupper is undefined for negative values, so a byte above 127 has to pass through unsigned
    // char first.
    while (at < line.size() && (std::isupper(static_cast<unsigned char>(line[at])) || line[at] == '_'))
      p.name += line[at++];
    p.key = p.name;
    auto kind = Keys().find(p.name);
    // Assignment binds tighter than the comma, so this sets why and returns false; the other
    // refusals below use the same form.
    if (kind == Keys().end()) return why = "unknown key '" + p.name + "'", false;
    if (at < line.size() && line[at] == '{') {
      size_t close = line.find('}', at);
      if (close == std::string::npos || close == at + 1) return why = "bad {argument} of " + p.name, false;
      p.key += line.substr(at, close - at + 1);
      at = close + 1;
    }
    // At this point key differs from name only if an {argument} was read, so ENV without one and
    // TAG{x} are both refused here.
    if (kind->second.argument != (p.key != p.name)) return why = p.name + ": {argument} wrong", false;
    skipBlanks();
    // The lone "=" has to come last: tried earlier, it would match the first half of "==", and the
    // second "=" would then stand where the opening quote is expected.
    for (const char* op : {"==", "!=", "+=", "-=", ":=", "="})
      if (line.compare(at, std::strlen(op), op) == 0) {
        p.op = op;
        break;
      }
    if (p.op.empty()) return why = "no operator after " + p.key, false;
    at += p.op.size();
    const bool isMatch = p.op == "==" || p.op == "!=";
    if (isMatch ? !kind->second.match : !kind->second.assign)
      return why = p.key + " cannot take " + p.op, false;
    skipBlanks();
    if (at >= line.size() || line[at] != '"') return why = p.key + ": value not quoted", false;
    // A backslash skips the character after it, so \" does not close the value. The step of two
    // can carry end past the end of the line, hence >= in the check that follows.
    size_t end = at + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    if (end >= line.size()) return why = p.key + ": unterminated value", false;
    p.value = line.substr(at + 1, end - at - 1);
    at = end + 1;
    rule.push_back(p);
    skipBlanks();
    // Only the end of the line right after a complete pair counts as success.
    if (at == line.size()) return true;
    if (line[at] != ',') return why = "no comma after " + p.key, false;
    ++at;
  }
}

// Every rule of a file (comments and blank lines skipped, "\" continues a
// line); false with why when a line does not parse or a GOTO has no LABEL.
bool ParseRules(const std::string& text, std::vector<Rule>& rules, std::string& why) {
  std::istringstream in(text);
  std::string line, joined;
  int number = 0;
  // Gathered over the whole text and compared after the loop, because a GOTO may stand before its
  // LABEL.
  std::set<std::string> labels, gotos;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\\') {
      // Drops the backslash and keeps the rest in joined until a line without one completes the
      // rule.
      joined += line.substr(0, line.size() - 1);
      continue;
    }
    joined += line;
    size_t first = joined.find_first_not_of(" \t");
    if (first != std::string::npos && joined[first] != '#') {
      Rule rule;
      if (!ParseRule(joined.substr(first), rule, why)) {
        why = "line " + std::to_string(number) + ": " + why;
        return false;
      }
      for (const Pair& p : rule) {
        if (p.name == "LABEL") labels.insert(p.value);
        if (p.name == "GOTO") gotos.insert(p.value);
      }
      rules.push_back(rule);
    }
    joined.clear();
  }
  for (const std::string& g : gotos)
    if (!labels.count(g)) return why = "GOTO \"" + g + "\" has no LABEL", false;
  return true;
}

// A file that cannot be opened reads as an empty string. ParseRules accepts that with no rules, so
// a missing rule file shows up in the Has checks, not as a parse error.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kRule = fs::path(TEST_SOURCE_DIR) / "packaging/60-zorvik.rules";

// Looks for the pair in any rule; it does not tell whether two pairs found this way stand in the
// same rule.
bool Has(const std::vector<Rule>& rules, const std::string& key, const std::string& op,
         const std::string& value) {
  for (const Rule& r : rules)
    for (const Pair& p : r)
      if (p.key == key && p.op == op && p.value == value) return true;
  return false;
}

}  // namespace

TEST(UdevRule, TheParserRefusesWhatUdevRefuses) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"KERNEL=\"ttyACM*\"\n", "KERNEL cannot take ="},
      {"MODE==\"0660\"\n", "MODE cannot take =="},
      {"ATTRS{idVendor}==04e8\n", "value not quoted"},
      {"SUBSYSTEM==\"tty\" TAG+=\"uaccess\"\n", "no comma after SUBSYSTEM"},
      {"SUBSYSTM==\"tty\"\n", "unknown key 'SUBSYSTM'"},
      {"ENV==\"1\"\n", "ENV: {argument} wrong"},
      {"GOTO=\"nowhere\"\n", "GOTO \"nowhere\" has no LABEL"},
      {"ENV{X}=\"1\n", "unterminated value"},
  };
  for (const Case& c : cases) {
    std::vector<Rule> rules;
    std::string why;
    EXPECT_FALSE(ParseRules(c.text, rules, why)) << c.text;
    // Searches for a part of the message, since ParseRules puts the line number in front and some
    // messages name the key as well.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
  }
  std::vector<Rule> rules;
  std::string why;
  // Four physical lines yield one rule of two pairs: the comment and the blank line are skipped,
  // and the continuation is joined.
  EXPECT_TRUE(ParseRules("# x\n\nKERNEL==\"tty*\", \\\n  TAG+=\"uaccess\"\n", rules, why)) << why;
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].size(), 2u);
}

TEST(UdevRule, ActsOnMarkedPhonesOnlyAndLinksEachCableApart) {
  const std::string text = ReadText(kRule);
  std::vector<Rule> rules;
  std::string why;
  ASSERT_TRUE(ParseRules(text, rules, why)) << why;
  // Nothing happens to a device that no line marks as a phone: no vendor's
  // every device, no guessed ids.
  EXPECT_TRUE(Has(rules, "ENV{ZORVIK_PHONE}", "!=", "1"));
  for (const Rule& r : rules)
    for (const Pair& p : r) {
      EXPECT_NE(p.key, "ATTR{idVendor}") << "a vendor's every device";
      EXPECT_NE(p.key, "ENV{ID_VENDOR_ID}") << "a vendor's every device";
    }
  // Each line that marks a phone by its ids names its public source in the
  // comment line above it.
  std::istringstream in(text);
  std::string line, previous;
  while (std::getline(in, line)) {
    if (line.rfind("SUBSYSTEM==\"tty\", ATTRS{idVendor}", 0) == 0) {
      EXPECT_EQ(previous.rfind("# ", 0), 0u) << line;
      EXPECT_NE(previous.find("source:"), std::string::npos) << line;
    }
    previous = line;
  }
  EXPECT_TRUE(Has(rules, "ENV{ID_MM_DEVICE_IGNORE}", "=", "1"));
  EXPECT_TRUE(Has(rules, "ENV{ID_MM_PORT_IGNORE}", "=", "1"));
  EXPECT_TRUE(Has(rules, "TAG", "+=", "uaccess"));
  // One link per cable: by its serial number, else by the USB port it is in.
  EXPECT_TRUE(Has(rules, "SYMLINK", "+=", "zorvik/$env{ZORVIK_CABLE}"));
  EXPECT_TRUE(Has(rules, "ENV{ZORVIK_CABLE}", "=", "$env{ID_VENDOR_ID}-$env{ID_MODEL_ID}-$env{ID_PATH_TAG}"));
  EXPECT_TRUE(
      Has(rules, "ENV{ZORVIK_CABLE}", "=", "$env{ID_VENDOR_ID}-$env{ID_MODEL_ID}-$env{ID_SERIAL_SHORT}"));
  EXPECT_FALSE(Has(rules, "SYMLINK", "+=", "zorvik-phone")) << "one name for whichever phone came last";
  // Sorted after the local file that marks a user's cables, before the seat
  // rules that act on the uaccess tag (73-) and the modem manager's (77-,
  // 80-): rules run in the order of their file names.
  const std::string name = kRule.filename().string();
  EXPECT_LT("59-zorvik-local.rules", name);
  EXPECT_LT(name, "73-seat-late.rules");
  EXPECT_LT(name, "77-mm-usb-device-blacklist.rules");
}

// The line that zorvik-cli ports --probe prints for a phone on a USB-serial
// adapter: the adapter's ids from sysfs (here a made-up tree above a real
// pseudo-terminal), in a rule that parses and sets the mark the package's
// rule acts on; none once a cable link leads to the device.
TEST(UdevRule, TheLineForAnAdapterMarksItForThePackagesRule) {
  const testfiles::TempDir made;
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const std::string device = name;
  const fs::path sys = made.path() / "sys";
  const fs::path usb = sys / "devices/pci0000:00/usb1/1-2";
  fs::create_directories(usb / "1-2:1.0");
  std::ofstream(usb / "idVendor") << "067b\n";
  std::ofstream(usb / "idProduct") << "2303\n";
  fs::create_directories(sys / "class/tty" / fs::path(device).filename());
  fs::create_directory_symlink(usb / "1-2:1.0", sys / "class/tty" / fs::path(device).filename() / "device");
  platform::SetSysfsDir(sys.string());

  const platform::SerialDeviceInfo info = platform::DescribeSerialDevice(device);
  EXPECT_EQ(info.usbId, "067b:2303");
  const std::string line = platform::PhoneRuleLine(info);
  std::vector<Rule> rules;
  std::string why;
  ASSERT_TRUE(ParseRules(line + "\n", rules, why)) << line << ": " << why;
  EXPECT_TRUE(Has(rules, "SUBSYSTEM", "==", "tty"));
  EXPECT_TRUE(Has(rules, "ATTRS{idVendor}", "==", "067b"));
  EXPECT_TRUE(Has(rules, "ATTRS{idProduct}", "==", "2303"));
  std::vector<Rule> shipped;
  ASSERT_TRUE(ParseRules(ReadText(kRule), shipped, why)) << why;
  EXPECT_TRUE(Has(rules, "ENV{ZORVIK_PHONE}", "=", "1"));
  EXPECT_TRUE(Has(shipped, "ENV{ZORVIK_PHONE}", "!=", "1")) << "the shipped rule acts on another mark";
  EXPECT_EQ(fs::path(platform::kLocalRulesFile).filename().string() < kRule.filename().string(), true);

  // Without USB ids (a pseudo-terminal as it is) there is no line to give.
  platform::SetSysfsDir("");
  EXPECT_EQ(platform::PhoneRuleLine(platform::DescribeSerialDevice(device)), "");

  // A cable link of the package's rule leads to the device: it is marked.
  const fs::path dev = made.path() / "dev";
  fs::create_directories(dev / "zorvik");
  platform::SetSerialDeviceDir(dev.string() + "/");
  EXPECT_FALSE(platform::LinkedAsPhone(device));
  fs::create_symlink(device, dev / "zorvik/067b-2303-pci-0000_00_14_0-usb-0_2_1_0");
  EXPECT_TRUE(platform::LinkedAsPhone(device));
  platform::SetSerialDeviceDir("");
  close(master);
  close(slave);
}

TEST(UdevRule, InstallPutsTheRuleAndTheFileManagersNameInPlace) {
  // The process id keeps test processes running at the same time out of each other's folders; the
  // removal below clears what an earlier run with the same id left behind.
  const fs::path prefix = fs::temp_directory_path() / ("udev-install-" + std::to_string(getpid()));
  fs::remove_all(prefix);
  // The log lies beside the prefix, not in it, because the shell opens it before cmake has created
  // the prefix folder.
  const std::string command = "cmake --install '" + std::string(TEST_BINARY_DIR) + "' --prefix '" +
                              prefix.string() + "' >'" + prefix.string() + ".log' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(prefix.string() + ".log");
  EXPECT_EQ(ReadText(prefix / "lib/udev/rules.d/60-zorvik.rules"), ReadText(kRule));
  const fs::path wfx = prefix / "lib/tellurin/zorvik.wfx";
  ASSERT_TRUE(fs::is_symlink(wfx));
  // The link holds a bare file name, so it resolves within its own folder whatever the prefix is.
  EXPECT_EQ(fs::read_symlink(wfx), "zorvik.so");
  EXPECT_TRUE(fs::is_regular_file(wfx));  // resolves to the installed plug-in
  // The build folder has it too, beside the plug-in.
  EXPECT_TRUE(fs::equivalent(fs::path(TEST_BINARY_DIR) / "bin/zorvik.wfx",
                             fs::path(TEST_BINARY_DIR) / "bin/zorvik.so"));
  fs::remove_all(prefix);
  fs::remove(prefix.string() + ".log");
}
