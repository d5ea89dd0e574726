// The mixer of every project: its root, panels, strips and meters, kept here by project
// because the store's records do not carry the toolkit's records.

#include "mixer/VipMixer.h"

#include <algorithm>
#include <map>

#include "mixer/MixerLayout.h"
#include "mixer/MixerTexts.h"
#include "mixer/StripControls.h"
#include "platform/StringTable.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"

namespace {

// Null until SetOpenMixerWindowQuery is called; OpenMixerWindowOps then answers that no window is
// open, so the rest of the mixer also works without one.
OpenMixerWindowQuery gOpenMixerWindow = nullptr;

// Keyed by the project's address, so an entry has to be erased before that address can serve
// another project: InitVipMixer would find the old entry and build nothing.
std::map<const ProjektInfo*, std::unique_ptr<VipMixerState>>& Mixers()
{
    static std::map<const ProjektInfo*, std::unique_ptr<VipMixerState>> mixers;
    return mixers;
}

ProjektInfo* TheMixerVip = nullptr;

// Counts only VIPs that have an entry here. DeleteVipMixer asks before it erases, so the project
// being deleted is still counted.
int OpenVipCount()
{
    int n = 0;
    for (const auto& [project, state] : Mixers())
        n += IsVip(project) ? 1 : 0;
    return n;
}

} // namespace

std::string MixerText(int id)
{
    return GetStringById(id);
}

SkinList& MixerSkins()
{
    // The lambda runs once, at the first call, so callers get an initialised list even if
    // InitSkinPath has not run yet.
    static SkinList list = [] {
        SkinList l;
        InitSkinList(&l, "");
        return l;
    }();
    return list;
}

int InitSkinPath(const char* folder)
{
    // Bitmaps loaded from the earlier folder are freed before the list is set up again for the new
    // one.
    FreeSkinList(&MixerSkins());
    InitSkinList(&MixerSkins(), folder);
    return 1;
}

int FreeSkinBitmaps()
{
    FreeSkinList(&MixerSkins());
    return 1;
}

VipMixerState* GetVipMixer(const ProjektInfo* project)
{
    auto it = Mixers().find(project);
    return it == Mixers().end() ? nullptr : it->second.get();
}

MixerRoot* GetMixerRoot(const ProjektInfo* project)
{
    VipMixerState* vm = GetVipMixer(project);
    return vm ? &vm->vm_Root : nullptr;
}

TrackMixerState* GetTrackMixer(ProjektInfo* project, int32_t i)
{
    VipMixerState* vm = GetVipMixer(project);
    if (!vm || i < 0 || i > 4096)
        return nullptr;
    // Fills the gap up to and including i: with 2 entries, i = 4 adds three. Each state is its own
    // heap object, so pointers handed out earlier survive the growth of the vector.
    while (int32_t(vm->vm_Tracks.size()) <= i) {
        auto t = std::make_unique<TrackMixerState>();
        for (LedMeter* m : {&t->tm_HeaderMeters[0], &t->tm_HeaderMeters[1], &t->tm_MixerMeters[0], &t->tm_MixerMeters[1]})
            m->lm_Decay = 0.95;
        vm->vm_Tracks.push_back(std::move(t));
    }
    return vm->vm_Tracks[size_t(i)].get();
}

// Without a mixer the current root stays as it was, so callers must look at the result before they
// use SCtrlRoot for this project.
MixerRoot* MakeMixerCurrent(ProjektInfo* project)
{
    MixerRoot* root = GetMixerRoot(project);
    if (root)
        SCtrlRoot = root;
    return root;
}

ProjektInfo* GetMixerVip() { return TheMixerVip; }

void SetOpenMixerWindowQuery(OpenMixerWindowQuery query)
{
    gOpenMixerWindow = query;
}

OpenMixerWindowQuery InstalledOpenMixerWindowQuery()
{
    return gOpenMixerWindow;
}

MixerWindowOps* OpenMixerWindowOps()
{
    return gOpenMixerWindow ? gOpenMixerWindow() : nullptr;
}

// Null clears the choice; a project that is not a VIP is ignored and the earlier choice stays. The
// window pointers of the roots are left to AttachMixerWindow.
void SetMixerVip(ProjektInfo* project)
{
    if (!project || IsVip(project))
        TheMixerVip = project;
}

int IsMixerShown(const ProjektInfo* project)
{
    // The root's pointer tells which mixer was attached, the query whether a window is open now;
    // both must hold.
    MixerRoot* root = GetMixerRoot(project);
    return root && root->mr_Window && OpenMixerWindowOps() ? 1 : 0;
}

