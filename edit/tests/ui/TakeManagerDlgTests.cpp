// The take manager and the object manager driven with real mouse clicks and keys: rows chosen
// by a click into the list, a filter ticked with the space bar, a column sorted by a click on its
// header, Enter and Escape closing, a search typed letter by letter.
#include "edit/ui/ObjektManagerDlg.h"
#include "edit/ui/TakeManagerDlg.h"

#include "edit/testing/VipFixture.h"
#include "engine/play/PlayParticipants.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Lookup.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

class TakeManagerDlgTest : public VipFixture {
protected:
    void SetUp() override
    {
        VipFixture::SetUp();
        RegisterString(IdsNoSelectedRegion, "No Selected Region!");
        RegisterString(IdsRegionDoesNotMatch, "Selected Region does not match");
        flagsBefore = Settings.Flags;
        replaceFlagsBefore = Settings.ObjectReplaceFlags;
    }
    void TearDown() override
    {
        Settings.Flags = flagsBefore;
        Settings.ObjectReplaceFlags = replaceFlagsBefore;
        VipFixture::TearDown();
    }
    PlayListEntry* Take(ProjektInfo* project, const char* name, int32_t left, int32_t length, int64_t at)
    {
        const RangeEntryDesc d{left, left + length, 0, 0, name};
        PlayListEntry* r = NewRangeEntry(project, &d);
        r->pl_OrigPos = at;
        r->pl_OrigTrack = 0;
        return r;
    }
    static std::vector<std::string> Shown(QTreeWidget* list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names.push_back(list->topLevelItem(i)->text(0).toStdString());
        return names;
    }
    // A left click into the row, where a user would click.
    static void ClickRow(QTreeWidget* list, int row)
    {
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    static void ClickButton(CDialog* dlg, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id));
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    }

    int32_t flagsBefore = 0;
    int32_t replaceFlagsBefore = 0;
};

