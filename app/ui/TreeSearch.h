// The search field over the catalogue tree: as the user types, only the
// games that match (and the models and folders above them) stay in the
// tree, expanded so that every match shows; emptying the field brings the
// whole tree back with the folders expanded as they were before (and those
// above the selected node, which stays in sight).  Escape in
// the field empties it.  The matching itself is TCatalogueFilter's.
#ifndef TELLURIN_UI_TREESEARCH_H
#define TELLURIN_UI_TREESEARCH_H

#include <QObject>
#include <QSet>
#include <memory>
#include <vector>

#include "core/CatalogueFilter.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TTreeSearch : public QObject {
 public:
  TTreeSearch(QTreeWidget* tree, QLineEdit* field, const TCatalogue& catalogue);
  ~TTreeSearch() override;

  // To be called when the tree's items were replaced (a catalogue load):
  // a running search is applied to the new items.
  void TreeRebuilt();

 private:
  void Apply();
  void Index();

  QTreeWidget* tree_;
  QLineEdit* field_;
  const TCatalogue& catalogue_;
  std::unique_ptr<TCatalogueFilter> filter_;  // made at the first search of a tree
  std::vector<QTreeWidgetItem*> items_;       // preorder, as the filter's nodes
  std::vector<int> parents_;
  std::vector<bool> hidden_;                  // what the items were given last
  bool searching_ = false;
  QSet<QTreeWidgetItem*> expandedBefore_;     // folders open when the search began
};

#endif
