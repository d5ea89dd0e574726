// The range and marker managers: lines, choosing, renaming, deleting, storing under a name, the
// CD attributes and ISRC of the chosen marker, and the managers' commands without a project.
#include "edit/ui/EntryManagerDlgs.h"

#include "edit/EntryManagers.h"
#include "edit/RangesMarkers.h"
#include "edit/testing/TestEditWindows.h"
#include "edit/testing/VipFixture.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Most tests here build the dialog with Create and send it commands directly, so no modal loop
// runs and each result can be read from the project straight after the call. The helpers make
// entries in `wave`, and dialogs opened on the same project list them.
class EntryManagerDlgTest : public VipFixture {
protected:
    TestEditWindows windows;
    // Declared after `windows` because members are built in declaration order and destroyed in
    // reverse, so the object passed in exists before this one and outlives it.
    ScopedEditWindows useWindows{windows};

    PlayListEntry* Marker(const char* name, int32_t at)
    {
        // A marker has no length, so the one position goes in as both left and right.
        const RangeEntryDesc desc{at, at, 0, 0, name};
        return NewCursorEntry(wave, &desc);
    }
    PlayListEntry* Range(const char* name, int32_t l, int32_t r)
    {
        const RangeEntryDesc desc{l, r, 0, 0, name};
        return NewRangeEntry(wave, &desc);
    }
    std::vector<std::string> Lines(CDialog& dlg)
    {
        std::vector<std::string> lines;
        QListWidget* list = dlg.GetListBox(IDC_EM_LIST);
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    // Qt's setText does not emit textEdited as real typing does, so the change notification is
    // dispatched by hand. The text goes in first so that the handler finds it in the field.
    static void Type(CDialog& dlg, int id, const QString& text)
    {
        qobject_cast<QLineEdit*>(dlg.GetDlgItem(id))->setText(text);
        dlg.DispatchOwnMap(static_cast<unsigned>(id), EN_CHANGE, nullptr, false);
    }
    // Sends only the notification and does not toggle a check box; a test must set the box's state
    // before calling this.
    static void Click(CDialog& dlg, int id) { dlg.DispatchOwnMap(static_cast<unsigned>(id), BN_CLICKED, nullptr, false); }
    std::vector<std::string> MarkerNames()
    {
        // Read from the project's own marker list and not from the list box, so a deletion is
        // checked in the data as well as on screen.
        std::vector<std::string> names;
        for (PlayListEntry* m : ListItems<PlayListEntry>(wave->pi_Markers))
            names.emplace_back(m->pl_Name);
        return names;
    }
};

TEST_F(EntryManagerDlgTest, RangeManagerChoosesRenamesAndDeletesTheCurrentRange)
{
    Range("Intro", 10, 200);
    PlayListEntry* loop = Range("Loop", 300, 700);
    // Set before the dialog is created, since the opening row and name field are taken from the
    // current range: "Loop" is the second entry, hence row 1.
    wave->pi_CurrentRange = loop;
    CRangeManagerDlg dlg(wave);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"Intro", "Loop"}));
    EXPECT_EQ(dlg.GetListBox(IDC_EM_LIST)->currentRow(), 1);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_EM_NAME).toStdString(), "Loop");

    // Choosing a row also moves the project's selection to that range, here 10 to 200.
    dlg.GetListBox(IDC_EM_LIST)->setCurrentRow(0);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, 10);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, 200);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_EM_NAME).toStdString(), "Intro");

    // A name longer than 29 characters is cut; the list line follows.
    Type(dlg, IDC_EM_NAME, QString("Anfang-des-Stuecks-mit-sehr-langem-Namen"));
    // The typed name has 40 characters. Looking it up by its first 29 shows that the cut name is
    // what the project stores, not just what the list shows.
    EXPECT_EQ(std::strlen(FindRangeByName(wave, "Anfang-des-Stuecks-mit-sehr-l")->pl_Name), 29u);
    EXPECT_EQ(Lines(dlg)[0], "Anfang-des-Stuecks-mit-sehr-l");

    // Deleting a range leaves none current, even though "Loop" remains; the marker manager instead
    // moves on to the next marker.
    Click(dlg, IDC_EM_DELETE);
    EXPECT_EQ(wave->pi_RangeCount, 1);
    EXPECT_EQ(wave->pi_CurrentRange, nullptr);
    EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"Loop"}));
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_EM_NAME).isEmpty());

    // With no range current, typing renames nothing.
    Type(dlg, IDC_EM_NAME, QString("X"));
    EXPECT_STREQ(loop->pl_Name, "Loop");
    dlg.DestroyWindow();
}

