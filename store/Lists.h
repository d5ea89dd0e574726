// Intrusive doubly-linked lists: the store keeps every record (projects, tracks, objects,
// ranges, markers, curve points, undo entries, event queues, pages) in them.
//
// A record that lives in a list begins with a Node (its successor, then its predecessor), so a
// record is a node of one list at a time and no list allocates. A list header holds the first
// node (Head) and the last node (TailPred) and works as two sentinel nodes: the header itself
// is the predecessor of the first node, and its Tail slot (lh_TailNode) is the successor of the
// last node. An empty list has Head pointing at the Tail slot and TailPred at the header.
// Walking from the head stops at the node whose successor is null — the Tail slot:
//
//     for (Node* n = ListHead(&list); n->ln_Succ; n = n->ln_Succ) ...
//
// or, for records whose first member is their Node, range-for over ListItems<Record>(list).
//
// The lists keep no count; every owner keeps a 32-bit count beside the header and updates it
// itself. No operation checks that a node really is in the list it is given.
//
// Memory layout note: the header is built from two real Node objects (the header node and the
// Tail slot), one pointer wider than a header whose middle word serves both sentinels. The
// behaviour is the same; this way no node pointer ever aliases a field of another type.
#pragma once

#include <cstddef>
#include <type_traits>

struct Node {
    Node* ln_Succ;
    Node* ln_Pred;
};

struct ListHeader {
    Node lh_HeadNode; // ln_Succ: the list's Head; ln_Pred: always null
    Node lh_TailNode; // the Tail slot: ln_Succ always null; ln_Pred: the list's TailPred
};

// The header seen as the predecessor of its first node.
inline Node* ListAsNode(ListHeader* header) { return &header->lh_HeadNode; }
// The Tail slot: the successor of the last node; the Head of an empty list.
inline Node* ListTailSlot(ListHeader* header) { return &header->lh_TailNode; }
// First node (the Tail slot when empty).
inline Node* ListHead(const ListHeader* header) { return header->lh_HeadNode.ln_Succ; }
// Last node (the header node when empty).
inline Node* ListTailPred(const ListHeader* header) { return header->lh_TailNode.ln_Pred; }
inline bool IsListEmpty(const ListHeader* header)
{
    return header->lh_HeadNode.ln_Succ == &header->lh_TailNode;
}
// The first node, or null for an empty list.
inline Node* FirstNode(const ListHeader* header)
{
    return IsListEmpty(header) ? nullptr : header->lh_HeadNode.ln_Succ;
}
// The node after n, or null when n is the last node (n must be a node, not a sentinel).
inline Node* NextNode(const Node* n) { return n->ln_Succ->ln_Succ ? n->ln_Succ : nullptr; }
// The node before n, or null when n is the first node.
inline Node* PrevNode(const Node* n) { return n->ln_Pred->ln_Pred ? n->ln_Pred : nullptr; }

// Makes the header an empty list; returns the header.
ListHeader* NewList(ListHeader* header);
// Inserts the node before the first node; returns the node.
Node* AddHead(ListHeader* header, Node* node);
// Appends the node after the last node; returns the former last node (the header node for an
// empty list).
Node* AddTail(ListHeader* header, Node* node);
// With after null: as AddHead, returns the node. Otherwise inserts the node directly after
// `after` (the header node meaning "first") and returns `after`.
Node* InsertNode(ListHeader* header, Node* node, Node* after);
// Unlinks the node from whatever list holds it; returns its former successor.
Node* RemoveNode(Node* node);
// Unlinks the first node and returns it, or null when the list is empty.
Node* RemHead(ListHeader* header);
// Unlinks the last node and returns it, or null when the list is empty.
Node* RemTail(ListHeader* header);

// Typed access for records whose first member is their Node.
template <class T>
inline Node* ToNode(T* record)
{
    static_assert(std::is_standard_layout_v<T>, "a list record must be standard-layout");
    return reinterpret_cast<Node*>(record);
}
template <class T>
inline T* FromNode(Node* node)
{
    static_assert(std::is_standard_layout_v<T>, "a list record must be standard-layout");
    return reinterpret_cast<T*>(node);
}
// The first record of the list, or null.
template <class T>
inline T* ListFirst(const ListHeader* header)
{
    Node* n = FirstNode(header);
    return n ? FromNode<T>(n) : nullptr;
}
// The record after r in its list, or null.
template <class T>
inline T* ListNext(T* record)
{
    Node* n = NextNode(ToNode(record));
    return n ? FromNode<T>(n) : nullptr;
}

// Range-for over the records of a list. The successor is taken before the body runs, so the
// body may unlink (and free) the current record, but no other.
template <class T>
class ListRange {
public:
    class Iterator {
    public:
        explicit Iterator(Node* n) : m_node(n), m_next(n ? n->ln_Succ : nullptr) {}
        T* operator*() const { return FromNode<T>(m_node); }
        Iterator& operator++()
        {
            m_node = m_next;
            m_next = m_node ? m_node->ln_Succ : nullptr;
            return *this;
        }
        // The end is the Tail slot, whose successor is null.
        bool operator!=(const Iterator&) const { return m_next != nullptr; }

    private:
        Node* m_node;
        Node* m_next;
    };
    explicit ListRange(const ListHeader& header) : m_first(header.lh_HeadNode.ln_Succ) {}
    Iterator begin() const { return Iterator(m_first); }
    Iterator end() const { return Iterator(nullptr); }

private:
    Node* m_first;
};
template <class T>
inline ListRange<T> ListItems(const ListHeader& header) { return ListRange<T>(header); }
