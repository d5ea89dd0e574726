#pragma once
// The edit windows' drag feedback written into a recording view's log (store/testing/
// RecordingViews.h), so a test of a drag sees the figures and the notifications in one order.
//
//     RecordingProjektViews views;
//     ScopedProjektViews use{views};
//     RecordingEditWindows feedback{views};
//     ScopedEditWindows useFeedback{feedback};

#include "edit/EditHooks.h"
#include "store/testing/RecordingViews.h"

class RecordingEditWindows final : public IEditWindows {
public:
    explicit RecordingEditWindows(RecordingProjektViews& log) : m_log(log) {}

    int XorCurve(ProjektInfo* project, SampleInfo* track, int curve, TrackSectionView* view) override
    {
        return m_log.XorCurve(project, track, curve, view);
    }
    void XorCurvePointHandle(ProjektInfo* project, PlayListEntry* point, TrackSectionView* view, int curve) override
    {
        m_log.XorCurvePointHandle(project, point, view, curve);
    }
    void XorSelectedCurvePoints(ProjektInfo* project, int curve) override
    {
        m_log.XorSelectedCurvePoints(project, curve);
    }
    void XorObjectOutlines(ProjektInfo* project) override { m_log.XorObjectOutlines(project); }
    void XorLassoRect(ProjektInfo* project, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        m_log.XorLassoRect(project, x1, y1, x2, y2);
    }
    void ObjectInfoChanged(ProjektInfo* project, PlayListEntry* object, int kind) override
    {
        m_log.ObjectInfoChanged(project, object, kind);
    }
    void CurvePointInfoChanged(ProjektInfo* project, PlayListEntry* point, int curve) override
    {
        m_log.CurvePointInfoChanged(project, point, curve);
    }

private:
    RecordingProjektViews& m_log;
};
