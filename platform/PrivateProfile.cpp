// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PrivateProfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

namespace platform {
namespace {

// Reads and edits ini files as lists of lines. A lookup loads the file, splits it, finds the first
// matching section and then the first matching key within it. Writes and deletions go through
// Modify, which takes this mutex, hands the lines to a callback, joins them again and replaces the
// file only if the text changed. Lookups take no lock and rely on the replacement by rename to see
// either the old or the new file whole.
std::mutex g_write_mutex;

// Keeping each line end apart lets JoinLines give back what SplitLines took, byte for byte, mixed
// line ends included.
struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" (last line without one)
};

enum class Kind { Other, Section, Key };

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Lower case goes through UTF-8, so Cyrillic names match without regard to case too, not just
// ASCII ones.
bool SameName(const std::string& a, const std::string& b) { return Utf8Lower(Trim(a)) == Utf8Lower(Trim(b)); }

// Outputs are set only as far as the kind has them: Other touches neither, Section only name. The
// first '=' splits, so "a=b=c" has the value "b=c"; a line without one is a key with an empty
// value. A ';' opens a comment only at the start of a line, so "a=1 ; x" keeps "1 ; x".
Kind Classify(const std::string& text, std::string& name, std::string& value) {
  std::string t = Trim(text);
  if (t.empty() || t[0] == ';') return Kind::Other;
  if (t[0] == '[') {
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return Kind::Section;
  }
  size_t eq = t.find('=');
  name = Trim(t.substr(0, eq));
  value = eq == std::string::npos ? std::string() : Trim(t.substr(eq + 1));
  return Kind::Key;
}

bool ReadWhole(const std::string& file, std::string& content) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  content = ss.str();
  return !in.bad();
}

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    Line l;
    if (nl == std::string::npos) {
      l.text = content.substr(pos);
      pos = content.size();
    } else {
      size_t end = nl;
      if (end > pos && content[end - 1] == '\r') --end;
      l.text = content.substr(pos, end - pos);
      l.end = content.substr(end, nl + 1 - end);
      pos = nl + 1;
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) out += l.text + l.end;
  return out;
}

// Index range of the first section called `section`: [header, end).
bool FindSection(const std::vector<Line>& lines, const std::string& section, size_t& header, size_t& end) {
  std::string name, value;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Classify(lines[i].text, name, value) != Kind::Section || !SameName(name, section)) continue;
    header = i;
    // For the lines "[a]", "x=1", "[b]" and section a, header is 0 and end is 2; the last section
    // ends at lines.size().
    end = i + 1;
    while (end < lines.size() && Classify(lines[end].text, name, value) != Kind::Section) ++end;
    return true;
  }
  return false;
}

bool FindKey(const std::vector<Line>& lines, size_t from, size_t to, const std::string& key, size_t& at,
             std::string* value) {
  std::string name, v;
  for (size_t i = from; i < to; ++i) {
    if (Classify(lines[i].text, name, v) == Kind::Key && SameName(name, key)) {
      at = i;
      if (value) *value = v;
      return true;
    }
  }
  return false;
}

bool Lookup(const std::string& section, const std::string& key, const std::string& file, std::string& value) {
  std::string content;
  if (!ReadWhole(file, content)) return false;
  std::vector<Line> lines = SplitLines(content);
  size_t header, end, at;
  if (!FindSection(lines, section, header, end)) return false;
  return FindKey(lines, header + 1, end, key, at, &value);
}

// Replaces file by content; a link is followed, so the file it names changes.
bool AtomicReplace(const std::string& file, const std::string& content) {
  std::string target = file;
  struct stat st {};
  // A rename onto the link would replace the link itself and leave the file behind it unchanged.
  if (lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (realpath(file.c_str(), real) != nullptr) target = real;
  }
  return WriteFileAtomically(target, content, FileMode{0644, false, true});
}

