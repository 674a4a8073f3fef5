// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/Protocol.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

namespace phonesim {
namespace fs = std::filesystem;

namespace {

// Answers AT commands from a byte stream. feed() hands bytes to the upload in progress or collects
// them into a line, which command() matches with a fault and passes to dispatch(). The reply comes
// back as a queue of steps, and pump() sends them until one has to wait for the client's "##>". An
// accepted upload switches feed() to takeUploadData() until the file is complete or dropped, and
// finishUpload() then sends the closing line. A fault cuts in by a byte count, through emit() for
// replies and takeUploadData() for uploads. The owner has to call tick() by deadline(), or a
// stalled upload keeps swallowing input.
constexpr std::size_t kMaxLineBytes = 4096;
// The client gets a new "##>" after this many bytes of upload data; the last block may be shorter.
constexpr long kUploadBlock = 512;
constexpr std::string_view kOk = "\r\nOK\r\n";
constexpr std::string_view kError = "\r\nERROR\r\n";
constexpr std::string_view kPageEnd = "#OK#\r\n";
constexpr std::string_view kGoOn = "##>";

struct Arg {
  std::string text;
  bool quoted = false;
};

// Comma-separated arguments; a quoted argument runs to the next quote, with no escapes.
std::optional<std::vector<Arg>> splitArgs(std::string_view s) {
  std::vector<Arg> args;
  std::size_t i = 0;
  // Empty input gives one empty unquoted argument, and a trailing comma gives an empty last one,
  // so callers can rely on a non-empty vector.
  while (true) {
    Arg arg;
    if (i < s.size() && s[i] == '"') {
      const std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      arg = {std::string(s.substr(i + 1, close - i - 1)), true};
      i = close + 1;
      // Only a comma or the end may follow a closing quote; even a space there rejects the whole
      // list.
      if (i < s.size() && s[i] != ',') return std::nullopt;
    } else {
      const std::size_t comma = std::min(s.find(',', i), s.size());
      std::string_view text = s.substr(i, comma - i);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      arg = {std::string(text), false};
      i = comma;
    }
    args.push_back(std::move(arg));
    if (i >= s.size()) return args;
    ++i;  // the comma
  }
}

// The quotes matter: a bare -1 matches the text -1, a quoted one does not.
bool isPlain(const Arg& arg, std::string_view text) { return !arg.quoted && arg.text == text; }

template <typename T>
std::optional<T> parseNumber(const Arg& arg) {
  T value{};
  const char* first = arg.text.data();
  const char* last = first + arg.text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  // The number must fill the whole argument: "12x", "+5", a value too large for T, and a minus
  // sign for an unsigned T all give nullopt.
  if (arg.quoted || arg.text.empty() || ec != std::errc{} || end != last) return std::nullopt;
  return value;
}

// The one quoted argument of the folder commands.
std::optional<std::string> folderArg(std::string_view args) {
  const auto parsed = splitArgs(args);
  if (!parsed || parsed->size() != 1 || !(*parsed)[0].quoted) return std::nullopt;
  return (*parsed)[0].text;
}

// The -1,"name" arguments of AT+FSFR and AT+FSFE.
std::optional<std::string> fileArg(std::string_view args) {
  const auto parsed = splitArgs(args);
  if (!parsed || parsed->size() != 2 || !isPlain((*parsed)[0], "-1") || !(*parsed)[1].quoted)
    return std::nullopt;
  return (*parsed)[1].text;
}

std::string formatTime(std::time_t t, const char* format) {
  std::tm parts{};
  // UTC, so a listing does not depend on the time zone of the host.
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::optional<std::string> readWhole(const fs::path& file) {
  std::error_code ec;
  // Folders and missing files give nullopt, while an empty file gives an empty string and is still
  // readable.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

fs::path partPathIn(const fs::path& dir) {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  // Sixteen hex digits of a 64-bit number and the closing NUL.
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(gen()));
  return dir / (std::string(PhoneFs::kPartPrefix) + suffix + ".part");
}

}  // namespace

const std::vector<std::string> kStandardCodes = {
    "RING",
    "+CRING: VOICE",
    "+CLIP: \"+4930123456\",145,,,,0",
    "+CMTI: \"SM\",3",
    "+CMT: \"+4930123456\",,\"27/01/04,08:00:00+04\"\r\nOK",
    "+CMT: ,24\r\n07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07",
    "+CDS: 25\r\n07911326040000F006350B911346610089F6208062917314080CC8F71D14969741F977FD07",
    "+CDS: 6,53,\"+4930123456\",145,\"27/01/04,08:00:00+04\",\"27/01/04,08:00:05+04\",0",
    "+CDSI: \"SM\",5",
    std::string("+CBM: 88\r\n") +
        "001000DD001133DAED46ABD56AB5186CD668341A8D46A3D168341A8D46A3D168341A8D46A3D168341A8D46A3D168341A8D"
        "46A3D168341A8D46A3D100",
    "+CREG: 1",
    "+CGREG: 5",
    "+CIEV: 2,3",
    "+CUSD: 0,\"Balance 12.00\",15",
    "+CSSI: 1",
    "+CSSU: 0",
    "+CCWA: \"+4930123456\",145,1",
};

// An upload in progress: the data go to a hidden partial file that becomes
// the target only once all of it has arrived with the right CRC, or straight
// into the target on a phone that writes in place.
struct Protocol::Upload {
  fs::path target;
  fs::path part;  // the file written; the target itself when inPlace
  bool inPlace = false;
  int fd = -1;
  long size = 0;
  long received = 0;
  // Bytes still to come before the next "##>" or the end of the file.
  long blockLeft = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint32_t expectedCrc = 0;
  // A failed write does not stop the intake: the client may send the rest and gets "ERROR" at the
  // end.
  bool writeFailed = false;
  bool dropped = false;  // a fault struck: the rest of the block is swallowed
  Clock::time_point lastData;

