#pragma once
// A stand-in for the project windows: records every notification the code under test sends,
// so a test can check that a change was told (and what it touched), and lets a test decide how
// creating and closing behave. Install it with ScopedProjektViews.

#include "store/ProjektViews.h"

#include <functional>
#include <string>
#include <vector>

class RecordingProjektViews : public IProjektViews {
public:
    // One notification: its kind ("ProjektChanged", "SamplesChanged", "MarkersChanged", ...),
    // the project, the track where one was named, and the interval of a samples change.
    struct Event {
        std::string kind;
        ProjektInfo* project = nullptr;
        SampleInfo* track = nullptr;
        int32_t from = 0;
        int32_t to = 0;
        int32_t value = 0;
    };

    // What creating and closing do; unset: the defaults (no window; DeleteProjekt).
    std::function<ProjektInfo*(NewProjektInfo*)> onCreate;
    std::function<void(ProjektInfo*)> onClose;

    std::vector<Event> events;

    // How many notifications of a kind were sent (project null: for any project).
    int Count(const std::string& kind, const ProjektInfo* project = nullptr) const;
    // The projects of the notifications of a kind, in order.
    std::vector<ProjektInfo*> ProjectsOf(const std::string& kind) const;
    // The last notification of a kind, or null.
    const Event* Last(const std::string& kind) const;
    void Clear() { events.clear(); }

    ProjektInfo* CreateProjektWindow(NewProjektInfo* request) override;
    void CloseProjekt(ProjektInfo* project) override;
    void ShowProjektWindow(ProjektInfo* project) override { Note("ShowProjektWindow", project); }
    void BringToTop(ProjektInfo* project) override { Note("BringToTop", project); }
    void MinimizeProjektWindow(ProjektInfo* project) override { Note("MinimizeProjektWindow", project); }
    void AddToRecentFileList(const char* path) override;
    void ShowWholeProjekt(ProjektInfo* project) override { Note("ShowWholeProjekt", project); }
    void ProjektChanged(ProjektInfo* project) override { Note("ProjektChanged", project); }
    void SamplesChanged(ProjektInfo* project, SampleInfo* track, int32_t from, int32_t to) override
    {
        Note("SamplesChanged", project, track, from, to);
    }
    void TrackChanged(ProjektInfo* project, SampleInfo* track) override { Note("TrackChanged", project, track); }
    void TrackMixChanged(ProjektInfo* project, SampleInfo* track) override { Note("TrackMixChanged", project, track); }
    void RangeChanged(ProjektInfo* project, const RangeInfo& before, int withTimeDisplay) override;
    void MarkersChanged(ProjektInfo* project) override { Note("MarkersChanged", project); }
    void TitleChanged(ProjektInfo* project) override { Note("TitleChanged", project); }
    void ObjectsChanged(ProjektInfo* project) override { Note("ObjectsChanged", project); }
    void CurvesChanged(ProjektInfo* project, SampleInfo* track) override { Note("CurvesChanged", project, track); }

    // The feedback of a drag in progress, which the edit library draws through its own windows
    // (edit/testing/RecordingEditWindows.h hands it here, so one log keeps the order of both).
    int XorCurve(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view);
    void XorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve);
    void XorSelectedCurvePoints(ProjektInfo* project, int curve);
    // The kind of the info line is noted as from.
    void ObjectInfoChanged(ProjektInfo* project, PlayListEntry*, int kind)
    {
        Note("ObjectInfoChanged", project, nullptr, kind);
    }
    // The curve is noted as from, the point's position and value as to and value.
    void CurvePointInfoChanged(ProjektInfo* project, PlayListEntry* point, int curve);
    void XorObjectOutlines(ProjektInfo* project) { Note("XorObjectOutlines", project); }
    // The lasso's corners are noted as from = x1 and to = x2.
    void XorLassoRect(ProjektInfo* project, int32_t x1, int32_t, int32_t x2, int32_t)
    {
        Note("XorLassoRect", project, nullptr, x1, x2);
    }

    // The recent-file paths, in order; the views of the point handles drawn, in order.
    std::vector<std::string> recentFiles;
    std::vector<TrackSectionView*> handleViews;

private:
    void Note(const char* kind, ProjektInfo* project, SampleInfo* track = nullptr, int32_t from = 0,
              int32_t to = 0);
};
