// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/TreeSearch.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

TTreeSearch::TTreeSearch(QTreeWidget* tree, QLineEdit* field, const TCatalogue& catalogue)
    : QObject(field), tree_(tree), field_(field), catalogue_(catalogue) {
  connect(field_, &QLineEdit::textChanged, this, [this] { Apply(); });
  field_->installEventFilter(this);
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expanded(item); });
}

TTreeSearch::~TTreeSearch() = default;

bool TTreeSearch::eventFilter(QObject* watched, QEvent* event) {
  // The index is made when the user comes to the field, not on the first
  // keystroke.
  if (watched == field_ && event->type() == QEvent::FocusIn && !filter_) Index();
  // Escape as a key of the field, not a shortcut: while a transfer runs,
  // the window's Escape (Отмена) comes first.
  if (watched == field_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !field_->text().isEmpty()) {
    field_->clear();
    return true;
  }
  return false;
}

void TTreeSearch::TreeRebuilt() {
  filter_.reset();
  items_.clear();
  parents_.clear();
  ends_.clear();
  hidden_.clear();
  opened_.clear();
  shown_.clear();
  folders_.clear();
  if (!field_->text().trimmed().isEmpty())
    Apply();
  else if (field_->hasFocus())
    Index();
}

void TTreeSearch::Index() {
  filter_ = std::make_unique<TCatalogueFilter>(catalogue_);
  // Preorder without recursion: a stack of (item, its parent's node).
  std::vector<std::pair<QTreeWidgetItem*, int>> stack;
  for (int i = tree_->topLevelItemCount() - 1; i >= 0; --i) stack.emplace_back(tree_->topLevelItem(i), -1);
  while (!stack.empty()) {
    const auto [item, parent] = stack.back();
    stack.pop_back();
    const int node = filter_->AddNode(parent, item->text(0), item->childCount() > 0);
    items_.push_back(item);
    parents_.push_back(parent);
    hidden_.push_back(item->isHidden());
    if (item->childCount() > 0) folders_.insert(item, size_t(node));
    for (int c = item->childCount() - 1; c >= 0; --c) stack.emplace_back(item->child(c), node);
  }
  const size_t n = items_.size();
  std::vector<size_t> sizes(n, 1);
  for (size_t i = n; i-- > 0;)
    if (parents_[i] >= 0) sizes[size_t(parents_[i])] += sizes[i];
  ends_.resize(n);
  for (size_t i = 0; i < n; ++i) ends_[i] = i + sizes[i];
  opened_.assign(n, false);
}

void TTreeSearch::FixChildren(size_t i, const std::vector<bool>& open) {
  for (size_t j = i + 1; j < ends_[i]; j = ends_[j]) {
    if (hidden_[j] != !shown_[j]) {
      hidden_[j] = !shown_[j];
      items_[j]->setHidden(hidden_[j]);
    }
    if (shown_[j] && open[j]) FixChildren(j, open);
  }
}

void TTreeSearch::Expanded(QTreeWidgetItem* item) {
  // Indexed but nothing asked yet (the field only had the focus): no query
  // has hidden anything below the folder.
  if (applying_ || !filter_ || shown_.empty()) return;
  const auto node = folders_.constFind(item);
  if (node == folders_.constEnd()) return;
  std::vector<bool> open(items_.size(), false);
  for (size_t j = *node + 1; j < ends_[*node]; ++j) open[j] = ends_[j] > j + 1 && items_[j]->isExpanded();
  FixChildren(*node, open);
}

void TTreeSearch::Apply() {
  if (!filter_) Index();
  const bool search = !field_->text().trimmed().isEmpty();
  shown_ = filter_->Apply(field_->text());
  const size_t n = items_.size();

  // Which folders are to be open: searching, those open now and those that
  // hold matches, within the budget; else those the user left open.
  std::vector<bool> open(n, false);
  int budget = kOpenBudget;
  for (size_t i = 0; i < n; ++i) {
    if (ends_[i] == i + 1) continue;  // a leaf
    const bool now = items_[i]->isExpanded();
    if (!search) {
      open[i] = now && !opened_[i];
      opened_[i] = false;
      continue;
    }
    const int games = items_[i]->childCount();
    open[i] = now || (shown_[i] && games <= budget);
    if (open[i] && !now) opened_[i] = true;
    if (open[i] && shown_[i]) budget -= std::min(games, budget);
  }

  applying_ = true;
  tree_->setUpdatesEnabled(false);
  // Items matter only at the top level and below shown, open folders.
  for (size_t i = 0; i < n; i = ends_[i]) {
    if (hidden_[i] != !shown_[i]) {
      hidden_[i] = !shown_[i];
      items_[i]->setHidden(hidden_[i]);
    }
    if (shown_[i] && open[i]) FixChildren(i, open);
  }
  // Closing from the top and opening from the bottom lays each row out once.
  for (size_t i = 0; i < n; ++i)
    if (!open[i] && ends_[i] > i + 1 && items_[i]->isExpanded()) items_[i]->setExpanded(false);
  for (size_t i = n; i-- > 0;)
    if (open[i] && !items_[i]->isExpanded()) items_[i]->setExpanded(true);
  tree_->setUpdatesEnabled(true);
  applying_ = false;
  // The selected node stays in sight (opening its folders if need be).
  if (QTreeWidgetItem* current = tree_->currentItem(); current && !current->isHidden())
    tree_->scrollToItem(current);
}
