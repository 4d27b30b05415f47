#pragma once
// The contact tree as a Qt item model, so a QTreeView shows it; follows every change of the tree.
#include <QAbstractItemModel>

#include "contacts/contact_tree.h"

class ContactTreeModel : public QAbstractItemModel, private ContactTree::Observer {
    Q_OBJECT
public:
    explicit ContactTreeModel(ContactTree& tree, QObject* parent = nullptr);
    ~ContactTreeModel() override;

    QModelIndex IndexOf(ContactTree::Item item) const;
    static ContactTree::Item ItemAt(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The tree's selection changed (by the store or by a view).
    void treeSelectionChanged(ContactTree::Item item);

private:
    void BeginReset() override;
    void EndReset() override;
    void BeginInsert(ContactTree::Item parent, int row) override;
    void EndInsert() override;
    void BeginRemove(ContactTree::Item parent, int row) override;
    void EndRemove() override;
    void BeginSort(ContactTree::Item parent) override;
    void EndSort(ContactTree::Item parent) override;
    void TextChanged(ContactTree::Item item) override;
    void SelectionChanged(ContactTree::Item item) override;

    ContactTree& tree_;
    QModelIndexList sortingIndexes_;
    std::vector<ContactTree::Item> sortingItems_;
};