TEST_F(EntryManagerDlgTest, NewRangeAsksForTheNameAndSelectsItsLine)
{
    // Stands in for the name prompt: the name is written into the caller's buffer within its size,
    // and 1 means confirmed. Returning 0, as further down, means cancelled.
    windows.askName = [](int dialog, char* text, int size) {
        EXPECT_EQ(dialog, 120);
        std::snprintf(text, size_t(size), "Refrain");
        return 1;
    };
    Range("Intro", 10, 200);
    // The new range takes its bounds from this selection, which is why "Refrain" ends at 900.
    SetRange(wave, 400, 900);
    CRangeManagerDlg dlg(wave);
    ASSERT_TRUE(dlg.Create());
    Click(dlg, IDC_EM_NEW);
    EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"Intro", "Refrain"}));
    EXPECT_EQ(dlg.GetListBox(IDC_EM_LIST)->currentRow(), 1);
    EXPECT_EQ(FindRangeByName(wave, "Refrain")->pl_Right, 900);

    // Cancelled: nothing new.
    windows.askName = [](int, char*, int) { return 0; };
    Click(dlg, IDC_EM_NEW);
    EXPECT_EQ(wave->pi_RangeCount, 2);
    dlg.DestroyWindow();
}

TEST_F(EntryManagerDlgTest, MarkerLinesCarryTheCDLabelTimeCodeAndName)
{
    PlayListEntry* t = Marker("Track", 0);
    // The flag picks the label's letter and pl_Top gives its first number; a subindex adds
    // pl_Bottom as a second, so 3 and 2 give "S: 3  2".
    t->pl_Flags |= CURSOR_CDTRACK;
    t->pl_Top = 3;
    PlayListEntry* s = Marker("Index", 44100);
    s->pl_Flags |= CURSOR_CDSUBINDEX;
    s->pl_Top = 3;
    s->pl_Bottom = 2;
    PlayListEntry* plain = Marker("Plain", 88200);
    const std::string tl = MarkerManagerLine(wave, t);
    const std::string sl = MarkerManagerLine(wave, s);
    const std::string pl = MarkerManagerLine(wave, plain);
    EXPECT_EQ(tl.substr(0, 5), "T: 3\t");
    EXPECT_EQ(sl.substr(0, 8), "S: 3  2\t");
    // Without a CD flag the label is empty but its tab stays, so the columns still line up.
    EXPECT_EQ(pl.substr(0, 1), "\t");
    EXPECT_EQ(pl.substr(pl.size() - 6), "\tPlain");
}

TEST_F(EntryManagerDlgTest, DeletingAMarkerMakesTheNextCurrentAndTheLastLeavesNone)
{
    Marker("a", 100);
    PlayListEntry* b = Marker("b", 200);
    PlayListEntry* c = Marker("c", 300);
    // Starting in the middle of a, b, c covers both cases: deleting b hands over to c and moves
    // the position to 300, while deleting c, the last in the list, leaves no current marker
    // although a is still there.
    wave->pi_CurrentMarker = b;
    CMarkerManagerDlg dlg(wave, nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetListBox(IDC_EM_LIST)->currentRow(), 1);
    Click(dlg, IDC_EM_DELETE);
    EXPECT_EQ(MarkerNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(wave->pi_CurrentMarker, c);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, 300);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_EM_NAME).toStdString(), "c");
    Click(dlg, IDC_EM_DELETE);
    EXPECT_EQ(MarkerNames(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(wave->pi_CurrentMarker, nullptr);
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_EM_NAME).isEmpty());
    EXPECT_EQ(Lines(dlg).size(), 1u);
    dlg.DestroyWindow();
}

