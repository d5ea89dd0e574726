#pragma once
// A level shown as a pair of lines in a wave project's window: the range's vertical extent
// becomes +-level, which the window draws as the range's upper and lower edge. The dynamics and
// silence dialogs show their thresholds this way. GUI thread only.

#include <cstdint>

struct ProjektInfo;

// Level in dB of the first channel's largest value; wave projects only. The range keeps its
// samples and tracks; it also becomes the previous range.
void ShowThresholdLines(ProjektInfo* project, int32_t levelDb);
// The same with a level in fractions of a dB (the declipping's clip level).
void ShowDeclipThreshold(ProjektInfo* project, double levelDb);
