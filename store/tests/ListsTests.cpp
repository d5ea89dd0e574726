/*
 * Checks the intrusive doubly linked list of store/Lists.h, where the links sit inside the records
 * and the header itself closes both ends. The fixture gives each test a fresh list and five
 * records with the values 0 to 4. Tests change the list, compare the returned pointer, then read
 * the order back through Walk, which checks the back links as well. ExpectEmpty pins down the
 * exact pointers of an empty header, so a removal that leaves a stale end link is noticed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "store/Lists.h"

namespace {

struct Item {
    // Lists link this member, and FromNode<Item> gets from it back to the record. A bare Node
    // outside an Item must not reach Walk, which reads it_Value behind it.
    Node it_Node;
    int it_Value;
};

// The values from head to tail, checking every back link on the way.
std::vector<int> Walk(ListHeader& list)
{
    std::vector<int> values;
    // The first node's ln_Pred points at the header, not at null. With an empty list the loop is
    // skipped and the header must then also be ListTailPred.
    Node* prev = ListAsNode(&list);
    // Stops at the tail slot, the one node whose ln_Succ is null, so the slot is never read as an
    // Item.
    for (Node* n = ListHead(&list); n->ln_Succ; n = n->ln_Succ) {
        EXPECT_EQ(n->ln_Pred, prev) << "broken back link";
        values.push_back(FromNode<Item>(n)->it_Value);
        prev = n;
    }
    EXPECT_EQ(ListTailPred(&list), prev) << "TailPred is not the last node";
    return values;
}

void ExpectEmpty(ListHeader& list)
{
    EXPECT_EQ(ListHead(&list), ListTailSlot(&list));
    EXPECT_EQ(ListTailPred(&list), ListAsNode(&list));
    EXPECT_EQ(list.lh_HeadNode.ln_Pred, nullptr);
    EXPECT_EQ(list.lh_TailNode.ln_Succ, nullptr);
    EXPECT_TRUE(IsListEmpty(&list));
    // FirstNode turns the tail slot into null, while ListHead above hands out the slot itself.
    EXPECT_EQ(FirstNode(&list), nullptr);
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EXPECT_EQ(NewList(&list), &list);
        for (int i = 0; i < 5; ++i)
            items[i].it_Value = i;
    }
    // Builds the list 0..n-1 by AddTail.
    void Fill(int n)
    {
        // Appends without resetting the list, so a second call needs a NewList first. n may be at
        // most 5, the size of items.
        for (int i = 0; i < n; ++i)
            AddTail(&list, &items[i].it_Node);
    }
    Node* N(int i) { return &items[i].it_Node; }

    ListHeader list;
    Item items[5];
};

TEST_F(ListTest, NewListIsEmpty)
{
    // Even over a header full of garbage.
    std::memset(&list, 0xCD, sizeof list);
    NewList(&list);
    ExpectEmpty(list);
    EXPECT_TRUE(Walk(list).empty());
}

TEST_F(ListTest, AddHeadPrependsAndReturnsTheNode)
{
    EXPECT_EQ(AddHead(&list, N(0)), N(0));
    EXPECT_EQ(AddHead(&list, N(1)), N(1));
    EXPECT_EQ(AddHead(&list, N(2)), N(2));
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(N(2)->ln_Pred, ListAsNode(&list));
    EXPECT_EQ(N(0)->ln_Succ, ListTailSlot(&list));
}

TEST_F(ListTest, AddTailAppendsAndReturnsTheFormerLastNode)
{
    EXPECT_EQ(AddTail(&list, N(0)), ListAsNode(&list)); // empty list: the header itself
    EXPECT_EQ(AddTail(&list, N(1)), N(0));
    EXPECT_EQ(AddTail(&list, N(2)), N(1));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2}));
}

TEST_F(ListTest, InsertNodeCases)
{
    struct Case {
        const char* name;
        int filled;     // nodes 0..filled-1 in the list first
        int after;      // -1: null, -2: the header, else that node
        std::vector<int> expect;
    };
    const Case cases[] = {
        {"null after, empty", 0, -1, {4}},
        {"header after, empty", 0, -2, {4}},
        {"null after puts first", 3, -1, {4, 0, 1, 2}},
        {"header after puts first", 3, -2, {4, 0, 1, 2}},
        {"after the first", 3, 0, {0, 4, 1, 2}},
        {"after the last appends", 3, 2, {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        // Starts over without unlinking the nodes of the case before; their old links are
        // overwritten when they are added again.
        NewList(&list);
        Fill(c.filled);
        Node* after = c.after == -1 ? nullptr : c.after == -2 ? ListAsNode(&list) : N(c.after);
        Node* result = InsertNode(&list, N(4), after);
        // The result is the node now in front of the new one, the header included; only a null
        // after gives the new node itself.
        EXPECT_EQ(result, after ? after : N(4)) << c.name;
        EXPECT_EQ(Walk(list), c.expect) << c.name;
    }
}

TEST_F(ListTest, RemoveNodeReturnsTheFormerSuccessor)
{
    Fill(3);
    // RemoveNode gets no list: the node's own links are enough to close the gap.
    EXPECT_EQ(RemoveNode(N(1)), N(2));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 2}));
    EXPECT_EQ(RemoveNode(N(2)), ListTailSlot(&list)); // the last node's successor
    EXPECT_EQ(Walk(list), (std::vector<int>{0}));
}

TEST_F(ListTest, RemovingTheOnlyNodeLeavesAnEmptyList)
{
    Fill(1);
    EXPECT_EQ(RemoveNode(N(0)), ListTailSlot(&list));
    ExpectEmpty(list);
    // The emptied list works as a fresh one.
    AddTail(&list, N(3));
    EXPECT_EQ(Walk(list), (std::vector<int>{3}));
}

TEST_F(ListTest, RemHeadAndRemTailOnEmptyListGiveNull)
{
    EXPECT_EQ(RemHead(&list), nullptr);
    ExpectEmpty(list);
    EXPECT_EQ(RemTail(&list), nullptr);
    ExpectEmpty(list);
}

TEST_F(ListTest, RemHeadAndRemTailTakeTheEnds)
{
    Fill(4);
    EXPECT_EQ(RemHead(&list), N(0));
    EXPECT_EQ(RemTail(&list), N(3));
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(RemTail(&list), N(2));
    EXPECT_EQ(RemHead(&list), N(1));
    ExpectEmpty(list);
    EXPECT_EQ(RemHead(&list), nullptr);
}

TEST_F(ListTest, NodeMovesBetweenLists)
{
    ListHeader other;
    NewList(&other);
    Fill(3);
    // A node has one pair of links, so it must leave the first list before it enters the other.
    RemoveNode(N(1));
    AddHead(&other, N(1));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 2}));
    EXPECT_EQ(Walk(other), (std::vector<int>{1}));
}

TEST_F(ListTest, TypedWalkHelpers)
{
    EXPECT_EQ(ListFirst<Item>(&list), nullptr);
    for (Item* it : ListItems<Item>(list))
        ADD_FAILURE() << "empty list yielded " << it->it_Value;

    Fill(3);
    EXPECT_EQ(ListFirst<Item>(&list), &items[0]);
    EXPECT_EQ(ListNext(&items[0]), &items[1]);
    // The typed and untyped steppers give null at either end, where the raw links would lead to
    // the tail slot or the header.
    EXPECT_EQ(ListNext(&items[2]), nullptr);
    EXPECT_EQ(NextNode(N(2)), nullptr);
    EXPECT_EQ(PrevNode(N(0)), nullptr);
    EXPECT_EQ(PrevNode(N(2)), N(1));

    // The range walk survives unlinking the record it stands on.
    std::vector<int> seen;
    for (Item* it : ListItems<Item>(list)) {
        seen.push_back(it->it_Value);
        if (it->it_Value == 1)
            RemoveNode(&it->it_Node);
    }
    // Unlinking 1 in mid-walk must neither end the walk nor skip 2.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 2}));
}

} // namespace
