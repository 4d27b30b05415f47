#pragma once
// The phone book's tree of contacts: root items (contacts, or company groups with contacts below),
// each item with its text and the contact entry it owns. A view follows it through an Observer.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_entry.h"

class ContactTree {
public:
    struct Node {
        std::string text;
        std::unique_ptr<ContactEntry> entry;  // none for a group item
        Node* parent = nullptr;               // the invisible root for root items
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };
    using Item = Node*;

    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void BeginReset() = 0;
        virtual void EndReset() = 0;
        virtual void BeginInsert(Item parent, int row) = 0;
        virtual void EndInsert() = 0;
        virtual void BeginRemove(Item parent, int row) = 0;
        virtual void EndRemove() = 0;
        virtual void BeginSort(Item parent) = 0;
        virtual void EndSort(Item parent) = 0;
        virtual void TextChanged(Item item) = 0;
        virtual void SelectionChanged(Item item) = 0;
    };

    // Many changes reported to the observer as one reset; sorting waits until the end (the order
    // comes out the same as sorting after every insert, since the sort is stable).
    class Batch {
    public:
        explicit Batch(ContactTree& tree);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    private:
        ContactTree& tree_;
    };

    ContactTree();
    void SetObserver(Observer* observer) { observer_ = observer; }

    Item root() const { return root_.get(); }
    const std::vector<std::unique_ptr<Node>>& RootItems() const { return root_->children; }
    bool empty() const { return root_->children.empty(); }
    Item FirstRoot() const { return empty() ? nullptr : root_->children.front().get(); }

    // Appends a child (to the root when `parent` is null).
    Item Insert(Item parent, std::string text, std::unique_ptr<ContactEntry> entry);
    // Alphabetical by text, letter case ignored, not recursive.
    void SortChildren(Item parent);
    void SetText(Item item, std::string text);
    std::unique_ptr<ContactEntry> TakeEntry(Item item);
    void Delete(Item item);  // with its children
    void Clear();

    Item Selected() const { return selected_; }
    void Select(Item item);

    Item Parent(Item item) const;  // null for root items
    Item PrevSibling(Item item) const;
    Item NextSibling(Item item) const;

    // Byte-wise comparison of the texts with ASCII letters in upper case.
    static int CompareNoCase(std::string_view a, std::string_view b);
    static std::string Upper(std::string_view text);

private:
    static void Renumber(Node* parent, size_t from = 0);
    void SortNow(Node* parent);
    bool Contains(Item ancestor, Item item) const;

    std::unique_ptr<Node> root_;
    Item selected_ = nullptr;
    Observer* observer_ = nullptr;
    int batchDepth_ = 0;
    bool selectionPending_ = false;
    std::vector<Node*> pendingSorts_;
};