template <typename Edit>
bool Modify(const std::string& file, Edit edit) {
  // Held from reading to replacing; otherwise two threads could start from the same content and
  // the later write would undo the earlier.
  std::lock_guard<std::mutex> lock(g_write_mutex);
  std::string content;
  bool existed = ReadWhole(file, content);
  if (!existed) {
    // Taking such a file for a missing one would replace its content by the edit alone.
    if (access(file.c_str(), F_OK) == 0) return false;  // there but unreadable
    content.clear();
  }
  std::vector<Line> lines = SplitLines(content);
  // A single CRLF anywhere makes added lines end in CRLF; a new file gets LF.
  std::string eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // Deleting what is not there thus counts as success and creates no file.
  if (!edit(lines, eol)) return true;  // nothing to change
  std::string next = JoinLines(lines);
  if (existed && next == content) return true;
  return AtomicReplace(file, next);
}

void EnsureEnds(std::vector<Line>& lines, size_t i, const std::string& eol) {
  // Without an end on the last line, appending "b=2" to "a=1" would give "a=1b=2".
  if (i < lines.size() && lines[i].end.empty()) lines[i].end = eol;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file) {
  std::string value;
  if (!Lookup(section, key, file, value)) return def;
  // The length test keeps a lone quote from serving as both ends.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  return value;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& file) {
  // The empty default makes a missing key and an empty value look the same, and both give def.
  std::string value = GetPrivateProfileString(section, key, std::string(), file);
  value = Trim(value);
  if (value.empty()) return def;
  size_t i = 0;
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
  unsigned base = 10;
  if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t result = 0;
  for (; i < value.size(); ++i) {
    char c = value[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    // Arithmetic is modulo 2^32, so 4294967295 comes out as -1. "-0x1F" gives 1*16+15=31, then
    // -31, and "12abc" stops at 12.
    result = result * base + digit;
  }
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file) {
  return Modify(file, [&](std::vector<Line>& lines, const std::string& eol) {
    size_t header, end, at;
    if (!FindSection(lines, section, header, end)) {
      if (!lines.empty()) {
        EnsureEnds(lines, lines.size() - 1, eol);
        // Puts a blank line between sections: "[a]", "x=1" gains "", "[b]", "y=2".
        if (!Trim(lines.back().text).empty()) lines.push_back({"", eol});
      }
      lines.push_back({"[" + section + "]", eol});
      lines.push_back({key + "=" + value, eol});
      return true;
    }
    if (FindKey(lines, header + 1, end, key, at, nullptr)) {
      std::string text = lines[at].text;
      size_t eq = text.find('=');
      // Keeps the file's spelling of the key: writing port=7 over " Port = 5" gives "Port=7", and
      // the line's own end stays.
      std::string written = Trim(eq == std::string::npos ? text : text.substr(0, eq));
      lines[at].text = written + "=" + value;
      return true;
    }
    size_t last = header;  // the last non-blank line of the section
    for (size_t i = header + 1; i < end; ++i)
      if (!Trim(lines[i].text).empty()) last = i;
    EnsureEnds(lines, last, eol);
    // Inserts before the blank lines that separate the next section: with "[a]", "x=1", "", "[b]"
    // last is 1 and the new line goes to index 2. In a section without entries it follows the
    // header.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), Line{key + "=" + value, eol});
    return true;
  });
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file) {
  return Modify(file, [&](std::vector<Line>& lines, const std::string&) {
    size_t header, end, at;
    if (!FindSection(lines, section, header, end) || !FindKey(lines, header + 1, end, key, at, nullptr))
      return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  });
}

bool DeletePrivateProfileSection(const std::string& section, const std::string& file) {
  return Modify(file, [&](std::vector<Line>& lines, const std::string&) {
    size_t header, end;
    if (!FindSection(lines, section, header, end)) return false;
    // Comments and blank lines up to the next header go with the section.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
  });
}

}  // namespace platform