TEST_F(TakeManagerDlgTest, ClickedTakeReplacesAndEnterKeepsIt)
{
    ProjektInfo* second = MakeWave("Second", 100000);
    Take(wave, "zweite", 0, 50000, 0);
    Take(second, "erste", 20000, 30000, 5000);
    PlayListEntry* o = Object(Track(0), 10000, 15000, 1000, OBJ_SELECTED);
    Settings.ObjectReplaceFlags = TAKE_SORT_NAME;
    Settings.Flags |= 0x4 | 0x8;
    std::vector<std::string> rows;
    int32_t flagsWhileOpen = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTakeManagerDlg*>(w);
        if (!dlg)
            return false;
        flagsWhileOpen = Settings.Flags;
        rows = Shown(dlg->List());
        ClickRow(dlg->List(), 0);
        ClickButton(dlg, IDC_TAKE_REPLACE);
        QTest::keyClick(dlg, Qt::Key_Return);
        return true;
    }});
    EXPECT_EQ(OpenTakeManager(vip), IDOK);
    EXPECT_EQ(rows, (std::vector<std::string>{"erste", "zweite"})) << "sorted by name";
    EXPECT_EQ(flagsWhileOpen & (0x4 | 0x8), 0);
    EXPECT_EQ(Settings.Flags & (0x4 | 0x8), 0x4 | 0x8) << "given back at the close";
    EXPECT_EQ(o->pl_Projekt, second);
    EXPECT_EQ(o->pl_SrcStart, 20000 + 10000 - 5000);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(TakeManagerDlgTest, EscapePutsTheObjectBackAndKeepsTheFlags)
{
    ProjektInfo* second = MakeWave("Second", 100000);
    Take(second, "erste", 20000, 30000, 5000);
    PlayListEntry* o = Object(Track(0), 10000, 15000, 1000, OBJ_SELECTED);
    Settings.ObjectReplaceFlags = TAKE_SORT_NAME;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTakeManagerDlg*>(w);
        if (!dlg)
            return false;
        ClickRow(dlg->List(), 0);
        ClickButton(dlg, IDC_TAKE_REPLACE);
        EXPECT_EQ(o->pl_Projekt, second) << "replaced at once";
        // Sorting by position is what the dialog would keep on OK, not on Escape.
        QHeaderView* header = dlg->List()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        EXPECT_EQ(dlg->Flags() & TAKE_SORT_MASK, TAKE_SORT_POSITION);
        QTest::keyClick(dlg, Qt::Key_Escape);
        return true;
    }});
    EXPECT_EQ(OpenTakeManager(vip), IDCANCEL);
    EXPECT_EQ(o->pl_Projekt, wave);
    EXPECT_EQ(o->pl_SrcStart, 1000);
    EXPECT_EQ(Settings.ObjectReplaceFlags, TAKE_SORT_NAME);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(TakeManagerDlgTest, SpaceOnAFilterNarrowsTheListAndReplaceWithoutAChoiceRefuses)
{
    Take(wave, "innen", 0, 441000, 441000);  // recorded from 10 s to 20 s
    Take(wave, "davor", 0, 44100, 0);
    PlayListEntry* o = Object(Track(0), 12 * 44100, 18 * 44100, 1000, OBJ_SELECTED);
    Settings.ObjectReplaceFlags = 0;
    std::vector<std::string> before, after;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CTakeManagerDlg*>(w);
        if (!dlg)
            return false;
        before = Shown(dlg->List());
        QWidget* sameTime = dlg->GetDlgItem(IDC_TAKE_SAME_TIME);
        sameTime->setFocus();
        QTest::keyClick(sameTime, Qt::Key_Space);
        after = Shown(dlg->List());
        ClickButton(dlg, IDC_TAKE_REPLACE);
        ClickButton(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(OpenTakeManager(vip), IDOK);
    EXPECT_EQ(before, (std::vector<std::string>{"innen", "davor"}));
    EXPECT_EQ(after, std::vector<std::string>{"innen"});
    EXPECT_TRUE(ui.Shown("No Selected Region!"));
    EXPECT_EQ(o->pl_Projekt, wave);
    EXPECT_EQ(Settings.ObjectReplaceFlags, TAKE_SAME_TIME);
}

TEST_F(TakeManagerDlgTest, WithoutASelectedObjectItDoesNotOpen)
{
    Object(Track(0), 0, 1000);
    EXPECT_EQ(OpenTakeManager(vip), 0);
}

// The object manager's search typed key by key: lower case finds any case, the field takes 29
// characters, and Enter in it closes with the selection the search made.
TEST_F(TakeManagerDlgTest, ObjectManagerSearchTypedKeyByKey)
{
    PlayListEntry* a = Object(Track(0), 100, 200, 0, OBJ_SELECTED);
    PlayListEntry* b = Object(Track(1), 300, 400, 0);
    std::snprintf(a->pl_Name, sizeof a->pl_Name, "Bass");
    std::snprintf(b->pl_Name, sizeof b->pl_Name, "Chor LAUT");
    QString longText;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CObjektManagerDlg*>(w);
        if (!dlg)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_OM_TEXT));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
        longText = edit->text();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("laut"));
        ClickButton(dlg, IDC_OM_SEARCH);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    }});
    OpenObjektManager(vip, nullptr);
    EXPECT_EQ(longText.size(), kObjectSearchChars);
    EXPECT_FALSE(a->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_TRUE(b->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_EQ(OpenObjektManagerDlg(), nullptr);
}

// Playback stepping through the objects: each end of an object's play gives the caret line's
// selection to the next line, and the last line keeps none.
TEST_F(TakeManagerDlgTest, ObjectManagerStepsItsSelectionLineByLine)
{
    PlayListEntry* o[3] = {Object(Track(0), 100, 200, 0, OBJ_SELECTED), Object(Track(1), 300, 400, 0),
                           Object(Track(2), 500, 600, 0)};
    std::vector<std::vector<bool>> seen;
    auto selection = [&] {
        std::vector<bool> s;
        for (PlayListEntry* e : o)
            s.push_back((e->pl_ObjFlags & OBJ_SELECTED) != 0);
        return s;
    };
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CObjektManagerDlg*>(w);
        if (!dlg)
            return false;
        for (int i = 0; i < 3; ++i) {
            ObjectStepPlayParticipant().ObjectPlayEnded(vip);
            seen.push_back(selection());
        }
        ClickButton(dlg, IDOK);
        return true;
    }});
    OpenObjektManager(vip, nullptr);
    EXPECT_EQ(seen, (std::vector<std::vector<bool>>{{false, true, false}, {false, false, true}, {false, false, false}}));
    // With the manager closed the end of a play changes no selection.
    o[0]->pl_ObjFlags |= OBJ_SELECTED;
    ObjectStepPlayParticipant().ObjectPlayEnded(vip);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, false}));
    // The master unit's end: the next object after the position it reached becomes the range.
    ObjectStepPlayParticipant().MasterObjectPlayEnded(vip, 250);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 300);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 400);
    // A play from a cursor asks from the position before it: an object starting at the cursor
    // is the one played; none after the last object leaves the range as it was.
    ObjectStepPlayParticipant().SelectNextObject(vip, 500 - 1);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 500);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 600);
    ObjectStepPlayParticipant().SelectNextObject(vip, 500);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 500);
}

} // namespace
