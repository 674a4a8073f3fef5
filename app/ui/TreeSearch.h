// SPDX-License-Identifier: GPL-2.0-or-later
// The search field over the catalogue tree: as the user types, only the
// games that match (and the models and folders above them) stay in the
// tree.  Folders holding matches are opened, in tree order, as long as the
// games they hold stay within kOpenBudget; the others show closed and show
// only their matches when opened.  Emptying the field (Escape does) brings
// the whole tree back and closes what the search opened; the selected node
// stays in sight.  The matching itself is TCatalogueFilter's.
//
// The work of a keystroke is bounded by the open folders: items below a
// closed folder are put right only when it is opened.  The search index of
// a tree is made when the field gets the focus.
#ifndef TELLURIN_UI_TREESEARCH_H
#define TELLURIN_UI_TREESEARCH_H

#include <QHash>
#include <QObject>
#include <memory>
#include <vector>

#include "core/CatalogueFilter.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TTreeSearch : public QObject {
 public:
  // Games below the folders a search opens by itself, at most.
  static constexpr int kOpenBudget = 2000;

  TTreeSearch(QTreeWidget* tree, QLineEdit* field, const TCatalogue& catalogue);
  ~TTreeSearch() override;

  // To be called when the tree's items were replaced (a catalogue load):
  // a running search is applied to the new items.
  void TreeRebuilt();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply();
  void Index();
  // Gives the children of folder i the state the last query wants, and so
  // on below those of them that are shown and open.
  void FixChildren(size_t i, const std::vector<bool>& open);
  void Expanded(QTreeWidgetItem* item);

  QTreeWidget* tree_;
  QLineEdit* field_;
  const TCatalogue& catalogue_;
  std::unique_ptr<TCatalogueFilter> filter_;  // made at the first search of a tree
  // Per node, in preorder as the filter's nodes:
  std::vector<QTreeWidgetItem*> items_;
  std::vector<int> parents_;
  std::vector<size_t> ends_;                 // one past the node's subtree
  std::vector<bool> hidden_;                 // what the item was given last
  std::vector<bool> opened_;                 // opened by the search
  std::vector<bool> shown_;                  // what the last query wants
  QHash<QTreeWidgetItem*, size_t> folders_;  // folder item -> node
  bool applying_ = false;
};

#endif
