// The master dehisser's working state and the Master-Filter dialog's edit.

#include "engine/master/MasterFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/mix/MixRecords.h"
#include "engine/play/PlayControl.h"
#include "store/Messages.h"
#include "store/Settings.h"

// Keeps the one set of working values that the dialog edits and the dehisser reads, and carries it
// to and from the master record and the project. An edit snapshots the committed state and loads
// it here; a test commits it midway, and the end commits it or puts the snapshot back. The output
// gain is already multiplied into the curve, so dw_Curve and dw_Vol2old must change together.
DehisserWorkState DehisserWork = [] {
    DehisserWorkState w{};
    w.dw_BlockSize[0] = w.dw_BlockSize[1] = w.dw_BlockSize[2] = kMasterDehisserBlock;
    w.dw_Absorption = 20.0f;
    w.dw_Mix = 1.0f;
    w.dw_Range = 1.0f;
    w.dw_Vol2old = 1.0f;
    std::fill(std::begin(w.dw_Curve), std::end(w.dw_Curve), 1.0f);
    return w;
}();

namespace {
// Borrowed from the caller of BeginMasterFilterEdit: the edit must stay alive until
// EndMasterFilterEdit clears this.
MasterFilterEdit* gOpenEdit = nullptr;
}

void StoreDehisserCurve(ProjektInfo* project)
{
    if (project)
        std::memcpy(project->pi_MasterFilterCurve, DehisserWork.dw_Curve, sizeof DehisserWork.dw_Curve);
}

// Brings the curve alone. The factor it holds comes through LoadDehisserWork, and without that the
// next gain change would rescale from the wrong one.
void LoadDehisserCurve(ProjektInfo* project)
{
    if (!project)
        return;
    std::memcpy(DehisserWork.dw_Curve, project->pi_MasterFilterCurve, sizeof DehisserWork.dw_Curve);
    DehisserWork.dw_SettingsChanged = 1;
}

void LoadDehisserWork(const DehisserSettings& s)
{
    DehisserWork.dw_BlockSize[0] = DehisserWork.dw_BlockSize[1] = DehisserWork.dw_BlockSize[2] = kMasterDehisserBlock;
    DehisserWork.dw_Absorption = static_cast<float>(s.dh_Absorption);
    DehisserWork.dw_Mix = static_cast<float>(s.dh_Mix);
    DehisserWork.dw_BypDehiss = static_cast<float>(s.dh_BypDehiss);
    DehisserWork.dw_BypFilter = static_cast<float>(s.dh_BypFilter);
    DehisserWork.dw_Range = static_cast<float>(s.dh_Range);
    DehisserWork.dw_LevelFigure = static_cast<float>(s.dh_LevelFigure);
    DehisserWork.dw_Vol2old = s.dh_Vol2old;
    DehisserWork.dw_SettingsChanged = 1;
}

void StoreDehisserWork(DehisserSettings* s)
{
    if (!s)
        return;
    s->dh_Absorption = static_cast<int32_t>(DehisserWork.dw_Absorption);
    s->dh_Mix = static_cast<int32_t>(DehisserWork.dw_Mix);
    s->dh_BypDehiss = static_cast<int32_t>(DehisserWork.dw_BypDehiss);
    s->dh_BypFilter = static_cast<int32_t>(DehisserWork.dw_BypFilter);
    s->dh_Range = static_cast<int32_t>(DehisserWork.dw_Range);
    // Truncates toward zero: -3.5 dB is kept as -3, while dh_Vol2old still carries the exact
    // factor 0.596 that the curve holds.
    s->dh_LevelFigure = static_cast<int32_t>(DehisserWork.dw_LevelFigure);
    s->dh_Vol2old = DehisserWork.dw_Vol2old;
}

float DehisserGainFactor(float levelDb)
{
    // +6 dB gives 1.995, but -6 dB counts as -7 and gives 0.447.
    const float level = std::clamp(levelDb, -40.0f, 20.0f);
    // Cuts and 0 dB sit one dB lower than they read, so a stored curve at "0 dB" is 0.891.
    return std::pow(10.0f, (level > 0.0f ? level : level - 1.0f) / 20.0f);
}