  // Whichever way upload_ is let go, an unfinished partial file goes with it; finishUpload()
  // clears part after the rename so that nothing is removed then.
  ~Upload() { discard(); }

  void store(std::string_view data) {
    if (dropped || data.empty()) return;
    // The CRC covers what arrived, whether or not it reaches the disk, and carries on from one
    // call to the next.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    while (!writeFailed && !data.empty()) {
      const ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        writeFailed = true;
      else
        data.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  bool closeFile() {
    const bool ok = fd >= 0 && ::close(fd) == 0;
    // Forgetting the descriptor makes a second close harmless, as when discard() runs again from
    // the destructor; that call returns false.
    fd = -1;
    return ok;
  }
  void discard() {
    dropped = true;
    closeFile();
    if (!part.empty() && !inPlace) {
      std::error_code ec;
      fs::remove(part, ec);
    }
    part.clear();
  }
};

// The options, the fault book and the line are held by reference and must outlive this object.
Protocol::Protocol(const Options& opts, FaultBook& faults, LineSide& line)
    : opts_(opts), faults_(faults), line_(line), fs_(opts.root), codeChance_(opts.unsolicitedSeed) {}

Protocol::~Protocol() = default;

// Destroying the upload also removes its partial file. The code generator and codesSent_ are left
// alone, so the sequence of unsolicited codes continues on the new line.
void Protocol::reset() {
  lineBuf_.clear();
  skipLf_ = false;
  overflow_ = false;
  pending_.clear();
  awaitingGoOn_ = false;
  armed_.reset();
  counted_ = 0;
  upload_.reset();
  fs_.reset();
  pimsMode_ = false;
  firstStep_ = false;
  noiseDue_ = true;
}

void Protocol::maybeCode(unsigned point) {
  if ((opts_.unsolicitedAt & point) == 0) return;
  // The generator advances only at points that are switched on, so the same seed and the same
  // dialogue give the same choices.
  if (opts_.unsolicitedSeed != 0 && codeChance_() % 2 == 0) return;
  const std::vector<std::string>& codes =
      opts_.unsolicitedCodes.empty() ? kStandardCodes : opts_.unsolicitedCodes;
  // The codes go round in order: with the 17 standard ones, the 18th code sent is "RING" again.
  line_.send("\r\n" + codes[codesSent_++ % codes.size()] + "\r\n");
}

void Protocol::maybeNoise() {
  if (!opts_.noiseAfterOpen || !std::exchange(noiseDue_, false)) return;
  // The length is spelled out because the text starts with a NUL, which would otherwise end it at
  // once.
  line_.send(std::string("\x00\xFF\xFF\x00\xFF", 5));
}

void Protocol::feed(std::string_view bytes, Clock::time_point now) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The flag outlives the call, so a CR LF split over two reads still ends one line. Checking it
    // before the upload branch keeps the LF after an AT+FSFW line out of the file data.
    if (skipLf_) {
      skipLf_ = false;
      if (bytes[i] == '\n') {
        ++i;
        continue;
      }
    }
    if (upload_) {
      // May take fewer bytes than offered; once the upload ends, the loop reads the remainder as
      // command text.
      i += takeUploadData(bytes.substr(i), now);
      continue;
    }
    const char c = bytes[i++];
    if (c == '\r' || c == '\n') {
      skipLf_ = c == '\r';
      std::string line;
      // The buffer is emptied before the line is handled, so the next line starts clean whatever
      // the command does.
      line.swap(lineBuf_);
      // An overlong line is answered with "ERROR" at its end, without being logged or run.
      if (std::exchange(overflow_, false))
        line_.send(kError);
      else
        takeLine(line);
    } else if (lineBuf_.size() >= kMaxLineBytes) {
      overflow_ = true;  // the phone's line buffer overflows: this line is lost
      lineBuf_.clear();
    } else if (!overflow_) {
      lineBuf_ += c;
    }
  }
}

void Protocol::takeLine(const std::string& line) {
  if (line.empty()) return;
  // Logged before it is interpreted, so a stray "##>" is recorded too.
  line_.received(line);
  const bool goOn = line == kGoOn;
  if (awaitingGoOn_ && goOn) {
    awaitingGoOn_ = false;
    pump();
    return;
  }
  if (goOn) return;  // nothing was waiting for it
  cancelReply();     // a new command ends a reply that waited for "##>"
  command(line);
}

void Protocol::command(const std::string& line) {
  // Replaces whatever was armed: a fault whose byte count was not reached lapses with the next
  // command.
  armed_ = faults_.take(line);
  counted_ = 0;
  if (upper(line) == "ATZ") noiseDue_ = true;
  maybeNoise();
  maybeCode(kCodeBeforeEcho);
  // Noise at 0 bytes is left out because the reply goes on after it, so the command must still be
  // carried out.
  if (armed_ && armed_->afterBytes <= 0 && armed_->kind != FaultKind::Noise) {
    // Struck before the phone acts: nothing is changed on the phone.
    if (armed_->kind == FaultKind::Error && opts_.echo) line_.send(line + "\r\n");
    if (armed_->kind == FaultKind::Silent)
      armed_.reset();
    else
      strike();
    return;
  }
  if (opts_.echo) line_.send(line + "\r\n");
  // The command takes effect here, before its reply is sent: a fault that strikes later in the
  // reply does not undo a folder change or an erased file.
  for (auto& step : dispatch(line)) pending_.push_back(std::move(step));
  firstStep_ = true;
  pump();
}

std::vector<Protocol::Step> Protocol::dispatch(const std::string& line) {
  const std::size_t eq = line.find('=');
  // Only the name is folded to upper case; the arguments keep theirs, since they carry file names.
  const std::string name = upper(line.substr(0, eq));
  const bool hasArgs = eq != std::string::npos;
  const std::string_view args = hasArgs ? std::string_view(line).substr(eq + 1) : std::string_view{};
  std::vector<Step> ok{Step{{Piece{std::string(kOk)}}}};
  std::vector<Step> error{Step{{Piece{std::string(kError)}}}};

  if (!hasArgs) {
    if (name == "AT") return ok;
    if (name == "ATZ") {
      fs_.reset();
      pimsMode_ = false;
      return ok;
    }
    if (name == "AT+FSIF") {
      // Makes AT+FSDL leave out folders until ATZ or a new line.
      pimsMode_ = true;
      return ok;
    }
    // Drops the "AT", so AT+CGMM gives "+CGMM: ".
    const std::string prefix = opts_.prefixedReplies ? name.substr(2) + ": " : std::string();
    if (name == "AT+CGMI") return pagedReply({prefix + opts_.manufacturer});
    if (name == "AT+CGMM") return pagedReply({prefix + opts_.model});
    if (name == "AT+CGSN") return pagedReply({prefix + opts_.serial});
    return error;
  }
  if (name == "AT+FSCD") {
    const auto path = folderArg(args);
    return path && fs_.enter(*path) ? ok : error;
  }
  if (name == "AT+FSDI") return listing(args, true);
  if (name == "AT+FSDL") return listing(args, false);
  if (name == "AT+FSFR") return readFile(args);
  if (name == "AT+FSFW") return writeFile(args);
  if (name == "AT+FSFE") return eraseFile(args);
  return error;
}

std::vector<Protocol::Step> Protocol::pagedReply(const std::vector<std::string>& lines) const {
  // At least 1, as a page size of 0 would make the remainder below undefined.
  const std::size_t pageLines = static_cast<std::size_t>(std::max(1, opts_.pageLines));
  std::vector<Step> steps(1);
  steps.back().pieces.push_back(Piece{"\r\n"});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With 16 lines a page, 20 lines make a page of 16 that waits for "##>" and one of 4. Exactly
    // 16 lines do not wait, since nothing would follow.
    const bool pageFull = (i + 1) % pageLines == 0 && i + 1 < lines.size();
    steps.back().pieces.push_back(Piece{lines[i] + std::string(pageFull ? kPageEnd : "\r\n")});
    if (pageFull) {
      steps.back().waitAfter = true;
      steps.emplace_back();
    }
  }
  // With no lines, the CR LF that opens the reply already serves as the one in front of "OK", so
  // it is cut here.
  steps.back().pieces.push_back(Piece{std::string(kOk.substr(lines.empty() ? 2 : 0))});
  return steps;
}

