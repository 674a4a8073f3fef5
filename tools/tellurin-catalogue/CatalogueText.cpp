// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/tellurin-catalogue/CatalogueText.h"

#include <QString>
#include <algorithm>
#include <numeric>

#include "core/Catalogue.h"
#include "platform/CodePage.h"

namespace catalogue {

namespace {

// Whether every attribute reads back from the line as written.
bool ReadsBack(const std::string& line, const std::vector<std::pair<std::string, std::string>>& attributes) {
  // The lookup is CatalogueAttribute itself, not a second telling of its rules, so an order is
  // accepted only if that function finds the right value for each name.
  const QString text = QString::fromUtf8(line);
  for (const auto& [name, value] : attributes)
    if (CatalogueAttribute(text, QString::fromUtf8(name)).toUtf8().toStdString() != value) return false;
  return true;
}

// order holds indices into attributes, so Line can permute it while the pairs stay where they are:
// {1, 0} over name and disp writes disp first. Nothing is escaped here; the values must have been
// through Value, which takes the double quotes out.
std::string Compose(const std::string& tag,
                    const std::vector<std::pair<std::string, std::string>>& attributes,
                    const std::vector<size_t>& order) {
  std::string line = "<" + tag;
  for (size_t i : order) line += " " + attributes[i].first + "=\"" + attributes[i].second + "\"";
  return line + ">";
}

}  // namespace

// One line of text that the catalogue can hold: no line breaks or double
// quotes, single blanks, only characters Windows-1251 has.
std::string TCatalogueText::Value(const std::string& text, const std::string& what) {
  std::string out;
  for (char c : text) {
    if (c == '"') c = '\'';
    // The cast keeps the bytes of multi-byte UTF-8 characters, negative where char is signed, from
    // passing for control characters.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    // Control characters are blanks by now, so "a\r\n b" comes out as "a b"; the test for an empty
    // out drops leading blanks.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  std::string cp1251;
  if (!platform::Utf8ToCp1251Exact(out, cp1251)) {
    // The '?' forms go back into UTF-8 here, so that ReadsBack compares the text as it will stand
    // in the file.
    out = platform::Cp1251ToUtf8(platform::Utf8ToCp1251(out));
    Notes.push_back(what + ": characters without a Windows-1251 form became '?'");
  }
  return out;
}

std::string TCatalogueText::Line(const std::string& tag,
                                 std::vector<std::pair<std::string, std::string>> attributes,
                                 const std::string& what) {
  for (auto& a : attributes) a.second = Value(a.second, what);
  // The first pass keeps the description, the second empties it. Without a description to give up,
  // a second pass would only repeat the first, so the loop ends.
  for (bool dropDesc : {false, true}) {
    if (dropDesc) {
      auto desc =
          std::find_if(attributes.begin(), attributes.end(), [](const auto& a) { return a.first == "desc"; });
      if (desc == attributes.end() || desc->second.empty()) break;
      desc->second.clear();
      Notes.push_back(what +
                      ": the description was left out, it holds an attribute name the catalogue reader "
                      "would take for the attribute");
    }
    std::vector<size_t> order(attributes.size());
    // next_permutation reaches every order only from the ascending one. The caller's order is thus
    // tried first; the five attributes of a model give at most 120 lines in a pass.
    std::iota(order.begin(), order.end(), 0);
    do {
      std::string line = Compose(tag, attributes, order);
      if (ReadsBack(line, attributes)) {
        // text_ grows only once a line has passed, so a refused entry leaves nothing behind in the
        // catalogue.
        text_ += line + "\r\n";
        return {};
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return "its name holds the name of one of its attributes, which the catalogue reader cannot tell apart";
}

std::string TCatalogueText::Model(const std::string& name, const std::string& disp, const std::string& desc,
                                  const std::string& version, const std::string& pic) {
  return Line("model", {{"name", name}, {"disp", disp}, {"desc", desc}, {"vers", version}, {"pic", pic}},
              "model " + name);
}

std::string TCatalogueText::OpenFolder(const std::string& name, const std::string& desc,
                                       const std::string& pic) {
  return Line("folder", {{"name", name}, {"desc", desc}, {"pic", pic}}, "folder " + name);
}

// Nothing here tracks open folders: the caller closes one only if its OpenFolder returned "",
// since a refused folder has no opening line.
void TCatalogueText::CloseFolder() { text_ += "</folder>\r\n"; }

void TCatalogueText::Game(const TCatalogueGame& g) {
  const std::string what = "game " + g.File;
  // Each detail line starts with its attribute's name, which the reader
  // finds first; only the game line itself can go wrong, and it has one
  // attribute.
  std::string lines = "<game name=\"" + Value(g.Name, what) + "\">\r\n";
  const std::pair<const char*, const std::string*> details[] = {
      {"size", &g.Size}, {"file", &g.File}, {"screen", &g.Screen}, {"owner", &g.Owner}, {"desc", &g.Desc}};
  // The tag doubles as the attribute, as in <size="1200">. An empty detail still gets its line,
  // with an empty value.
  for (const auto& [tag, value] : details)
    lines += std::string("<") + tag + "=\"" + Value(*value, what) + "\">\r\n";
  text_ += lines + "</game>\r\n";
}

// text_ stays UTF-8 until here, and "<end>" goes onto a temporary, so calling this twice does not
// write it twice.
std::string TCatalogueText::Bytes() const { return platform::Utf8ToCp1251(text_ + "<end>\r\n"); }

}  // namespace catalogue