void InitVipMixer(ProjektInfo* project)
{
    if (!project || GetVipMixer(project))
        return;
    auto state = std::make_unique<VipMixerState>();
    state->vm_Project = project;
    VipMixerState* vm = state.get();
    // Entered in the map before building, so GetVipMixer and GetTrackMixer already find the
    // project while BuildVipMixer runs. The move passes on ownership only, so vm stays valid.
    Mixers()[project] = std::move(state);
    for (LedMeter& m : vm->vm_MasterMeters)
        m.lm_Decay = 0.95;
    BuildVipMixer(vm);
}

int CloseMixerWindow(ProjektInfo* project)
{
    MixerRoot* root = GetMixerRoot(project);
    if (!project)
        return 0;
    if (root && root->mr_Window) {
        MixerWindowOps* window = root->mr_Window;
        // Cleared before Close, so a call that comes back here during closing finds no window and
        // does not close it twice.
        root->mr_Window = nullptr;
        window->Close();
    }
    return 1;
}

void DeleteVipMixer(ProjektInfo* project)
{
    VipMixerState* vm = GetVipMixer(project);
    if (!vm)
        return;
    // The root is current while its controls are freed. The order below matters: the window goes
    // before the tree it shows, and SCtrlRoot is cleared before the erase destroys the root it
    // points to. Afterwards no root is current until one is set again.
    SCtrlRoot = &vm->vm_Root;
    const bool onlyVip = IsVip(project) && OpenVipCount() == 1;
    if (vm->vm_Root.mr_Ctrl.sc_Type == SC_ROOT) {
        if (onlyVip || project == TheMixerVip)
            CloseMixerWindow(project);
        FreeSCtrl(&vm->vm_Root.mr_Ctrl);
    }
    if (project == TheMixerVip)
        TheMixerVip = nullptr;
    SCtrlRoot = nullptr;
    Mixers().erase(project);
}

int HasVipMixer(const ProjektInfo* project)
{
    return GetVipMixer(project) ? 1 : 0;
}

void AttachMixerWindow(ProjektInfo* project)
{
    if (!IsVip(project) || !GetVipMixer(project))
        return;
    // Read before SetMixerVip overwrites it; the old root must lose its window pointer, or
    // IsMixerShown would report two projects as shown.
    ProjektInfo* previous = TheMixerVip;
    MixerRoot* root = MakeMixerCurrent(project);
    if (previous && previous != project)
        if (MixerRoot* old = GetMixerRoot(previous))
            old->mr_Window = nullptr;
    if (previous == project)
        return;
    SetMixerVip(project);
    MixerWindowOps* const window = OpenMixerWindowOps();
    // May be null: the project still becomes the mixer VIP, only without a window to resize or
    // repaint.
    root->mr_Window = window;
    if (window) {
        InvalidateSCtrl(&root->mr_Ctrl);
        window->ResizeToRoot();
        // A fader drag leaves this flag at 1; it is cleared so that the second request, made after
        // the resize, asks for the whole root.
        root->mr_PartialUpdate = 0;
        InvalidateSCtrl(&root->mr_Ctrl);
    }
}

namespace {

// Passes the events of a project's life on to the mixer. Projects that are not VIPs have an entry
// in the map too, so the handlers that refresh ask for the kind of project as well as for the
// mixer.
class MixerParticipant final : public ProjektParticipant {
public:
    const char* ParticipantName() const override { return "mixer"; }
    void ProjektCreated(ProjektInfo* project) override { InitVipMixer(project); }
    void ProjektOpened(ProjektInfo* project) override
    {
        if (!IsVip(project) || !GetVipMixer(project))
            return;
        UpdateMixerSwitches(project);
        RefreshVipMixer(project);
        ShowMixerMasterSection(project);
    }
    void UndoRestored(ProjektInfo* project) override
    {
        if (IsVip(project) && GetVipMixer(project)) {
            UpdateMixerSwitches(project);
            RefreshVipMixer(project);
        }
    }
    void TrackMixRestored(ProjektInfo* project) override
    {
        if (!IsVip(project))
            return;
        // The headers' mute and solo are the switches the step gave back; the mixer follows.
        SyncSoloToMixer(project);
        // Solo and mute are brought over first and the mixer is refreshed last, so that it shows
        // the restored switches. Only the refresh needs a built mixer.
        for (SampleInfo* t : ListItems<SampleInfo>(project->pi_Samples))
            SyncTrackMuteToMixer(project, t);
        if (GetVipMixer(project))
            RefreshVipMixer(project);
    }
    void ProjektDeleting(ProjektInfo* project) override { DeleteVipMixer(project); }
};

} // namespace

ProjektParticipant& MixerProjektParticipant()
{
    static MixerParticipant participant;
    return participant;
}
