// A step's notifications reach the windows once per kind, at the end of the outermost batch.
#include "store/ProjektChangeBatch.h"

#include "store/Lists.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/testing/RecordingViews.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace wavtest;

namespace {

// The kinds a step may tell; each at most once per project and step.
const char* const kChangeKinds[] = {"ProjektChanged", "SamplesChanged", "TrackChanged",   "TrackMixChanged",
                                    "RangeChanged",   "MarkersChanged", "TitleChanged",   "ObjectsChanged",
                                    "CurvesChanged"};

std::vector<std::string> Kinds(const RecordingProjektViews& views)
{
    std::vector<std::string> kinds;
    for (const auto& e : views.events)
        kinds.push_back(e.kind);
    return kinds;
}

// What the windows were told of the range: the range they were asked to draw from.
class RangeViews : public RecordingProjektViews {
public:
    std::vector<RangeInfo> befores;
    void RangeChanged(ProjektInfo* project, const RangeInfo& before, int withTimeDisplay) override
    {
        befores.push_back(before);
        RecordingProjektViews::RangeChanged(project, before, withTimeDisplay);
    }
};

class ProjektChangeBatchTest : public StoreFixture {
protected:
    RangeViews views;
    ScopedProjektViews use{views};

    ProjektInfo* NewWave(const char* name, int channels)
    {
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = channels;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        ProjektInfo* p = CreateProjekt(&r);
        views.Clear();
        return p;
    }
};

TEST_F(ProjektChangeBatchTest, NestedBatchesSendEachKindOnceAtTheOutermostEndRangeFirstTitleLast)
{
    ProjektInfo* p = NewWave("Batch.rap", 2);
    ASSERT_NE(p, nullptr);
    SampleInfo* left = ListFirst<SampleInfo>(&p->pi_Samples);
    const RangeInfo drawn = p->pi_RangeInfo;
    {
        ProjektChangeBatch outer;
        ProjektViews().TitleChanged(p);
        ProjektViews().MarkersChanged(p);
        {
            ProjektChangeBatch inner;
            ProjektViews().MarkersChanged(p);
            ProjektViews().SamplesChanged(p, left, 100, 200);
            RangeInfo step = p->pi_RangeInfo;
            p->pi_RangeInfo.ri_Left = 10;
            ProjektViews().RangeChanged(p, step, 0);
            step = p->pi_RangeInfo;
            p->pi_RangeInfo.ri_Right = 500;
            ProjektViews().RangeChanged(p, step, 1);
        }
        EXPECT_TRUE(views.events.empty()) << "the inner end sends nothing";
        ProjektViews().SamplesChanged(p, left, 50, 150);
        ProjektViews().TitleChanged(p);
        ProjektViews().ProjektChanged(p);
        // Making, showing and the recent list are no notifications: they go through at once.
        ProjektViews().ShowProjektWindow(p);
        EXPECT_EQ(Kinds(views), std::vector<std::string>{"ShowProjektWindow"});
    }
    EXPECT_EQ(Kinds(views), (std::vector<std::string>{"ShowProjektWindow", "RangeChanged", "ProjektChanged",
                                                       "SamplesChanged", "MarkersChanged", "TitleChanged"}));
    const auto* samples = views.Last("SamplesChanged");
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples->track, left);
    EXPECT_EQ(samples->from, 50) << "the intervals of one track make one";
    EXPECT_EQ(samples->to, 200);
    ASSERT_EQ(views.befores.size(), 1u);
    EXPECT_EQ(std::memcmp(&views.befores[0], &drawn, sizeof drawn), 0) << "drawn from what the window showed";
    EXPECT_EQ(views.Last("RangeChanged")->from, 1) << "the time display is told when any step asked";
    EXPECT_FALSE(ChangeBatchOpen());
    DeleteProjekt(p);
}