std::vector<Protocol::Step> Protocol::listing(std::string_view args, bool foldersOnly) {
  const auto path = folderArg(args);
  const auto dir = path ? fs_.folder(*path) : std::nullopt;
  if (!dir) return {Step{{Piece{std::string(kError)}}}};
  std::vector<std::string> lines;
  // Counts the lines put out, not the entries seen, so skipped entries leave no gap in the
  // numbering.
  int index = 0;
  for (const auto& entry : PhoneFs::list(*dir)) {
    if (foldersOnly) {
      if (entry.folder) lines.push_back("+FSDI: " + std::to_string(++index) + ",\"" + entry.name + "\"");
      continue;
    }
    // In the file-manager mode folders come from AT+FSDI only.
    if (entry.folder && pimsMode_) continue;
    std::ostringstream out;
    out << "+FSDL: " << ++index << ",\"" << entry.name << "\"," << (entry.folder ? 1 : 0) << ",\""
        << formatTime(entry.modified, "%Y/%m/%d") << "\",\"" << formatTime(entry.modified, "%H:%M:%S")
        << "\",0," << entry.size;
    lines.push_back(out.str());
  }
  return pagedReply(lines);
}

std::vector<Protocol::Step> Protocol::readFile(std::string_view args) {
  const auto name = fileArg(args);
  const auto file = name ? fs_.fileHere(*name) : std::nullopt;
  // The file is read whole up front, so the size in the header and the records agree even if the
  // file changes while the client pages.
  const auto data = file ? readWhole(*file) : std::nullopt;
  if (!data) return {Step{{Piece{std::string(kError)}}}};
  const std::size_t record = static_cast<std::size_t>(std::max(1, opts_.recordSize));
  std::vector<Step> steps;
  steps.push_back(Step{{Piece{"\r\n+FSFR: -1,\"" + *name + "\",407,\" \"," + std::to_string(record) + "," +
                                  std::to_string(data->size()) + std::string(kPageEnd),
                              false}},
                       true});
  // Records are numbered from 1: 1300 bytes at 512 a record give 512, 512 and 276. An empty file
  // gives none, just the header and, after "##>", the "OK".
  for (std::size_t at = 0, index = 1; at < data->size(); at += record, ++index) {
    const std::string chunk = data->substr(at, record);
    // Only the chunk is counted, so a fault's afterBytes measures file data and not the framing.
    steps.push_back(
        Step{{Piece{"+FSFR: " + std::to_string(chunk.size()) + "," + std::to_string(index) + ",", false},
              Piece{chunk, true}, Piece{std::string(kPageEnd), false}},
             true});
  }
  steps.push_back(Step{{Piece{std::string(kOk), false}}});
  return steps;
}

