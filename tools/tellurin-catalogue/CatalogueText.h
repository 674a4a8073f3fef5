// SPDX-License-Identifier: GPL-2.0-or-later
// The catalogue "Javadata.xml" as Tellurin's loader reads it: one line per
// model, folder, game and game detail, Windows-1251, CR LF.  The loader
// finds an attribute by the first occurrence of its letters on the line,
// so a value holding another attribute's name would capture that search:
// the attributes of a line are written in an order in which each one reads
// back as written, and a description that no order can hold is dropped.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace catalogue {

struct TCatalogueGame {
  std::string Name, Size, File, Screen, Owner, Desc;  // UTF-8
};

class TCatalogueText {
 public:
  // Values are UTF-8; each function returns "" or why the entry cannot be
  // written (it is then left out).  Notes gathers what was changed to fit.
  std::string Model(const std::string& name, const std::string& disp, const std::string& desc,
                    const std::string& version, const std::string& pic);
  std::string OpenFolder(const std::string& name, const std::string& desc, const std::string& pic);
  void CloseFolder();
  void Game(const TCatalogueGame& game);

  // The whole file, "<end>" line included, in Windows-1251.
  std::string Bytes() const;

  std::vector<std::string> Notes;

 private:
  std::string Value(const std::string& text, const std::string& what);
  std::string Line(const std::string& tag, std::vector<std::pair<std::string, std::string>> attributes,
                   const std::string& what);

  std::string text_ = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
};

}  // namespace catalogue
