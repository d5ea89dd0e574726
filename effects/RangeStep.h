#pragma once
// The frame of the commands that change a wave project's range in place with one undo copy
// (amplitude, phase, reverse, difference, fade, echo, filter): the range they work on, the
// transaction and the undo copy that make them one step, the abort check while the channels are
// worked, and what follows (the overview, the change count, the redraw, the save and the VIPs
// that play the project). The work on the channel records between Begin and Finish is the
// command's own.
//
// GUI thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "store/WavTransaction.h"

struct ProjektInfo;
struct SampleInfo;

// The project's channel records in order.
std::vector<SampleInfo*> ChannelRecords(ProjektInfo* project);

class RangeStep {
public:
    // Takes the project's range in frames, ordered and clipped to the project; an empty range
    // says so ("need a range") and leaves the step without one.
    explicit RangeStep(ProjektInfo* project);
    RangeStep(const RangeStep&) = delete;
    RangeStep& operator=(const RangeStep&) = delete;

    bool HasRange() const { return m_left < m_right; }
    int32_t Left() const { return m_left; }
    int32_t Right() const { return m_right; }

    // Opens the transaction over the range and takes the undo copy of the kind; the abort check
    // is on from here. false when either failed (nothing was changed).
    bool Begin(int32_t undoKind);
    // After the channels were worked: rebuilds the overview of count frames from first (none
    // for count 0, where the work kept it), ends the abort check, counts the change, redraws,
    // saves and redraws the VIPs that play the project (redrawVips). The transaction's result.
    int Finish(int32_t first, int32_t count, bool redrawVips);

private:
    ProjektInfo* m_project;
    int32_t m_left = 0;
    int32_t m_right = 0;
    std::optional<WavTransaction> m_step;
};