void SetDehisserGain(float levelDb)
{
    const float level = std::clamp(levelDb, -40.0f, 20.0f);
    const float factor = DehisserGainFactor(level);
    DehisserWork.dw_LevelFigure = level;
    // The curve holds the old factor: a zero or broken one (a damaged set-up file) is taken as
    // 1 so the curve never turns into infinities.
    const float old = std::isfinite(DehisserWork.dw_Vol2old) && DehisserWork.dw_Vol2old > 0.0f ? DehisserWork.dw_Vol2old
                                                                                                  : 1.0f;
    // An equal factor leaves the curve alone, so repeated calls add no rounding error and request
    // no update.
    if (factor == old) {
        DehisserWork.dw_Vol2old = old;
        return;
    }
    // Dividing out the old factor keeps the drawn shape: going from 0 dB (0.891) to +6 dB (1.995),
    // a point at 0.891 becomes 1.995 and one at 0.4455 becomes 0.998.
    const float undo = 1.0f / old;
    for (float& v : DehisserWork.dw_Curve)
        v = v * undo * factor;
    DehisserWork.dw_Vol2old = factor;
    DehisserWork.dw_SettingsChanged = 1;
}

void ResetDehisserCurve()
{
    // The 0 dB factor stays in Vol2old while the curve itself goes flat at 1.0: a reset filter
    // plays at unity until the gain is moved.
    SetDehisserGain(0.0f);
    // Must follow SetDehisserGain, which would otherwise scale the flat curve away from 1.0.
    std::fill(std::begin(DehisserWork.dw_Curve), std::end(DehisserWork.dw_Curve), 1.0f);
    // Set here too, because SetDehisserGain returns without it when the factor was already that of
    // 0 dB.
    DehisserWork.dw_SettingsChanged = 1;
}

int BeginMasterFilterEdit(MixMaster* master, MasterFilterEdit* edit)
{
    if (!master || !edit)
        return 0;
    // The refusals come before any write, so a refused edit leaves the working values and `edit`
    // as they were.
    if (Settings.StudioBuffer % 10 != 0) {
        MsgBoxId(IdsMasterFilterBufferStep, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (Settings.StudioBuffer < 8000) {
        MsgBoxId(IdsMasterFilterSmallBuffer, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    ProjektInfo* project = CurrentProjekt;
    if (!project)
        return 0;
    edit->master = master;
    edit->project = project;
    // Kept by value, since TestMasterFilter overwrites both the record and the project's curve
    // while the dialog is still open.
    edit->saved = master->mm_Dehisser;
    std::memcpy(edit->savedCurve, project->pi_MasterFilterCurve, sizeof edit->savedCurve);
    DehisserWork.dw_CurveEdit = 1;
    DehisserWork.dw_Inverse = 0;
    LoadDehisserWork(master->mm_Dehisser);
    LoadDehisserCurve(project);
    DehisserWork.dw_DialogOpen = 1;
    gOpenEdit = edit;
    return 1;
}

void EndMasterFilterEdit(MasterFilterEdit* edit, int ok)
{
    if (!edit || !edit->master)
        return;
    if (ok) {
        StoreDehisserWork(&edit->master->mm_Dehisser);
        StoreDehisserCurve(edit->project);
    } else {
        edit->master->mm_Dehisser = edit->saved;
        if (edit->project)
            std::memcpy(edit->project->pi_MasterFilterCurve, edit->savedCurve, sizeof edit->savedCurve);
        LoadDehisserWork(edit->saved);
        // Taken from the snapshot, not through LoadDehisserCurve, so it also works without a
        // project; LoadDehisserWork has already marked the change.
        std::memcpy(DehisserWork.dw_Curve, edit->savedCurve, sizeof DehisserWork.dw_Curve);
    }
    DehisserWork.dw_DialogOpen = 0;
    DehisserWork.dw_CurveEdit = 0;
    // Needed after Cancel as well: a test may have handed the engine values that are now
    // withdrawn.
    MasterMarks.DehisserRestart = 1;
    if (gOpenEdit == edit)
        gOpenEdit = nullptr;
}

int TestMasterFilter()
{
    MasterFilterEdit* edit = gOpenEdit;
    if (!edit || !edit->master)
        return 0;
    StoreDehisserWork(&edit->master->mm_Dehisser);
    // StoreDehisserWork does not write the block size, so it is set separately.
    edit->master->mm_Dehisser.dh_BlockSize = kMasterDehisserBlock;
    // Marked before TogglePlay, so the restart is already pending when playback changes.
    MasterMarks.DehisserRestart = 1;
    StoreDehisserCurve(edit->project);
    return TogglePlay(edit->project, 0);
}