TEST_F(ProjektChangeBatchTest, WhatAStepDeletesIsNotToldAtTheEnd)
{
    ProjektInfo* gone = NewWave("Gone.rap", 1);
    ProjektInfo* kept = NewWave("Kept.rap", 2);
    ASSERT_TRUE(gone && kept);
    ASSERT_NE(ListNext(ListFirst<SampleInfo>(&kept->pi_Samples)), nullptr);
    SampleInfo* second = ListNext(ListFirst<SampleInfo>(&kept->pi_Samples));
    {
        ProjektChangeBatch batch;
        ProjektViews().TitleChanged(gone);
        ProjektViews().TrackChanged(kept, second);
        ProjektViews().SamplesChanged(kept, second, 0, 10);
        ProjektViews().CurvesChanged(kept, second);
        DeleteProjekt(gone);
        // The channel leaves the project's list (as a channel operation takes it away).
        RemoveNode(ToNode(second));
        views.Clear();
    }
    EXPECT_EQ(views.Count("TitleChanged"), 0) << "a deleted project is not told";
    EXPECT_EQ(views.Count("TrackChanged"), 0) << "nor a channel that left the project";
    EXPECT_EQ(views.Count("CurvesChanged"), 0);
    ASSERT_EQ(views.Count("SamplesChanged"), 1) << "the interval stays, for every channel";
    EXPECT_EQ(views.Last("SamplesChanged")->track, nullptr);
    AddTail(&kept->pi_Samples, ToNode(second));
    DeleteProjekt(kept);
}

// A track's level or pan is told once per track and step, and not at all for a track that is drawn
// whole in the same step or in a step that draws the whole window.
TEST_F(ProjektChangeBatchTest, ALevelIsToldOncePerTrackUnlessTheTrackOrTheWindowIsDrawnWhole)
{
    ProjektInfo* p = NewWave("Levels.rap", 2);
    ASSERT_NE(p, nullptr);
    SampleInfo* left = ListFirst<SampleInfo>(&p->pi_Samples);
    SampleInfo* right = ListNext(left);
    {
        ProjektChangeBatch step;
        for (int i = 0; i < 3; ++i) {
            ProjektViews().TrackMixChanged(p, left);
            ProjektViews().TrackMixChanged(p, right);
        }
        ProjektViews().TrackChanged(p, right);
    }
    EXPECT_EQ(Kinds(views), (std::vector<std::string>{"TrackChanged", "TrackMixChanged"}));
    EXPECT_EQ(views.Last("TrackMixChanged")->track, left);
    EXPECT_EQ(views.Last("TrackChanged")->track, right);
    views.Clear();
    {
        ProjektChangeBatch step;
        ProjektViews().TrackMixChanged(p, left);
        ProjektViews().ProjektChanged(p);
    }
    EXPECT_EQ(views.Count("TrackMixChanged"), 0);
    EXPECT_EQ(views.Count("ProjektChanged"), 1);
    DeleteProjekt(p);
}

// Opening a WAV tells its new window each change at most once (without windows the store sends
// no title of its own; the window test counts that one).
TEST_F(ProjektChangeBatchTest, OpeningAWavTellsEachChangeOnce)
{
    const fs::path wav = dir / "Open.wav";
    WriteFile(wav, TestWav(2, 44100, 4000).b);
    ProjektInfo* p = nullptr;
    {
        // The step the open command begins.
        ProjektChangeBatch step;
        p = OpenWaveProjekt(wav.c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    }
    ASSERT_NE(p, nullptr) << ui.LastText();
    for (const char* kind : kChangeKinds)
        EXPECT_LE(views.Count(kind, p), 1) << kind;
    DeleteProjekt(p);
}

// A flush sends what was collected and keeps collecting; a whole change brings the title; a
// temporary project without a window (an undo copy, the clip) is told nothing.
TEST_F(ProjektChangeBatchTest, AFlushSendsWhatWasCollectedAndTheHiddenProjectsHearNothing)
{
    ProjektInfo* p = NewWave("Shown.rap", 1);
    ProjektInfo* hidden = NewWave("Clip", 1);
    ASSERT_TRUE(p && hidden);
    hidden->pi_TempFlags |= TMP_TEMPORARY;
    {
        ProjektChangeBatch step;
        ProjektViews().MarkersChanged(p);
        ProjektViews().ProjektChanged(hidden);
        ProjektViews().TitleChanged(hidden);
        FlushChangeBatch();
        EXPECT_EQ(Kinds(views), std::vector<std::string>{"MarkersChanged"});
        EXPECT_TRUE(ChangeBatchOpen());
        ProjektViews().MarkersChanged(p);
        ProjektViews().ProjektChanged(p);
        EXPECT_EQ(views.events.size(), 1u);
    }
    EXPECT_EQ(Kinds(views),
              (std::vector<std::string>{"MarkersChanged", "ProjektChanged", "MarkersChanged", "TitleChanged"}));
    EXPECT_EQ(views.ProjectsOf("TitleChanged"), std::vector<ProjektInfo*>{p});
    FlushChangeBatch(); // without a batch: nothing to send
    EXPECT_EQ(views.events.size(), 4u);
    DeleteProjekt(hidden);
    DeleteProjekt(p);
}

} // namespace
