// The mixer's layout from the skins: a left panel, one strip per track (two tracks share one
// 110-pixel cell), the master section, the right panel and the strip scroller. The places and
// sizes are fixed in pixels; only the number of visible cells and the master section change
// the window's width.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct VipMixerState;

// Initialises the root of every new project and, for a VIP, builds the whole mixer and sets
// its controls from the VIP.
void BuildVipMixer(VipMixerState* mixer);
// Shows the master section while the tracks play through it and hides it otherwise (output
// mode 2); a call that does not
// change whether it is shown changes nothing.
void ShowMixerMasterSection(ProjektInfo* project);

inline constexpr int32_t kMixerStripWidth = 110;
inline constexpr int32_t kMixerStripOriginX = 40;
inline constexpr int32_t kMixerRightPartWidth = 186;
inline constexpr int32_t kMixerMasterWidth = 111;
