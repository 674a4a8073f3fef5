// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/FolderRules.h"

#include "FileMan/ModelFile.h"

namespace host {

// Turns one dir line into a FolderRule by looking up each attribute. compile and readonly count
// whenever their value is not empty, whatever it says. maxfiles is read for melody folders alone;
// elsewhere maxFiles stays 0, no limit.
FolderRule FolderRuleOf(const std::string& dirLine) {
  FolderRule rule;
  rule.path = GetAttrValue(dirLine, "name");
  const std::string ext = GetAttrValue(dirLine, "ext");
  rule.picture = ext == "ani";
  rule.melody = ext == "mel";
  if (rule.melody) rule.maxFiles = DecimalValue(GetAttrValue(dirLine, "maxfiles"));
  rule.registry = !GetAttrValue(dirLine, "compile").empty();
  rule.readOnly = !GetAttrValue(dirLine, "readonly").empty();
  rule.pimsOnly = GetAttrValue(dirLine, "mode") == "PIMS";
  return rule;
}

}  // namespace host
