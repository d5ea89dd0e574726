/*
 * Turns project and play-list values into the short texts of the info line. Positions go through
 * FormatPosition, whose third argument is 0 for a point in time and 1 for a length; levels are
 * worked out here in dB. The finished line goes into the caller's buffer with a limit of
 * kInfoLineChars, so that buffer must hold that many bytes.
 */
#include "shell/InfoLine.h"

#include "engine/display/PositionText.h"
#include "store/PlayList.h"
#include "store/Projekt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int FormatRangeInfoText(const ProjektInfo* project, char* text)
{
    const RangeInfo& r = project->pi_RangeInfo;
    // Only ri_Left marks a missing range. text is then left as it was, so the result tells whether
    // a new line was written.
    if (r.ri_Left < 0)
        return 0;
    char a[kPositionTextChars] = "", l[kPositionTextChars] = "", e[kPositionTextChars] = "";
    if (r.ri_Left == r.ri_Right) {
        FormatPosition(project, r.ri_Left, 0, a);
        std::snprintf(text, kInfoLineChars, "P: %s", a);
        return 1;
    }
    // A range dragged backwards has ri_Left above ri_Right: 900 and 300 give start 300, length 600
    // and end 900.
    const int32_t start = std::min(r.ri_Left, r.ri_Right);
    const int32_t end = std::max(r.ri_Left, r.ri_Right);
    FormatPosition(project, start, 0, a);
    FormatPosition(project, end - start, 1, l);
    FormatPosition(project, end, 0, e);
    std::snprintf(text, kInfoLineChars, "S: %s  L: %s E: %s", a, l, e);
    return 1;
}

void FormatObjectInfoText(const ProjektInfo* project, const PlayListEntry* o, int kind, char* text)
{
    char a[kPositionTextChars] = "", b[kPositionTextChars] = "", c[kPositionTextChars] = "";
    switch (kind) {
    case 0: {
        // The division and the logarithm need a positive value, so zero or less counts as 1, shown
        // as -96.3 dB. Half of 65536 shows as -6.0 dB.
        const double v = o->pl_Volume > 0 ? o->pl_Volume : 1;
        std::snprintf(a, sizeof a, "%1.1f dB", -20.0 * std::log10(65536.0 / v));
        std::snprintf(text, kInfoLineChars, "V: %s", a);
        break;
    }
    case 1:
        FormatPosition(project, o->pl_Pos, 0, a);
        std::snprintf(text, kInfoLineChars, "S: %s", a);
        break;
    case 2:
        FormatPosition(project, o->pl_PosEnd, 0, a);
        std::snprintf(text, kInfoLineChars, "E: %s", a);
        break;
    case 3:
        FormatPosition(project, o->pl_FadeIn, 1, a);
        std::snprintf(text, kInfoLineChars, "SO: %s", a);
        break;
    case 4:
        FormatPosition(project, o->pl_FadeOut, 1, a);
        std::snprintf(text, kInfoLineChars, "EO: %s", a);
        break;
    case 5:
        FormatPosition(project, o->pl_Pos, 0, a);
        FormatPosition(project, o->pl_PosEnd, 0, c);
        // pl_CrossPoint counts from pl_Pos, and 0 means none: position 1000 with 200 puts X at
        // 1200.
        if (o->pl_CrossPoint != 0) {
            FormatPosition(project, o->pl_Pos + o->pl_CrossPoint, 0, b);
            std::snprintf(text, kInfoLineChars, "S: %s X: %s E: %s", a, b, c);
        } else {
            std::snprintf(text, kInfoLineChars, "S: %s E: %s", a, c);
        }
        break;
    default:
        break;
    }
}

void FormatVolumePanInfoText(const ProjektInfo* project, const PlayListEntry* point, int pan, char* text)
{
    const double v = point->pl_Value;
    char level[64];
    if (!pan) {
        // Curve values are shifted up by 32768, so 0 is half of 65536, or -6.0 dB. At -32768 the
        // divisor would be zero, hence the fixed text.
        if (v <= -32768)
            std::snprintf(level, sizeof level, "%.1f dB", -90.0);
        else
            std::snprintf(level, sizeof level, "%.1f dB", -20.0 * std::log10(65536.0 / (v + 32768.0)));
    } else if (v > 0) {
        std::snprintf(level, sizeof level, "Right %.1f dB", -20.0 * std::log10(32768.0 / (32768.0 - v)));
    } else if (v < 0) {
        // The same guard for the left side; -16384 leaves half of 32768 and shows "Left -6.0 dB".
        if (v + 32768 <= 0)
            std::snprintf(level, sizeof level, "Left off");
        else
            std::snprintf(level, sizeof level, "Left %.1f dB", -20.0 * std::log10(32768.0 / (v + 32768.0)));
    } else {
        // The middle: both sides at full level.
        std::snprintf(level, sizeof level, "%.1f dB", 0.0);
    }
    char position[kPositionTextChars] = "";
    FormatPosition(project, point->pl_Left, 0, position);
    std::snprintf(text, kInfoLineChars, "P: %s   %s", position, level);
}