std::vector<Protocol::Step> Protocol::writeFile(std::string_view args) {
  std::vector<Step> error{Step{{Piece{std::string(kError), false}}}};
  const auto parsed = splitArgs(args);
  if (!parsed || parsed->size() != 6) return error;
  const auto& a = *parsed;
  const auto size = parseNumber<long>(a[4]);
  const auto crc = parseNumber<std::uint32_t>(a[5]);
  // The fifth argument is the size in bytes and the sixth the CRC-32, both decimal.
  if (!isPlain(a[0], "-1") || !a[1].quoted || !isPlain(a[2], "407") || !a[3].quoted || a[3].text != " " ||
      !size || *size < 0 || !crc || !isPhoneName(a[1].text))
    return error;
  const auto target = fs_.fileHere(cutPhoneName(a[1].text));
  std::error_code ec;
  if (!target || fs::is_directory(*target, ec)) return error;

  auto upload = std::make_unique<Upload>();
  upload->target = *target;
  upload->inPlace = opts_.inPlaceUploads;
  upload->part = upload->inPlace ? *target : partPathIn(fs_.current());
  // O_EXCL makes a clash of random names fail rather than overwrite another file; in place,
  // O_TRUNC discards the old content before any data arrive.
  upload->fd = ::open(upload->part.c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC | (upload->inPlace ? O_TRUNC : O_EXCL), 0644);
  if (upload->fd < 0) {
    // Nothing was opened, so the destructor must not remove a file of that name.
    upload->part.clear();
    return error;
  }
  upload->size = *size;
  upload->expectedCrc = *crc;
  upload->lastData = Clock::now();
  upload_ = std::move(upload);
  // No data will come to complete an empty file, so it is finished now. finishUpload() sends the
  // reply itself, hence no steps; the CRC given must be 0, that of no bytes.
  if (*size == 0) {
    finishUpload();
    return {};
  }
  upload_->blockLeft = std::min(kUploadBlock, *size);
  return {Step{{Piece{"##>\r\n", false}}}};
}

