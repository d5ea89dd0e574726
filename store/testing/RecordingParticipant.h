#pragma once
// A participant that records every step the store tells it (tests): register it with
// ScopedProjektParticipant and count the steps by name.

#include "store/ProjektParticipants.h"

#include <string>
#include <vector>

class RecordingParticipant : public ProjektParticipant {
public:
    struct Step {
        std::string name;     // "ProjektCreated", "TrackAdded", "MarkersChanged", ...
        ProjektInfo* project = nullptr;
        SampleInfo* track = nullptr;
        int32_t rate = 0;
    };
    std::vector<Step> steps;

    // How many steps of that name were told (project null: for any project).
    int Count(const std::string& name, const ProjektInfo* project = nullptr) const
    {
        int n = 0;
        for (const Step& s : steps)
            if (s.name == name && (!project || s.project == project))
                ++n;
        return n;
    }
    // The names of the steps, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const Step& s : steps)
            out.push_back(s.name);
        return out;
    }

    const char* ParticipantName() const override { return "recording"; }
    void ProjektCreated(ProjektInfo* p) override { steps.push_back({"ProjektCreated", p}); }
    void TrackAdded(ProjektInfo* p, SampleInfo* t) override { steps.push_back({"TrackAdded", p, t}); }
    void TrackRemoving(ProjektInfo* p, SampleInfo* t) override { steps.push_back({"TrackRemoving", p, t}); }
    void ProjektDeleting(ProjektInfo* p) override { steps.push_back({"ProjektDeleting", p}); }
    void UndoRestored(ProjektInfo* p) override { steps.push_back({"UndoRestored", p}); }
    void RateChanged(ProjektInfo* p, int32_t rate) override { steps.push_back({"RateChanged", p, nullptr, rate}); }
    void MarkersChanged(ProjektInfo* p) override { steps.push_back({"MarkersChanged", p}); }
    void ProjektOpened(ProjektInfo* p) override { steps.push_back({"ProjektOpened", p}); }
};
