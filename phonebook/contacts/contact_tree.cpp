/*
 * Keeps nodes under an invisible root and tells the observer before and after changes to rows.
 * Nodes live on the heap, so an Item stays valid through inserts and sorts until it or an ancestor
 * is deleted. row mirrors a node's place among its siblings; sibling lookup and Delete depend on
 * it, so code that shifts children has to renumber them. While a Batch is open, requested sorts
 * and the selection report are held back until the outermost one ends.
 */
#include "contacts/contact_tree.h"

#include <algorithm>

namespace {
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
}  // namespace

ContactTree::Batch::Batch(ContactTree& tree) : tree_(tree) {
    if (tree_.batchDepth_++ == 0 && tree_.observer_) tree_.observer_->BeginReset();
}

ContactTree::Batch::~Batch() {
    if (--tree_.batchDepth_ != 0) return;
    std::vector<Node*> pending;
    // Swapped out so the list is empty for later batches; duplicates are dropped so that a parent
    // queued by many inserts is sorted once.
    pending.swap(tree_.pendingSorts_);
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    for (Node* parent : pending) tree_.SortNow(parent);
    if (!tree_.observer_) return;
    tree_.observer_->EndReset();
    // Reported after the reset, once, with the final selection, however often it changed inside
    // the batch.
    if (tree_.selectionPending_) tree_.observer_->SelectionChanged(tree_.selected_);
    tree_.selectionPending_ = false;
}

ContactTree::ContactTree() : root_(std::make_unique<Node>()) {}

int ContactTree::CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes of 0x80 and above sort after ASCII even on platforms where char is
        // signed.
        unsigned char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string ContactTree::Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = UpperAscii(c);
    return upper;
}

void ContactTree::Renumber(Node* parent, size_t from) {
    for (size_t i = from; i < parent->children.size(); ++i) parent->children[i]->row = int(i);
}

ContactTree::Item ContactTree::Insert(Item parent, std::string text, std::unique_ptr<ContactEntry> entry) {
    Node* p = parent ? parent : root_.get();
    auto node = std::make_unique<Node>();
    node->text = std::move(text);
    node->entry = std::move(entry);
    node->parent = p;
    node->row = int(p->children.size());
    Node* raw = node.get();
    bool report = observer_ && batchDepth_ == 0;
    if (report) observer_->BeginInsert(parent, raw->row);
    p->children.push_back(std::move(node));
    if (report) observer_->EndInsert();
    return raw;
}

void ContactTree::SortChildren(Item parent) {
    Node* p = parent ? parent : root_.get();
    if (batchDepth_ > 0) pendingSorts_.push_back(p);
    else SortNow(p);
}

void ContactTree::SortNow(Node* p) {
    auto less = [](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
        return CompareNoCase(a->text, b->text) < 0;
    };
    // Leaving early spares the observer a report when nothing moves.
    if (std::is_sorted(p->children.begin(), p->children.end(), less)) return;
    Item reported = p == root_.get() ? nullptr : p;
    bool report = observer_ && batchDepth_ == 0;
    if (report) observer_->BeginSort(reported);
    std::stable_sort(p->children.begin(), p->children.end(), less);
    Renumber(p);
    if (report) observer_->EndSort(reported);
}

void ContactTree::SetText(Item item, std::string text) {
    item->text = std::move(text);
    if (observer_ && batchDepth_ == 0) observer_->TextChanged(item);
}

std::unique_ptr<ContactEntry> ContactTree::TakeEntry(Item item) { return std::move(item->entry); }

bool ContactTree::Contains(Item ancestor, Item item) const {
    for (; item; item = item->parent)
        if (item == ancestor) return true;
    return false;
}

void ContactTree::Delete(Item item) {
    Node* p = item->parent;
    if (Contains(item, selected_)) Select(nullptr);
    // Queued sorts of the doomed nodes must go, or the end of the batch would follow freed
    // pointers.
    std::erase_if(pendingSorts_, [&](Node* n) { return Contains(item, n); });
    int row = item->row;
    bool report = observer_ && batchDepth_ == 0;
    Item reportedParent = p == root_.get() ? nullptr : p;
    if (report) observer_->BeginRemove(reportedParent, row);
    p->children.erase(p->children.begin() + row);
    // Removing row 2 of 5 turns old rows 3 and 4 into 2 and 3; rows 0 and 1 keep their numbers.
    Renumber(p, size_t(row));
    if (report) observer_->EndRemove();
}

void ContactTree::Clear() {
    if (selected_) Select(nullptr);
    pendingSorts_.clear();
    // Opened after the selection and the queued sorts are cleared, as both can point to nodes
    // destroyed below.
    Batch batch(*this);
    root_->children.clear();
}

void ContactTree::Select(Item item) {
    if (item == selected_) return;
    selected_ = item;
    if (batchDepth_ > 0) selectionPending_ = true;
    else if (observer_) observer_->SelectionChanged(item);
}

ContactTree::Item ContactTree::Parent(Item item) const {
    return item->parent == root_.get() ? nullptr : item->parent;
}

ContactTree::Item ContactTree::PrevSibling(Item item) const {
    return item->row > 0 ? item->parent->children[size_t(item->row) - 1].get() : nullptr;
}

ContactTree::Item ContactTree::NextSibling(Item item) const {
    size_t next = size_t(item->row) + 1;
    return next < item->parent->children.size() ? item->parent->children[next].get() : nullptr;
}
