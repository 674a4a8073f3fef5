#include "ui/TreeSearch.h"

#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>

TTreeSearch::TTreeSearch(QTreeWidget* tree, QLineEdit* field, const TCatalogue& catalogue)
    : QObject(field), tree_(tree), field_(field), catalogue_(catalogue) {
  connect(field_, &QLineEdit::textChanged, this, [this] { Apply(); });
  auto* clear = new QAction(field_);
  clear->setShortcut(QKeySequence(Qt::Key_Escape));
  clear->setShortcutContext(Qt::WidgetShortcut);
  connect(clear, &QAction::triggered, field_, &QLineEdit::clear);
  field_->addAction(clear);
}

TTreeSearch::~TTreeSearch() = default;

void TTreeSearch::TreeRebuilt() {
  filter_.reset();
  items_.clear();
  parents_.clear();
  hidden_.clear();
  expandedBefore_.clear();
  searching_ = false;
  if (!field_->text().trimmed().isEmpty()) Apply();
}

void TTreeSearch::Index() {
  filter_ = std::make_unique<TCatalogueFilter>(catalogue_);
  // Preorder without recursion: a stack of (item, its filter index).
  std::vector<std::pair<QTreeWidgetItem*, int>> stack;
  for (int i = tree_->topLevelItemCount() - 1; i >= 0; --i) stack.emplace_back(tree_->topLevelItem(i), -1);
  while (!stack.empty()) {
    const auto [item, parent] = stack.back();
    stack.pop_back();
    const int index = filter_->AddNode(parent, item->text(0), item->childCount() > 0);
    items_.push_back(item);
    parents_.push_back(parent);
    hidden_.push_back(item->isHidden());
    for (int c = item->childCount() - 1; c >= 0; --c) stack.emplace_back(item->child(c), index);
  }
}

void TTreeSearch::Apply() {
  const bool search = !field_->text().trimmed().isEmpty();
  if (!filter_) Index();
  if (search && !searching_) {
    expandedBefore_.clear();
    for (QTreeWidgetItem* item : items_)
      if (item->isExpanded()) expandedBefore_.insert(item);
  }
  const std::vector<bool>& shown = filter_->Apply(field_->text());

  tree_->setUpdatesEnabled(false);
  // Only items whose parent shows matter now; those below a hidden parent
  // are put right when it shows again.
  for (size_t i = 0; i < items_.size(); ++i) {
    const int parent = parents_[i];
    if (parent >= 0 && !shown[size_t(parent)]) continue;
    if (hidden_[i] == !shown[i]) continue;
    hidden_[i] = !shown[i];
    items_[i]->setHidden(hidden_[i]);
  }
  if (search) {
    tree_->expandAll();
  } else if (searching_) {
    tree_->collapseAll();
    for (QTreeWidgetItem* item : expandedBefore_) item->setExpanded(true);
    expandedBefore_.clear();
  }
  searching_ = search;
  tree_->setUpdatesEnabled(true);
  // The selected node stays in sight (after a search, with its folders open).
  if (QTreeWidgetItem* current = tree_->currentItem(); current && !current->isHidden())
    tree_->scrollToItem(current);
}
