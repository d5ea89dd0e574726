// The move-to-position, multiple-copy and object-manager dialogs on a VIP, driven as a user
// would: typed times in any unit, OK with Enter (the field not left), list selection and search.
#include "edit/ui/ObjectPositionDlgs.h"
#include "edit/ui/ObjektManagerDlg.h"

#include "edit/testing/VipFixture.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <vector>

namespace {

// Every test that opens a dialog hands Script its lambda before the call that opens it. That call
// returns only after the dialog has closed, so the lambdas can capture the test's locals by
// reference and the results are checked after it.
class ObjectPositionDlgsTest : public VipFixture {
protected:
    // Start positions in the order of the track's object list, so comparing with a vector checks
    // the order as well as the values.
    std::vector<int32_t> Starts(SampleInfo* track)
    {
        std::vector<int32_t> s;
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects))
            s.push_back(o->pl_Start);
        return s;
    }
    // As typed: the field reports its change, and is not left.
    static void Type(CDialog* dlg, int id, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
        e->setText(text);
        // QLineEdit emits textEdited for user input only, not for setText, so the signal is sent
        // by hand. Without it a dialog listening for edits would miss the new text.
        emit e->textEdited(text);
    }
    static void Press(CDialog* dlg, int id)
    {
        // The click is queued with a zero timer, so the script returns before the button's handler
        // closes the dialog.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)), &QAbstractButton::click);
    }
};

TEST_F(ObjectPositionDlgsTest, MoveTakesAPositionTypedInMilliseconds)
{
    Object(Track(0), 0, 1000, 0, OBJ_SELECTED);
    // The two objects start 44100 samples apart. Both are expected at the typed position, so the
    // distance between them is not kept.
    Object(Track(1), 44100, 45100, 0, OBJ_SELECTED);
    QString shown;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CMoveObjectsDlg*>(w);
        if (!dlg)
            return false;
        shown = dlg->GetDlgItemText(TimeFieldsFirst.samples);
        // The dot groups thousands: 2.000 ms is 2000 ms, at 44100 samples per second 88200
        // samples.
        Type(dlg, TimeFieldsFirst.milliseconds, QStringLiteral("2.000 ms"));
        Press(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(MoveObjectsToPosition(vip), 1);
    EXPECT_EQ(shown, QStringLiteral("0")) << "starts at the first selected object";
    EXPECT_EQ(Starts(Track(0)), std::vector<int32_t>{88200});
    EXPECT_EQ(Starts(Track(1)), std::vector<int32_t>{88200});
}

TEST_F(ObjectPositionDlgsTest, MoveWithoutSelectionDoesNotOpen)
{
    // Not selected, and no Script is set up: a dialog that opened here would have nothing to
    // answer it.
    Object(Track(0), 0, 1000, 0);
    EXPECT_EQ(MoveObjectsToPosition(vip), 0);
}

TEST_F(ObjectPositionDlgsTest, MultiCopyStartsFromTheExtentAndTakesCountAndDifference)
{
    // The extent is 800 - 500 = 300 samples, which is the difference offered. With the ten copies
    // offered, the duration shows 10 * 300 = 3.000.
    Object(Track(0), 500, 800, 0, OBJ_SELECTED);
    QString difference, duration;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CMultiCopyDlg*>(w);
        if (!dlg)
            return false;
        difference = dlg->GetDlgItemText(TimeFieldsFirst.samples);
        duration = dlg->GetDlgItemText(TimeFieldsSecond.samples);
        Type(dlg, IDC_MULTI_COUNT, QStringLiteral("3"));
        Type(dlg, TimeFieldsFirst.samples, QStringLiteral("1.000"));
        Press(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(MultiCopyObjects(vip), 1);
    EXPECT_EQ(difference, QStringLiteral("300"));
    EXPECT_EQ(duration, QStringLiteral("3.000"));
    // The original stays at 500 and the three copies follow at steps of 1000.
    EXPECT_EQ(Starts(Track(0)), (std::vector<int32_t>{500, 1500, 2500, 3500}));
    EXPECT_EQ(CheckVipInvariants(), "");
}

// A duration typed for the ten copies the dialog offers divides into the difference.
TEST_F(ObjectPositionDlgsTest, MultiCopyDurationGivesTheDifference)
{
    Object(Track(0), 0, 100, 0, OBJ_SELECTED);
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CMultiCopyDlg*>(w);
        if (!dlg)
            return false;
        // 4000 samples over ten copies give a difference of 400, so the last copy starts at 10 *
        // 400 = 4000. With the original the track holds 11 objects.
        Type(dlg, TimeFieldsSecond.samples, QStringLiteral("4000"));
        Press(dlg, IDOK);
        return true;
    }});
    ASSERT_EQ(MultiCopyObjects(vip), 1);
    // Asserted first, because back() on an empty vector is undefined.
    ASSERT_EQ(Track(0)->si_ObjectCount, 11);
    EXPECT_EQ(Starts(Track(0)).back(), 4000);
}

