#include "mount/NameRules.h"

#include <cerrno>
#include <string>

#include "FileMan/PhoneNames.h"
#include "platform/CodePage.h"

namespace zmount {

namespace {

constexpr size_t kShortLimit = 28;
constexpr size_t kLongLimit = 43;

}  // namespace

int PhoneNameCharError(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || !platform::Utf8Valid(name)) return EINVAL;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127 || std::string_view("/\\:\"").find(c) != std::string_view::npos)
      return EINVAL;
  return 0;
}

int PhoneNameError(std::string_view name) {
  if (int e = PhoneNameCharError(name)) return e;
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string_view::npos ? std::string() : platform::Utf8Lower(std::string(name.substr(dot)));
  std::string_view base = name.substr(0, dot == std::string_view::npos ? name.size() : dot);
  size_t bytes = name.size();
  size_t limit = kLongLimit;
  if (ext == ".mmf" || ext == ".mel" || ext == ".mid") limit = kShortLimit;
  if (base.ends_with(kSuiteEnding)) {
    limit = kShortLimit;
    bytes -= kSuiteEnding.size();
  }
  return bytes > limit ? ENAMETOOLONG : 0;
}

bool IsHiddenName(std::string_view name) { return name.size() > 1 && name[0] == '.' && name != ".."; }

}  // namespace zmount
