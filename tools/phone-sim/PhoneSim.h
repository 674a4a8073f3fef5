// SPDX-License-Identifier: GPL-2.0-or-later
// A simulated phone on a real pseudo-terminal: it answers the AT commands of
// the phone's file system from a folder on disk, with paging, record framing,
// CRC-checked uploads, line throttling and injectable faults.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

struct Options {
  std::filesystem::path root;  // phone file system: one sub-folder per phone folder
  std::string manufacturer = "SAMSUNG";
  std::string model = "SGH-X100";  // AT+CGMM text
  std::string serial = "354000000000001";
  int pageLines = 16;        // listing lines per "#OK#" page
  int recordSize = 512;      // AT+FSFR data record size
  bool echo = true;          // echo each command line
  long lineBaud = 0;         // 0 = unthrottled; else the baud rate of an 8N1 line, both directions
  int latencyMs = 0;         // one-way delay of the line, both directions
  int dataTimeoutMs = 5000;  // an upload that stalls this long is dropped with "ERROR"
  // Uploads write over the file's name as they arrive (an upload that fails
  // leaves what came), instead of into a hidden file that replaces it at the end.
  bool inPlaceUploads = false;
  // Where unsolicited result codes (a call, an SMS, the network) come on the
  // line, as UnsolicitedAt bits; 0: never. They never break into a data
  // record or an upload block.
  unsigned unsolicitedAt = 0;
  // 0: a code at every such point; else at about half of them, chosen by a
  // generator with this seed.
  unsigned unsolicitedSeed = 0;
  // The codes, sent in turn, each one or more lines without the outer CR LF;
  // kStandardCodes when empty.
  std::vector<std::string> unsolicitedCodes;
  bool prefixedReplies = false;  // "+CGMM: SGH-X100" rather than "SGH-X100"
  // Bytes 0x00 and 0xFF in front of the reply to the first command on a new
  // line and to every ATZ, as a phone's port sends them when it is opened.
  bool noiseAfterOpen = false;
  int unplugMs = 1000;  // how long the cable stays out when an Unplug fault strikes
  // Called on the serving thread with every line received (the program's log).
  std::function<void(std::string_view)> onLine;
};

enum UnsolicitedAt : unsigned {
  kCodeBeforeEcho = 1,    // before a command's echo
  kCodeBeforeReply = 2,   // after the echo, before the reply
  kCodeBetweenSteps = 4,  // between the pages of a listing, the records of a read
  kCodeAfterReply = 8,    // after the reply's last line
  kCodeInUpload = 16,     // before an upload's "##>" prompts and its closing line
  kCodeEverywhere = 31,
};

// A call ringing, SMS (also a text "OK" and a PDU), a status report, cell
// broadcast, registration, indicators, USSD, supplementary services.
extern const std::vector<std::string> kStandardCodes;

enum class FaultKind { Silent, Error, HangUp, Noise, Unplug };

// A fault applies to the next `times` command lines that begin with
// `commandPrefix` (case-insensitive; empty matches every command). It strikes
// once `afterBytes` bytes of the reply have gone out (for AT+FSFR: bytes of file
// data sent; for AT+FSFW: bytes of file data received). Silent stops the reply
// (at 0: the command is swallowed, not even echoed); Error ends it with "ERROR";
// HangUp drops the line; Noise sends a burst of random non-protocol bytes and
// then goes on with the reply; Unplug pulls the cable for Options::unplugMs
// (as unplug() does).
struct Fault {
  FaultKind kind;
  std::string commandPrefix;
  long afterBytes = 0;
  int times = 1;
};

class PhoneSim {
 public:
  explicit PhoneSim(Options opts);  // opens the pty, starts serving on a thread
  ~PhoneSim();                      // stops, joins, closes
  PhoneSim(const PhoneSim&) = delete;
  PhoneSim& operator=(const PhoneSim&) = delete;

  std::string slavePath() const;  // /dev/pts/N (a new one after each hang-up)
  // Creates or replaces a symlink to slavePath(); re-pointed to the new pty
  // before the old line drops on a hang-up.
  void linkAs(const std::filesystem::path& link);
  void addFault(Fault f);
  void clearFaults();
  // Every line received outside upload data, in order, without CR LF; this
  // includes the client's "##>" answers.
  std::vector<std::string> commandLog() const;
  std::string logText() const;  // the same joined with "\n"
  void clearLog();
  // The cable is pulled: the pty goes (the client reads EIO, sees POLLHUP),
  // the links go with it, and after `away` a new pty comes up, linked at the
  // same paths, with a fresh phone behind it.
  void unplug(std::chrono::milliseconds away);
  bool pluggedIn() const;
  // Another program without our lock holds the port in exclusive mode
  // (TIOCEXCL) until released; the phone leaves that alone.
  void holdForeignExclusive();
  void releaseForeignExclusive();
  int hangUps() const;              // lines dropped so far
  long long bytesReceived() const;  // bytes read from the line so far
  long long bytesSent() const;      // bytes written to the line so far

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace phonesim
