/*
 * Adapts the contact tree to Qt's item model interface. Queries from a view go straight to the
 * tree: an index carries the tree item's pointer, so ItemAt and IndexOf convert between the two
 * and no copy of the contacts is kept. In the other direction the tree calls the observer methods
 * in Begin/End pairs, which become the matching Qt notifications, so the tree has to change
 * between the two calls.
 */
#include "contacts/contact_tree_model.h"

ContactTreeModel::ContactTreeModel(ContactTree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {
    tree_.SetObserver(this);
}

ContactTreeModel::~ContactTreeModel() { tree_.SetObserver(nullptr); }

ContactTree::Item ContactTreeModel::ItemAt(const QModelIndex& index) {
    return index.isValid() ? static_cast<ContactTree::Item>(index.internalPointer()) : nullptr;
}

QModelIndex ContactTreeModel::IndexOf(ContactTree::Item item) const {
    // A null item gives the invalid index, which Qt reads as the invisible root above the first
    // level.
    return item ? createIndex(item->row, 0, item) : QModelIndex();
}

QModelIndex ContactTreeModel::index(int row, int column, const QModelIndex& parent) const {
    ContactTree::Item p = parent.isValid() ? ItemAt(parent) : tree_.root();
    if (column != 0 || row < 0 || size_t(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex ContactTreeModel::parent(const QModelIndex& child) const {
    ContactTree::Item item = ItemAt(child);
    return item ? IndexOf(tree_.Parent(item)) : QModelIndex();
}

int ContactTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    ContactTree::Item p = parent.isValid() ? ItemAt(parent) : tree_.root();
    return int(p->children.size());
}

int ContactTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ContactTreeModel::data(const QModelIndex& index, int role) const {
    ContactTree::Item item = ItemAt(index);
    if (!item) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(item->text);
    return {};
}

Qt::ItemFlags ContactTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ContactTreeModel::BeginReset() { beginResetModel(); }
void ContactTreeModel::EndReset() { endResetModel(); }
void ContactTreeModel::BeginInsert(ContactTree::Item parent, int row) { beginInsertRows(IndexOf(parent), row, row); }
void ContactTreeModel::EndInsert() { endInsertRows(); }
void ContactTreeModel::BeginRemove(ContactTree::Item parent, int row) { beginRemoveRows(IndexOf(parent), row, row); }
void ContactTreeModel::EndRemove() { endRemoveRows(); }

void ContactTreeModel::BeginSort(ContactTree::Item parent) {
    emit layoutAboutToBeChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
    // Views hold persistent indexes, for example for the selection. Their rows go stale when the
    // children are reordered, so the item behind each index is noted here, at the same position in
    // both lists.
    sortingIndexes_ = persistentIndexList();
    sortingItems_.clear();
    for (const QModelIndex& index : sortingIndexes_) sortingItems_.push_back(ItemAt(index));
}

void ContactTreeModel::EndSort(ContactTree::Item parent) {
    QModelIndexList moved;
    // item->row has to hold the new position by now: an item sorted from row 3 to row 0 gets an
    // index for row 0, and a selection on it moves along.
    for (ContactTree::Item item : sortingItems_) moved.push_back(IndexOf(item));
    changePersistentIndexList(sortingIndexes_, moved);
    sortingIndexes_.clear();
    sortingItems_.clear();
    emit layoutChanged({IndexOf(parent)}, QAbstractItemModel::VerticalSortHint);
}

void ContactTreeModel::TextChanged(ContactTree::Item item) {
    QModelIndex index = IndexOf(item);
    emit dataChanged(index, index, {Qt::DisplayRole});
}

void ContactTreeModel::SelectionChanged(ContactTree::Item item) { emit treeSelectionChanged(item); }
