// The roles of PlayListEntry: each role's fields lie in the record in the order its table gives,
// with the widths it gives, and the names of one slot share it.
#include <gtest/gtest.h>

#include <cstddef>

#include "store/PlayList.h"

namespace {

// One row of a role's table: where the compiler put the field and how wide it made it, next to the
// width the table asks for.
struct Field {
    const char* name;
    size_t offset;
    size_t size;
    size_t expectedSize;
};

// Takes the bare member name, because it is used as text for the message, for the offset and for
// the size. The sizeof needs no record, as its operand is not evaluated.
#define FIELD(f, width) Field{#f, offsetof(PlayListEntry, f), sizeof(PlayListEntry::f), width}

// Checks each width and that every field starts after the one before it. Gaps are allowed, since a
// role need not name every slot of the record, but two names of one slot in the same table would
// fail. The first field has nothing before it, so only its width is checked. Mismatches do not
// stop the loop, so one run shows them all.
void ExpectInOrder(const char* role, const Field* fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(fields[i].size, fields[i].expectedSize) << role << ": " << fields[i].name;
        if (i > 0) {
            EXPECT_GT(fields[i].offset, fields[i - 1].offset)
                << role << ": " << fields[i].name << " after " << fields[i - 1].name;
        }
    }
}

TEST(PlayListEntryRoles, ObjectFieldsFollowTheirTable)
{
    // Pointer fields are measured against sizeof(void*), so the table holds for 32-bit and 64-bit
    // builds alike; most other widths are fixed numbers. The rows must stay in record order,
    // because the check compares neighbours only.
    const Field object[] = {
        FIELD(pl_Sample, sizeof(void*)), FIELD(pl_Projekt, sizeof(void*)),
        FIELD(pl_SrcStart, 4), FIELD(pl_SrcEnd, 4), FIELD(pl_Start, 4), FIELD(pl_End, 4),
        FIELD(pl_EffEnd, 4), FIELD(pl_EffFadeOut, 4), FIELD(pl_EffFadeIn, 4),
        FIELD(pl_Bottom, 4), FIELD(pl_Top, 4), FIELD(pl_Hotspot, 4), FIELD(pl_Name, 32),
        FIELD(pl_ForeColor, 4), FIELD(pl_BackColor, 4), FIELD(pl_Flags, 4),
        FIELD(pl_Group, 2), FIELD(pl_SavedGroup, 2), FIELD(pl_FadeIn, 4), FIELD(pl_FadeOut, 4),
        FIELD(pl_Volume, 4), FIELD(pl_KeptWord, 4), FIELD(pl_LoopStart, 4), FIELD(pl_LoopEnd, 4),
        FIELD(pl_XfadeWord, 4), FIELD(pl_FadeInKind, 1), FIELD(pl_FadeOutKind, 1),
        FIELD(pl_DragStart, 4), FIELD(pl_DragEffEnd, 4), FIELD(pl_DragTrack, 4),
        FIELD(pl_OrigTrack, 4), FIELD(pl_Eq, 36), FIELD(pl_Dynamics, sizeof(DynamicsSection)),
        FIELD(pl_EqFilters, 180), FIELD(pl_Balance, 4), FIELD(pl_Width, 4), FIELD(pl_OrigPos, 8),
        FIELD(pl_EditMark, 4),
    };
    ExpectInOrder("object", object, std::size(object));
}

// These three roles use fewer fields than an object, so their tables skip slots, and the order
// check passes over the gaps.
TEST(PlayListEntryRoles, RangeMarkerAndCurvePointFieldsFollowTheirTables)
{
    const Field range[] = {FIELD(pl_Sample, sizeof(void*)), FIELD(pl_Projekt, sizeof(void*)),
                           FIELD(pl_Left, 4), FIELD(pl_Right, 4), FIELD(pl_Bottom, 4),
                           FIELD(pl_Top, 4), FIELD(pl_Name, 32)};
    ExpectInOrder("range", range, std::size(range));
    const Field marker[] = {FIELD(pl_Left, 4), FIELD(pl_Right, 4), FIELD(pl_Bottom, 4), FIELD(pl_Top, 4),
                            FIELD(pl_Name, 32), FIELD(pl_Flags, 4), FIELD(pl_ISRC, 16)};
    ExpectInOrder("marker", marker, std::size(marker));
    // The value of a curve point comes right after left and right in this table, in the slot where
    // an object keeps its start.
    const Field point[] = {FIELD(pl_Left, 4), FIELD(pl_Right, 4), FIELD(pl_Value, 4), FIELD(pl_Flags, 4),
                           FIELD(pl_Factor, 8)};
    ExpectInOrder("curve point", point, std::size(point));

    // One slot, several names.
    EXPECT_EQ(offsetof(PlayListEntry, pl_SrcStart), offsetof(PlayListEntry, pl_Left));
    // Writing through one name changes what the other reads. Code must therefore know the role of
    // a record before it touches these slots: pl_Right of a marker is pl_SrcEnd of an object.
    EXPECT_EQ(offsetof(PlayListEntry, pl_SrcEnd), offsetof(PlayListEntry, pl_Right));
    EXPECT_EQ(offsetof(PlayListEntry, pl_Start), offsetof(PlayListEntry, pl_Value));
    EXPECT_EQ(offsetof(PlayListEntry, pl_Flags), offsetof(PlayListEntry, pl_ObjFlags));
    EXPECT_EQ(offsetof(PlayListEntry, pl_BackColor), offsetof(PlayListEntry, pl_Colour));
    EXPECT_EQ(offsetof(PlayListEntry, pl_FadeInKind), offsetof(PlayListEntry, pl_FadeInCurve));
}

} // namespace
