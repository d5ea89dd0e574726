#include "store/ChangeMarks.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "store/Crc32c.h"
#include "store/Lists.h"
#include "store/MixTypes.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/ProjektViews.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VipChunks.h"

namespace {

struct Noted {
    uint32_t sum;
    int32_t changes;
};

std::unordered_map<const ProjektInfo*, Noted> gNoted;

class Sum {
public:
    template <typename T>
    void Add(const T& value)
    {
        m_crc = Crc32c(m_crc, &value, sizeof value);
    }
    void Bytes(const void* data, size_t size) { m_crc = Crc32c(m_crc, data, size); }
    void Text(const char* text, size_t limit)
    {
        const size_t n = text ? strnlen(text, limit) : 0;
        Add(n);
        Bytes(text, n);
    }
    uint32_t Value() const { return m_crc; }

private:
    uint32_t m_crc = 0;
};

// A plug-in chain by what the file keeps of it: the record its host writes into the chain's
// chunk (plug-ins, their order and their states), or that there is none. The pointer alone
// missed a control turned without its window's own mark. The record is the plug-ins' names and
// control values (and the text of a plug-in's own state where it keeps one): a few microseconds
// per chain, well within what a change batch may spend.
void AddChain(Sum& sum, ProjektInfo* vip, SampleInfo* track, int which)
{
    std::vector<uint8_t> record;
    if (!CollectChainRecord(vip, track, which, record)) {
        sum.Add(int32_t(-1));
        return;
    }
    sum.Add(record.size());
    sum.Bytes(record.data(), record.size());
}

// The settings of a dynamics section; the rest is derived or running state.
void AddDynamics(Sum& sum, const DynamicsSection& d)
{
    sum.Add(d.ds_Attack);
    sum.Add(d.ds_Release);
    sum.Add(d.ds_Thres);
    sum.Add(d.ds_Ratio);
    sum.Add(d.ds_Gate);
    sum.Add(d.ds_Distortion);
    sum.Add(d.ds_DistDB);
    sum.Add(d.ds_Typ);
}

void AddEntries(Sum& sum, ProjektInfo* project)
{
    for (const PlayListEntry* e : ListItems<PlayListEntry>(project->pi_Ranges)) {
        sum.Add(e->pl_From);
        sum.Add(e->pl_To);
        sum.Add(e->pl_Low);
        sum.Add(e->pl_High);
        sum.Text(e->pl_Name, kPlNameChars);
        sum.Add(e->pl_KeptWord);
        sum.Add(e->pl_OrigTrack);
        sum.Add(e->pl_OrigPos);
    }
    sum.Add(int32_t(-1));
    // A marker's CD numbers are counted afresh from the markers: they are not the file's.
    for (const PlayListEntry* m : ListItems<PlayListEntry>(project->pi_Markers)) {
        sum.Add(m->pl_Left);
        sum.Add(m->pl_Flags);
        sum.Text(m->pl_Name, kPlNameChars);
        sum.Text(m->pl_ISRC, kIsrcChars);
    }
    sum.Add(int32_t(-1));
}

void AddProjectSettings(Sum& sum, const ProjektInfo* p)
{
    sum.Add(p->pi_SampleRate);
    sum.Add(p->pi_BeatsPerBar);
    sum.Add(p->pi_BeatUnit);
    sum.Add(p->pi_Tempo);
    sum.Add(p->pi_PPQ);
    sum.Add(p->pi_ProjektFlags);
    sum.Add(p->pi_CarriedWord);
    sum.Text(p->pi_VideoFile, sizeof p->pi_VideoFile);
    sum.Add(p->pi_VideoFlags & ~0x4u);
    sum.Add(p->pi_VideoOffset);
    sum.Add(p->pi_VideoFactor);
    sum.Add(p->pi_MixAttenuation);
    sum.Add(p->pi_OutputCount);
    sum.Add(p->pi_AutoFades);
    sum.Add(p->pi_CDOptions);
    sum.Bytes(p->pi_CDCatalog, sizeof p->pi_CDCatalog);
    sum.Text(p->pi_CDTitle, sizeof p->pi_CDTitle);
    for (const char* text : p->pi_InfoTexts)
        sum.Text(text, size_t(-1));
}

void AddMaster(Sum& sum, ProjektInfo* vip)
{
    sum.Bytes(vip->pi_MasterCurve, sizeof vip->pi_MasterCurve);
    const MixMaster* m = vip->pi_MixMaster;
    if (!m) {
        sum.Add(vip->pi_MasterImage);
        return;
    }
    sum.Bytes(m, offsetof(MixMaster, mm_Eq));
    sum.Add(m->mm_Eq);
    AddDynamics(sum, m->mm_Dynamics);
    AddDynamics(sum, m->mm_Limiter);
    for (const DynamicsSection& band : m->mm_Bands)
        AddDynamics(sum, band);
    sum.Add(m->mm_Multiband);
    sum.Add(m->mm_Dehisser);
    sum.Add(m->mm_Enhancer);
    for (int which = 1; which <= 3; ++which)
        AddChain(sum, vip, nullptr, which);
}

void AddTrack(Sum& sum, ProjektInfo* vip, SampleInfo* track)
{
    sum.Add(track->si_Volume);
    sum.Add(track->si_Pan);
    sum.Add(track->si_TrackFlags);
    sum.Text(track->si_ChannelLabel, sizeof track->si_ChannelLabel);
    sum.Text(track->si_TrackName, sizeof track->si_TrackName);
    sum.Text(OwnTrackRecordName(track), size_t(-1));
    sum.Add(track->si_RecordDevice);
    sum.Add(track->si_OutputDevice);
    sum.Add(track->si_RecordInput);
    if (const MixTrack* t = track->si_MixTrack) {
        // The audible flag follows mute and solo, gain and fader step the track's volume; the
        // filters' words are coefficients and history.
        sum.Add(t->mt_Flags & ~MT_AUDIBLE);
        sum.Add(t->mt_PanFactor);
        sum.Add(t->mt_Aux1Send);
        sum.Add(t->mt_Aux2Send);
        sum.Add(t->mt_Aux1SendDb);
        sum.Add(t->mt_Aux2SendDb);
        sum.Add(t->mt_Eq);
        AddDynamics(sum, t->mt_Dynamics);
        sum.Add(t->mt_Echo.es_Delay);
        sum.Add(t->mt_Echo.es_Decay);
        sum.Add(t->mt_Echo.es_Feedback);
        AddChain(sum, vip, track, 0);
    } else {
        sum.Add(track->si_MixImage);
    }
    for (const ListHeader* curve : {&track->si_VolumeCurve, &track->si_PanCurve}) {
        for (const PlayListEntry* p : ListItems<PlayListEntry>(*curve)) {
            sum.Add(p->pl_Left);
            sum.Add(p->pl_Right);
            sum.Add(p->pl_Value);
            sum.Add(p->pl_Flags);
        }
        sum.Add(int32_t(-1));
    }
    // The fields of an object's record in the file (its EQ and dynamics by their settings):
    // selection and the marks as drawn are no part of the arrangement.
    for (const PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
        sum.Add(o->pl_Projekt);
        sum.Add(o->pl_Sample);
        sum.Add(o->pl_From);
        sum.Add(o->pl_To);
        sum.Add(o->pl_Pos);
        sum.Add(o->pl_PosEnd);
        sum.Add(o->pl_Hotspot);
        sum.Add(o->pl_ObjFlags & ~(OBJ_SELECTED | OBJ_SELECTDRAWN | OBJ_LOCKDRAWN));
        sum.Add(o->pl_ForeColor);
        sum.Add(o->pl_Colour);
        sum.Add(o->pl_Group);
        sum.Add(o->pl_SavedGroup);
        sum.Add(o->pl_FadeIn);
        sum.Add(o->pl_FadeOut);
        sum.Add(o->pl_Volume);
        sum.Add(o->pl_KeptWord);
        sum.Add(o->pl_LoopStart);
        sum.Add(o->pl_LoopEnd);
        sum.Add(o->pl_XfadeWord);
        sum.Add(o->pl_FadeInCurve);
        sum.Add(o->pl_FadeOutCurve);
        sum.Text(o->pl_Name, kPlNameChars);
        sum.Add(o->pl_EffectWords);
        sum.Add(o->pl_OrigTrack);
        sum.Add(o->pl_OrigPos);
        sum.Add(o->pl_EQ);
        AddDynamics(sum, o->pl_Dynamics);
    }
    sum.Add(int32_t(-1));
}

uint32_t StoredSum(ProjektInfo* project)
{
    Sum sum;
    sum.Add(project->pi_Kind);
    AddProjectSettings(sum, project);
    AddEntries(sum, project);
    if (project->pi_Kind == PK_VIP) {
        AddMaster(sum, project);
        sum.Add(project->pi_Mode);
        for (SampleInfo* track : ListItems<SampleInfo>(project->pi_Samples))
            AddTrack(sum, project, track);
    }
    return sum.Value();
}

bool Marked(const ProjektInfo* project)
{
    return (project->pi_Kind == PK_VIP || project->pi_Kind == PK_WAVE) && !(project->pi_TempFlags & TMP_TEMPORARY);
}

} // namespace

void MarkStoredChanges(ProjektInfo* project)
{
    if (!project || !Marked(project))
        return;
    const uint32_t sum = StoredSum(project);
    auto [it, first] = gNoted.try_emplace(project, Noted{sum, project->pi_Changes});
    if (first)
        return;
    Noted& noted = it->second;
    if (noted.sum != sum && noted.changes == project->pi_Changes) {
        ++project->pi_Changes;
        ProjektViews().TitleChanged(project);
    } else if ((noted.changes == 0) != (project->pi_Changes == 0)) {
        // A road that raised the counter itself (the take manager did) left the title without
        // its " *": the title follows the counter here as well.
        ProjektViews().TitleChanged(project);
    }
    noted = {sum, project->pi_Changes};
}

void MarkStoredChanges()
{
    if (!SysBase)
        return;
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        MarkStoredChanges(p);
    for (ProjektInfo* p : ListItems<ProjektInfo>(SysBase->sb_PLProjekts))
        MarkStoredChanges(p);
}

void NoteStoredState(ProjektInfo* project)
{
    if (project && Marked(project))
        gNoted[project] = {StoredSum(project), project->pi_Changes};
}

void ForgetStoredState(const ProjektInfo* project)
{
    gNoted.erase(project);
}
