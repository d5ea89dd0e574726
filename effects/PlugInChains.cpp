// The plug-in chains of a project over its life.

#include "effects/PlugInChains.h"

#include <map>
#include <vector>

#include "engine/plugins/PlugInChain.h"
#include "platform/StringTable.h"
#include "store/Messages.h"
#include "store/MixTypes.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"

void DeleteProjectChains(ProjektInfo* project)
{
    DestroyProjectChains(project);
}

void NoteChainEdited(DxChain* chain)
{
    if (!chain || chain->dc_Mode != DX_REALTIME)
        return;
    ProjektInfo* vip = chain->dc_Project;
    if (!vip || vip->pi_Kind != PK_VIP)
        return;
    ++vip->pi_Changes;
    ProjektViews().TitleChanged(vip);
}

namespace {

DxChain** ChainSlot(ProjektInfo* vip, SampleInfo* track, int which)
{
    if (!vip || vip->pi_Kind != PK_VIP)
        return nullptr;
    if (which == 0)
        return track && track->si_MixTrack ? &track->si_MixTrack->mt_Chain : nullptr;
    MixMaster* m = vip->pi_MixMaster;
    if (!m)
        return nullptr;
    return which == 1 ? &m->mm_MasterChain : which == 2 ? &m->mm_BusChain1 : &m->mm_BusChain2;
}

class EffectsParticipant final : public ProjektParticipant {
public:
    const char* ParticipantName() const override { return "effects"; }
    void ProjektDeleting(ProjektInfo* project) override
    {
        DeleteProjectChains(project);
        m_skipped.erase(project);
    }

    void ChainRecordRead(ProjektInfo* vip, SampleInfo* track, int which, const uint8_t* bytes, size_t size) override
    {
        DxChain** slot = ChainSlot(vip, track, which);
        if (!slot)
            return;
        DestroyEffectChain(slot, 1);
        int32_t skipped = 0;
        LoadEffectChain(bytes, size, vip, slot, DX_REALTIME, which == 0 ? DX_OWNER_TRACK : which == 1 ? DX_OWNER_MASTER
                                                                                                     : DX_OWNER_BUS,
                        &skipped);
        // An empty chain is no chain: the slot stays as the file's reader found it.
        if (*slot && ChainPlugInCount(*slot) == 0)
            DestroyEffectChain(slot, 1);
        m_skipped[vip] += skipped;
    }

    bool ChainRecordToWrite(ProjektInfo* vip, SampleInfo* track, int which, std::vector<uint8_t>& out) override
    {
        // An empty chain (a chain window opened and nothing put in yet) is no chain: the reader
        // drops one anyway, and the changed mark, which sums these records, must not see the
        // window's opening as a change.
        DxChain** slot = ChainSlot(vip, track, which);
        if (!slot || !*slot || ChainPlugInCount(*slot) == 0)
            return false;
        out = SaveEffectChain(*slot);
        return true;
    }

    void ProjektFileRead(ProjektInfo* project) override
    {
        auto it = m_skipped.find(project);
        if (it == m_skipped.end())
            return;
        const int32_t skipped = it->second;
        m_skipped.erase(it);
        if (skipped > 0)
            MsgBoxText(GetResString(IdsPlugInsSkipped));
    }

private:
    std::map<ProjektInfo*, int32_t> m_skipped;
};

} // namespace

ProjektParticipant& EffectsProjektParticipant()
{
    static EffectsParticipant participant;
    return participant;
}