TEST_F(ObjectPositionDlgsTest, ObjectManagerListsByTimeAndSelectsBySearchAndList)
{
    // Created out of time order and on different tracks. Sorted by start the rows are early (100),
    // middle (5000) and late (90000), which the row numbers below rely on.
    PlayListEntry* late = Object(Track(0), 90000, 91000, 0);
    PlayListEntry* early = Object(Track(1), 100, 200, 0, OBJ_SELECTED);
    PlayListEntry* middle = Object(Track(2), 5000, 6000, 0);
    // The two names to be found differ in case from each other and from the search text, so the
    // search has to ignore case.
    std::snprintf(late->pl_Name, sizeof late->pl_Name, "Gesang Refrain");
    std::snprintf(early->pl_Name, sizeof early->pl_Name, "Bass");
    std::snprintf(middle->pl_Name, sizeof middle->pl_Name, "GESANG Strophe");
    std::vector<int> initiallySelected;
    int centred = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CObjektManagerDlg*>(w);
        if (!dlg)
            return false;
        QListWidget* list = dlg->GetListBox(IDC_OM_LIST);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                initiallySelected.push_back(i);
        Type(dlg, IDC_OM_TEXT, QStringLiteral("gesang"));
        // Clicked directly, not through Press: the search has run when click() returns, and the
        // next lines can check its selection. Row 0 was selected before and loses it, so a search
        // replaces the selection.
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_OM_SEARCH))->click();
        EXPECT_FALSE(list->item(0)->isSelected());
        EXPECT_TRUE(list->item(1)->isSelected());
        EXPECT_TRUE(list->item(2)->isSelected());
        // Deselecting a line in the list deselects its object.
        list->item(2)->setSelected(false);
        // Row 1 is the object at 5000, the position the callback must receive.
        emit list->itemDoubleClicked(list->item(1));
        Press(dlg, IDOK);
        return true;
    }});
    OpenObjektManager(vip, [&](ProjektInfo*, int32_t position) { centred = position; });
    EXPECT_EQ(initiallySelected, std::vector<int>{0});
    // Deselected by the search, while late was found by it and then deselected in the list.
    EXPECT_FALSE(early->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_TRUE(middle->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_FALSE(late->pl_ObjFlags & OBJ_SELECTED);
    EXPECT_EQ(centred, 5000);
    EXPECT_EQ(OpenObjektManagerDlg(), nullptr);
}

TEST_F(ObjectPositionDlgsTest, ObjectManagerOfAnEmptyVipShowsAnEmptyList)
{
    // Starts at -1, so the 0 expected below can only come from the script having read the list.
    int lines = -1;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CObjektManagerDlg*>(w);
        if (!dlg)
            return false;
        lines = dlg->GetListBox(IDC_OM_LIST)->count();
        Press(dlg, IDOK);
        return true;
    }});
    OpenObjektManager(vip, nullptr);
    EXPECT_EQ(lines, 0);
}

} // namespace

// The pause length is shown and typed in any unit; OK stores it, Abbruch keeps the old one.
TEST_F(ObjectPositionDlgsTest, PauseLengthDialogEditsTheCdPauseSetting)
{
    // Settings is shared by the whole program, so the old value is put back at the end. The checks
    // in between are EXPECTs, which let a failing test still reach that line.
    const int32_t saved = Settings.CDPauseInSamples;
    Settings.CDPauseInSamples = 88200;
    QString shown, caption, bars;
    // Abbruch comes first: it leaves 88200 in place, so both passes must show 88.200. After an OK
    // the next pass would show the new length.
    for (const bool ok : {false, true}) {
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CPauseLengthDlg*>(w);
            if (!dlg)
                return false;
            caption = w->windowTitle();
            shown = dlg->GetDlgItemText(TimeFieldsFirst.samples);
            bars = dlg->GetDlgItemText(TimeFieldsFirst.bars);
            // 1500 ms at 44100 samples per second are 66150 samples.
            Type(dlg, TimeFieldsFirst.milliseconds, QStringLiteral("1.500 ms"));
            Press(dlg, ok ? IDOK : IDCANCEL);
            return true;
        }});
        EXPECT_EQ(PauseLengthDialog(vip), ok ? 1 : 0);
        EXPECT_EQ(caption, QString::fromUtf8("Länge der Pausen setzen..."));
        EXPECT_EQ(shown, QStringLiteral("88.200"));
        EXPECT_EQ(Settings.CDPauseInSamples, ok ? 66150 : 88200) << (ok ? "OK" : "Abbruch");
    }
    EXPECT_FALSE(bars.isEmpty());
    Settings.CDPauseInSamples = saved;
}
