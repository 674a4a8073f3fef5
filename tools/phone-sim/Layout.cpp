// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/Layout.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/phone-sim/PhoneFs.h"

namespace phonesim {

namespace {

// The results point into text, which must outlive them. CR LF, a lone CR and a lone LF each end
// one line, so "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    // The last line may have no line end; the minimum then turns "not found" into the rest of the
    // text.
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    out.push_back(text.substr(0, end));
    text.remove_prefix(end);
    if (text.starts_with("\r\n"))
      text.remove_prefix(2);
    else if (!text.empty())
      text.remove_prefix(1);
  }
  return out;
}

// The value of `name=` on a line: quoted, or up to the next blank or ">".
std::string attribute(std::string_view line, std::string_view name) {
  // Only the search uses the lowered copy. It has the same length as the line, so the position
  // found there also fits the original, from which the value is taken with its case kept. The name
  // itself must be given in lower case.
  std::string lowered(line);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = lowered.find(std::string(name) + "=");
  if (at == std::string::npos) return {};
  std::string_view rest = line.substr(at + name.size() + 1);
  if (rest.starts_with('"')) {
    rest.remove_prefix(1);
    const std::size_t close = rest.find('"');
    // A value whose closing quote is missing counts as empty.
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(0, close));
  }
  return std::string(rest.substr(0, std::min(rest.find_first_of(" >"), rest.size())));
}

}  // namespace

// Collects the folders of the first section whose model attribute contains the given model, in
// file order, and stops at that section's closing tag. Earlier sections are passed over.
std::vector<LayoutFolder> layoutFolders(std::string_view descriptionText, std::string_view model) {
  std::vector<LayoutFolder> folders;
  bool inSection = false;
  for (const std::string_view line : lines(descriptionText)) {
    if (line.empty() || line.front() == ';') continue;
    // The empty() test is needed because an empty model would be found in every attribute and so
    // select the first section.
    if (!inSection && line.find("<filemanager") != std::string_view::npos && !model.empty() &&
        attribute(line, "model").find(model) != std::string::npos)
      inSection = true;
    if (!inSection) continue;
    if (line.find("<dir ") != std::string_view::npos)
      folders.push_back({attribute(line, "alias"), attribute(line, "compile")});
    if (line.find("</filemanager") != std::string_view::npos) return folders;
  }
  // Also reached when the matching section has no closing tag; the folders collected until then
  // are discarded.
  throw std::runtime_error("no section of the model description serves " + std::string(model));
}

// Can be run again on the same root: registry files that exist are left as they are. An exception
// part-way leaves the folders and files made before it.
void createLayout(const std::filesystem::path& root, const std::filesystem::path& descriptionFile,
                  std::string_view model) {
  std::ifstream in(descriptionFile, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + descriptionFile.string());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PhoneFs phone(root);
  for (const auto& [path, registry] : layoutFolders(text, model)) {
    if (!phone.create(path)) throw std::runtime_error("not a phone folder: " + path);
    if (registry.empty()) continue;
    if (!isPhoneName(registry)) throw std::runtime_error("not a phone file name: " + registry);
    // Dereferencing the result relies on create(path) having succeeded just above.
    const std::filesystem::path file = *phone.folder(path) / registry;
    // The order matters: opening the stream would empty an existing file, so exists() is asked
    // first.
    if (!std::filesystem::exists(file) && !std::ofstream(file, std::ios::binary))
      throw std::runtime_error("cannot create " + file.string());
  }
}

}  // namespace phonesim