std::vector<Protocol::Step> Protocol::eraseFile(std::string_view args) {
  const auto name = fileArg(args);
  const auto file = name ? fs_.fileHere(*name) : std::nullopt;
  std::error_code ec;
  // The check for a regular file matters because remove() would also delete an empty folder.
  const bool erased = file && fs::is_regular_file(*file, ec) && fs::remove(*file, ec);
  return {Step{{Piece{std::string(erased ? kOk : kError)}}}};
}

void Protocol::pump() {
  while (!awaitingGoOn_ && !pending_.empty()) {
    // Taken off the queue before sending, because a fault striking in emit() clears pending_.
    Step step = std::move(pending_.front());
    pending_.pop_front();
    maybeCode(std::exchange(firstStep_, false) ? kCodeBeforeReply : kCodeBetweenSteps);
    for (const auto& piece : step.pieces)
      if (!emit(piece)) return;
    awaitingGoOn_ = step.waitAfter;
    // While an upload is open, the "##>" just sent is a prompt and not the end of the reply.
    if (pending_.empty() && !awaitingGoOn_ && !upload_) maybeCode(kCodeAfterReply);
  }
}

bool Protocol::emit(const Piece& piece) {
  std::string_view rest = piece.bytes;
  if (piece.counted && armed_) {
    // Bytes left before the fault is due. With afterBytes 700 and records of 512, the second
    // record has 188 to go: these are sent, then the fault strikes.
    const auto toStrike = static_cast<std::size_t>(std::max(0L, armed_->afterBytes - counted_));
    if (toStrike <= rest.size()) {
      line_.send(rest.substr(0, toStrike));
      counted_ += static_cast<long>(toStrike);
      rest.remove_prefix(toStrike);
      if (!strike()) return false;
    }
  }
  line_.send(rest);
  if (piece.counted) counted_ += static_cast<long>(rest.size());
  return true;
}

