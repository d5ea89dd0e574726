// The silence dialog: threshold and minimum time in step between bar and field, the lines
// shown while the threshold moves, the two delete buttons, and what OK keeps for the next run.
#include "edit/ui/SilenceDlg.h"

#include "store/RecordCopy.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/testing/StoreFixture.h"

#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Thresholds passed to RecordLines, in call order. SetUp empties it, so a test sees just the calls
// of its own dialog.
std::vector<int32_t> gLines;

void RecordLines(ProjektInfo*, int32_t db)
{
    gLines.push_back(db);
}

class SilenceDlgTest : public StoreFixture {
protected:
    ProjektInfo* wave = nullptr;

    void SetUp() override
    {
        StoreFixture::SetUp();
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Quiet.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        wave = CreateProjekt(&r);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // wave.
        ASSERT_NE(wave, nullptr);
        gLines.clear();
        // The dialog starts from these two globals, and the first test expects exactly -30 and 100
        // in its fields.
        SilenceThresholdDb = -30;
        SilenceMinMs = 100;
    }
    void TearDown() override
    {
        // OK writes both globals, so they are put back here; otherwise -45 and 50 would reach the
        // next test in the same process.
        SilenceThresholdDb = -30;
        SilenceMinMs = 100;
        StoreFixture::TearDown();
    }
    // A marker is an entry whose start and end are the same position.
    void Marker(const char* name, int32_t at)
    {
        const RangeEntryDesc desc{at, at, 0, 0, name};
        ASSERT_NE(NewCursorEntry(wave, &desc), nullptr);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (PlayListEntry* m : ListItems<PlayListEntry>(wave->pi_Markers))
            names.emplace_back(m->pl_Name);
        return names;
    }
    // setText is a change by program, for which Qt emits no textEdited, so the field's change is
    // dispatched by hand as EN_CHANGE.
    static void Type(CSilenceDlg& dlg, int id, const QString& text)
    {
        qobject_cast<QLineEdit*>(dlg.GetDlgItem(id))->setText(text);
        dlg.DispatchOwnMap(static_cast<unsigned>(id), EN_CHANGE, nullptr, false);
    }
};

TEST_F(SilenceDlgTest, BarsAndFieldsMoveTogetherAndOkKeepsThemForTheNextRun)
{
    CSilenceDlg dlg(wave, RecordLines);
    ASSERT_TRUE(dlg.Create());
    QScrollBar* threshold = dlg.GetScrollBar(IDC_SILENCE_THRESHOLD_BAR);
    QScrollBar* minTime = dlg.GetScrollBar(IDC_SILENCE_MINTIME_BAR);
    ASSERT_NE(threshold, nullptr);
    ASSERT_NE(minTime, nullptr);
    // Both bars are upside down.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SILENCE_THRESHOLD), "-30");
    // The threshold bar holds the negated decibels: -30 sits at 30, and position 45 reads as -45.
    EXPECT_EQ(threshold->sliderPosition(), 30);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SILENCE_MINTIME), "100");
    // The time bar holds 2000 minus the milliseconds: 100 ms sits at 1900, and position 1950 reads
    // as 50 ms.
    EXPECT_EQ(minTime->sliderPosition(), 1900);

    Type(dlg, IDC_SILENCE_THRESHOLD, "-20");
    EXPECT_EQ(threshold->sliderPosition(), 20);
    ASSERT_FALSE(gLines.empty());
    EXPECT_EQ(gLines.back(), -20);
    threshold->setSliderPosition(45);
    dlg.OnVScroll(SB_THUMBTRACK, 45, threshold);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SILENCE_THRESHOLD), "-45");
    EXPECT_EQ(gLines.back(), -45);
    // No silence is shorter than a millisecond.
    Type(dlg, IDC_SILENCE_MINTIME, "0");
    EXPECT_EQ(dlg.m_MinMs, 1);
    minTime->setSliderPosition(1950);
    dlg.OnVScroll(SB_THUMBTRACK, 1950, minTime);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SILENCE_MINTIME), "50");

    dlg.OnOK();
    EXPECT_EQ(dlg.m_nModalResult, IDOK);
    EXPECT_EQ(SilenceThresholdDb, -45);
    EXPECT_EQ(SilenceMinMs, 50);
    // No window is created for this one: the constructor alone has to pick up the kept values,
    // while number and prefix start at 0 and empty.
    CSilenceDlg next(wave, nullptr);
    EXPECT_EQ(next.m_ThresholdDb, -45);
    EXPECT_EQ(next.m_MinMs, 50);
    EXPECT_EQ(next.m_StartNumber, 0u);
    EXPECT_TRUE(next.m_Prefix.isEmpty());
}

TEST_F(SilenceDlgTest, DeleteButtonsRemoveMarkersFromTheRangeStartOn)
{
    Marker("A1", 10);
    Marker("B1", 500);
    Marker("xA2", 600);
    // An empty range is enough, as its start alone decides: A1 at 10 lies before 100, B1 and xA2
    // behind it.
    wave->pi_RangeInfo.ri_Left = wave->pi_RangeInfo.ri_Right = 100;
    CSilenceDlg dlg(wave, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.SetDlgItemText(IDC_SILENCE_PREFIX, "A");
    // The prefix is looked for anywhere in the name; markers before the range start stay.
    ASSERT_TRUE(dlg.OnCmdMsg(IDC_SILENCE_DELETE_PREFIXED, CN_COMMAND, nullptr, false));
    // "A" occurs in A1 and xA2, but A1 is before the range start, so xA2 alone goes.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A1", "B1"}));
    ASSERT_TRUE(dlg.OnCmdMsg(IDC_SILENCE_DELETE_ALL, CN_COMMAND, nullptr, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A1"}));
}

TEST_F(SilenceDlgTest, WithoutAProjectTheCommandSaysSo)
{
    // Without a project the result is 0 and exactly one event reaches the user interface.
    EXPECT_EQ(SetMarkersAfterSilence(nullptr), 0);
    EXPECT_EQ(ui.Events().size(), 1u);
}

} // namespace
