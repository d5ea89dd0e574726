/*
 * Converts sample counts to millisecond or time-code texts and back, with rate and frame rate
 * passed in instead of taken from a project. Parsing sums milliseconds in double and scales them
 * to samples once at the end. Formatting takes milliseconds from the middle of the sample and
 * shares the digit grouping of PositionText.
 */
#include "engine/display/TimeTexts.h"

#include "engine/display/PositionText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

int64_t ParseMsToSamples(int32_t rate, const char* text)
{
    double value = 0.0;
    for (const char* p = text; p && *p; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p)))
            value = value * 10.0 + (*p - '0');
    return static_cast<int64_t>(value * rate * 0.001);
}

int64_t ParseTimeToSamples(int32_t rate, const char* text, int32_t fps)
{
    // The added colon gives the leftmost field a separator as well, so the loop handles it like
    // the rest.
    std::string t = ":" + std::string(text ? text : "");
    double ms = 0.0;
    int field = 0;
    for (size_t at = t.rfind(':'); at != std::string::npos && field < 4; at = t.rfind(':')) {
        long value = 0;
        // The limit stops a long run of digits while the value is at most 999999999, which fits a
        // 32-bit long.
        for (size_t k = at + 1; k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])) && value < 100000000; ++k)
            value = value * 10 + (t[k] - '0');
        switch (field++) {
        case 0: ms = fps > 0 ? value * 1000.0 / fps : 0.0; break;
        case 1: ms += value * 1000.0; break;
        case 2: ms += value * 60000.0; break;
        default: ms += value * 3600000.0; break;
        }
        // Cutting the field off with its colon lets the next search find the field to its left.
        t.resize(at);
    }
    return static_cast<int64_t>(rate * ms * 0.001);
}

void FormatSamplesAsMs(int32_t rate, int64_t samples, char* text)
{
    const int64_t ms = rate > 0 ? static_cast<int64_t>((samples + 0.5) * 1000.0 / rate) : 0;
    FormatSampleCount64(ms, text);
    std::strncat(text, " ms", kPositionTextChars - std::strlen(text) - 1);
}

void FormatSamplesAsTime(int32_t rate, int64_t samples, int32_t fps, char* text)
{
    if (rate <= 0 || fps <= 0) {
        std::snprintf(text, kPositionTextChars, "00:00:00");
        return;
    }
    const int64_t ms = static_cast<int64_t>((samples + 0.5) * 1000.0 / rate);
    const long hours = static_cast<long>(ms / 3600000);
    const long minutes = static_cast<long>((ms / 60000) % 60);
    const long seconds = static_cast<long>((ms / 1000) % 60);
    // At 48000 Hz and 30 frames, 49600 samples are 31 whole frames, shown as frame 1 of second 1.
    const long f = static_cast<long>(static_cast<int64_t>(static_cast<double>(samples) * fps / rate) % fps);
    if (fps == 1000) {
        if (hours == 0)
            std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%03ld", minutes, seconds, f);
        else
            std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%02ld:%03ld", hours, minutes, seconds, f);
    } else if (hours == 0) {
        std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%02ld", minutes, seconds, f);
    } else {
        std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%02ld:%02ld", hours, minutes, seconds, f);
    }
}