TEST_F(EntryManagerDlgTest, HiddenCDControlsFollowTheChosenMarkerAndSetAllAppliesThem)
{
    PlayListEntry* a = Marker("a", 100);
    PlayListEntry* b = Marker("b", 200);
    b->pl_Flags |= CURSOR_PREEMPHASIS | CURSOR_CDTRACK;
    std::snprintf(b->pl_ISRC, sizeof b->pl_ISRC, "DEABC2600001");
    CMarkerManagerDlg dlg(wave, nullptr);
    ASSERT_TRUE(dlg.Create());
    // isVisibleTo asks whether the control itself is hidden, whatever the state of the dialog
    // around it. The hidden controls must still follow the marker and take commands.
    EXPECT_FALSE(dlg.GetDlgItem(IDC_MM_COPYPROT)->isVisibleTo(&dlg));
    dlg.GetListBox(IDC_EM_LIST)->setCurrentRow(1);
    EXPECT_EQ(wave->pi_CurrentMarker, b);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_MM_PREEMPHASIS), 1);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MM_ISRC).toStdString(), "DEABC2600001");

    dlg.CheckDlgButton(IDC_MM_COPYPROT, 1);
    Click(dlg, IDC_MM_COPYPROT);
    // Compares the whole flag word, so setting one attribute must leave the track and pre-emphasis
    // flags as they were.
    EXPECT_EQ(b->pl_Flags, CURSOR_CDTRACK | CURSOR_PREEMPHASIS | CURSOR_COPYPROT);

    // The ISRC keeps 15 characters when the field is left.
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_MM_ISRC))->setText("USXYZ1234567890");
    // The ISRC is stored on leaving the field, so this sends EN_KILLFOCUS where the name field
    // uses EN_CHANGE.
    dlg.DispatchOwnMap(IDC_MM_ISRC, EN_KILLFOCUS, nullptr, false);
    EXPECT_STREQ(b->pl_ISRC, "USXYZ1234567890");

    Click(dlg, IDC_MM_SET_ALL);
    // Marker a started without these attributes and now has both of b's; b's track flag does not
    // show up among the masked bits.
    EXPECT_EQ(a->pl_Flags & MarkerCDAttributeMask(), CURSOR_PREEMPHASIS | CURSOR_COPYPROT);

    // Typing renames the current marker, so a has to be chosen first.
    dlg.GetListBox(IDC_EM_LIST)->setCurrentRow(0);
    Type(dlg, IDC_EM_NAME, QString("Anfang"));
    EXPECT_STREQ(a->pl_Name, "Anfang");
    // Seven characters are the tab and the six letters of the name, which ends the line.
    EXPECT_EQ(Lines(dlg)[0].substr(Lines(dlg)[0].size() - 7), "\tAnfang");

    Click(dlg, IDC_MM_DELETE_ALL);
    EXPECT_EQ(wave->pi_MarkerCount, 0);
    EXPECT_TRUE(Lines(dlg).empty());
    dlg.DestroyWindow();
}

TEST_F(EntryManagerDlgTest, WithoutAProjectTheManagersSayNoActiveProject)
{
    RegisterString(61236, "Kein aktives Projekt!");
    EXPECT_EQ(RangeManagerDialog(nullptr), 0);
    EXPECT_EQ(MarkerManagerDialog(nullptr, nullptr), 0);
    EXPECT_EQ(ui.BoxTexts(), (std::vector<std::string>{"Kein aktives Projekt!", "Kein aktives Projekt!"}));
}

TEST_F(EntryManagerDlgTest, MarkerManagerRunsModallyAndItsClosingTakesAVipUndoStep)
{
    const RangeEntryDesc desc{500, 500, 0, 0, "Vers"};
    ASSERT_NE(NewCursorEntry(vip, &desc), nullptr);
    const int32_t undo = vip->pi_UndoCount;
    std::vector<std::string> seen;
    // Runs while MarkerManagerDialog is still inside its modal loop, so the locals captured by
    // reference are alive. The lines are collected before EndDialog, whose value becomes the
    // function's result.
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CMarkerManagerDlg*>(w);
        if (!dlg)
            return false;
        QListWidget* list = dlg->GetListBox(IDC_EM_LIST);
        for (int i = 0; i < list->count(); ++i)
            seen.push_back(list->item(i)->text().toStdString());
        dlg->EndDialog(IDOK);
        return true;
    }});
    EXPECT_EQ(MarkerManagerDialog(vip, nullptr), IDOK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("\tVers"), std::string::npos);
    // The step is taken even though nothing was changed in the dialog.
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
}

} // namespace