// Needs an armed fault and uses it up. Returns true when the reply is to go on, which is the case
// for Noise alone.
bool Protocol::strike() {
  const FaultKind kind = armed_->kind;
  armed_.reset();
  switch (kind) {
    case FaultKind::Noise:
      line_.send(lineNoise());
      return true;
    case FaultKind::Error:
      line_.send(kError);
      break;
    case FaultKind::HangUp:
      line_.hangUp();
      break;
    case FaultKind::Unplug:
      line_.unplug();
      break;
    case FaultKind::Silent:
      break;
  }
  cancelReply();
  return false;
}

void Protocol::cancelReply() {
  pending_.clear();
  awaitingGoOn_ = false;
  // The upload is discarded but kept, so that the rest of its block is swallowed instead of being
  // read as commands.
  if (upload_) upload_->discard();
}

std::size_t Protocol::takeUploadData(std::string_view bytes, Clock::time_point now) {
  Upload& up = *upload_;
  std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(up.blockLeft));
  // Stops at the byte where the fault is due. At 600, an upload takes 512 bytes, then 88 of the
  // second block; after a fault other than Noise the other 424 are swallowed.
  if (armed_) n = std::min(n, static_cast<std::size_t>(std::max(0L, armed_->afterBytes - up.received)));
  up.store(bytes.substr(0, n));
  up.received += static_cast<long>(n);
  up.blockLeft -= static_cast<long>(n);
  up.lastData = now;
  if (armed_ && up.received >= armed_->afterBytes) strike();
  if (!upload_ || up.blockLeft > 0) return n;
  // The block of a dropped upload has passed, so the next bytes are commands again.
  if (up.dropped)
    upload_.reset();
  else if (up.received == up.size)
    finishUpload();
  else {
    // For 1300 bytes this runs at 512 and at 1024, asking for 512 and then 276.
    up.blockLeft = std::min(kUploadBlock, up.size - up.received);
    maybeCode(kCodeInUpload);
    line_.send("##>\r\n");
  }
  return n;
}

void Protocol::finishUpload() {
  Upload& up = *upload_;
  // closeFile() comes first so that the file is closed whatever the other checks say; a failed
  // close also fails the upload.
  bool ok = up.closeFile() && !up.writeFailed && static_cast<std::uint32_t>(up.crc) == up.expectedCrc;
  if (ok && !up.inPlace) {
    std::error_code ec;
    // The old file keeps its name and content until this point, so a failed upload leaves it as it
    // was.
    fs::rename(up.part, up.target, ec);
    ok = !ec;
    if (ok) up.part.clear();
  }
  maybeCode(kCodeInUpload);
  line_.send(ok ? kOk : kError);
  // Last, as up refers to this object; a partial file that was not renamed is removed here.
  upload_.reset();
}

void Protocol::tick(Clock::time_point now) {
  if (upload_ && now - upload_->lastData >= std::chrono::milliseconds(opts_.dataTimeoutMs)) {
    // A dropped upload ends silently, since its fault has already decided what the client sees.
    if (!upload_->dropped) line_.send(kError);
    upload_.reset();
  }
}

std::optional<Clock::time_point> Protocol::deadline() const {
  if (!upload_) return std::nullopt;
  // The same limit as in tick(), which accepts equality, so a call at exactly this time drops the
  // upload.
  return upload_->lastData + std::chrono::milliseconds(opts_.dataTimeoutMs);
}

}  // namespace phonesim
