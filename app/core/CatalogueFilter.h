// SPDX-License-Identifier: GPL-2.0-or-later
// The search of the catalogue tree: which nodes stay visible for a piece of
// text typed by the user.  A game matches when its name, description or
// sender contains the text, case ignored; a model or folder stays visible
// when a game below it matches, however deep and whether or not it is
// expanded.  Leaves that are no game (the news page, a folder without games)
// are hidden while a search is on.
//
// The nodes are given in preorder (a node before its children, children in
// order), as a walk of the tree gives them; the result is one flag per node
// in the same order.
#ifndef TELLURIN_CATALOGUE_FILTER_H
#define TELLURIN_CATALOGUE_FILTER_H

#include <QHash>
#include <QString>
#include <vector>

#include "core/Catalogue.h"

class TCatalogueFilter {
 public:
  // The game a leaf shows is looked up the way the browser does: the first
  // game of that name.
  explicit TCatalogueFilter(const TCatalogue& catalogue);

  // Appends the next node in preorder; parent is the index returned for the
  // parent node, -1 for a top-level node.  Returns the node's index.
  int AddNode(int parent, const QString& text, bool hasChildren);
  int NodeCount() const { return static_cast<int>(nodes_.size()); }

  // One flag per node: true when it stays visible.  An empty (or blank)
  // query keeps every node visible.
  const std::vector<bool>& Apply(const QString& query);
  // Games that matched the last query (0 for an empty one).
  int Matches() const { return static_cast<int>(matched_.size()); }

 private:
  struct TNode {
    int Parent;
    bool Game;         // a leaf that shows a game
    QString Haystack;  // name, description and sender, lower case; games only
  };

  QHash<QString, const TJavaBaseItem*> games_;  // name -> first game of that name
  std::vector<TNode> nodes_;
  std::vector<bool> visible_;
  std::vector<int> matched_;  // game nodes the last query matched
  QString last_;              // the last query, lower case
};

#endif
