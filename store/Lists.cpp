/*
 * Insertion goes through one splice, LinkAfter, and RemoveNode undoes it. The two sentinels in the
 * header stand in for missing neighbours, so neither needs a null check.
 */
#include "store/Lists.h"

ListHeader* NewList(ListHeader* header)
{
    header->lh_HeadNode.ln_Succ = &header->lh_TailNode;
    header->lh_HeadNode.ln_Pred = nullptr;
    header->lh_TailNode.ln_Succ = nullptr;
    header->lh_TailNode.ln_Pred = &header->lh_HeadNode;
    return header;
}

// Links node between pred and pred's successor; the sentinels make every case the same.
static void LinkAfter(Node* pred, Node* node)
{
    Node* succ = pred->ln_Succ;
    node->ln_Succ = succ;
    node->ln_Pred = pred;
    succ->ln_Pred = node;
    pred->ln_Succ = node;
}

Node* AddHead(ListHeader* header, Node* node)
{
    LinkAfter(&header->lh_HeadNode, node);
    return node;
}

Node* AddTail(ListHeader* header, Node* node)
{
    // Read before linking, because LinkAfter overwrites this field. In an empty list it is the
    // header node.
    Node* last = header->lh_TailNode.ln_Pred;
    LinkAfter(last, node);
    return last;
}

Node* InsertNode(ListHeader* header, Node* node, Node* after)
{
    if (!after)
        return AddHead(header, node);
    LinkAfter(after, node);
    return after;
}

Node* RemoveNode(Node* node)
{
    // The node keeps its old links, so it must be linked again before it is removed again.
    Node* succ = node->ln_Succ;
    Node* pred = node->ln_Pred;
    pred->ln_Succ = succ;
    succ->ln_Pred = pred;
    return succ;
}

Node* RemHead(ListHeader* header)
{
    // Without this test RemoveNode would get the Tail slot and write through its null successor.
    if (IsListEmpty(header))
        return nullptr;
    Node* node = header->lh_HeadNode.ln_Succ;
    RemoveNode(node);
    return node;
}

Node* RemTail(ListHeader* header)
{
    if (IsListEmpty(header))
        return nullptr;
    Node* node = header->lh_TailNode.ln_Pred;
    RemoveNode(node);
    return node;
}
