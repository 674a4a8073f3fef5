// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/CatalogueFilter.h"

namespace {

// The three searched fields joined by a character no query holds, so a
// match never spans two of them.
QString Haystack(const TJavaBaseItem& game) {
  QString text;
  text.reserve(game.Name.size() + game.Desc.size() + game.Owner.size() + 2);
  text += game.Name;
  text += u'\n';
  text += game.Desc;
  text += u'\n';
  text += game.Owner;
  return text.toLower();
}

}  // namespace

TCatalogueFilter::TCatalogueFilter(const TCatalogue& catalogue) {
  games_.reserve(catalogue.GameCount());
  for (const TJavaBaseItem& game : catalogue.Games)
    if (!games_.contains(game.Name)) games_.insert(game.Name, &game);
}

int TCatalogueFilter::AddNode(int parent, const QString& text, bool hasChildren) {
  TNode node{parent, false, {}};
  if (!hasChildren) {
    const auto game = games_.constFind(text);
    if (game != games_.constEnd()) {
      node.Game = true;
      node.Haystack = Haystack(**game);
    }
  }
  nodes_.push_back(std::move(node));
  last_.clear();  // the next query searches every game again
  return NodeCount() - 1;
}

const std::vector<bool>& TCatalogueFilter::Apply(const QString& query) {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) {
    visible_.assign(nodes_.size(), true);
    matched_.clear();
    last_.clear();
    return visible_;
  }

  // A query holding the last one can only match what the last one matched:
  // typing on narrows the search.
  std::vector<int> matched;
  if (!last_.isEmpty() && needle.contains(last_)) {
    for (int i : matched_)
      if (nodes_[size_t(i)].Haystack.contains(needle)) matched.push_back(i);
  } else {
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i].Game && nodes_[i].Haystack.contains(needle)) matched.push_back(int(i));
  }

  visible_.assign(nodes_.size(), false);
  for (int i : matched) {
    // Up to the first ancestor already shown by an earlier match.
    for (int n = i; n >= 0 && !visible_[size_t(n)]; n = nodes_[size_t(n)].Parent) visible_[size_t(n)] = true;
  }
  matched_ = std::move(matched);
  last_ = needle;
  return visible_;
}
