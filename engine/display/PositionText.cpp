/*
 * Turns sample positions into the texts a user reads and parses typed times back into samples.
 * FormatPosition chooses a formatter by the project's time unit; the time-code formatters meet in
 * WriteTimeCode and FrameOf, the grouped numbers in GroupDigits. The parsers take a text either as
 * one run of digits (DigitsOf) or as colon fields from the right (SplitFields), and clamp their
 * 32-bit results. Milliseconds are computed from n + 0.5, the middle of a sample, but frame
 * numbers from the plain position. Both directions read TimeCodeFps, so a time code must be read
 * back under the value it was written with.
 */
#include "engine/display/PositionText.h"

#include "engine/EngineState.h"
#include "store/Projekt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void GroupDigits(int64_t n, char* text)
{
    // The magnitude as unsigned, so that the most negative number has one too.
    const bool negative = n < 0;
    uint64_t v = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    char digits[32];
    const int count = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(v));
    int o = 0;
    if (negative)
        text[o++] = '-';
    for (int i = 0; i < count; ++i) {
        // A point goes in front of a digit when the digits left, itself included, are a multiple
        // of three: 1234567 gets points before its second and fifth digits.
        if (i > 0 && (count - i) % 3 == 0)
            text[o++] = '.';
        text[o++] = digits[i];
    }
    text[o] = 0;
}

int32_t TimeCodeFrameRate()
{
    return TimeCodeFps;
}

// Time code from the milliseconds and the frame within the second.
void WriteTimeCode(long seconds, long frame, char* text)
{
    const long s = seconds % 60;
    const long minutes = seconds / 60;
    const long h = minutes / 60;
    const long m = minutes % 60;
    if (TimeCodeFrameRate() == 1000) {
        if (h > 0)
            std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%02ld:%03ld", h, m, s, frame);
        else
            std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%03ld", m, s, frame);
    } else {
        if (h > 0)
            std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%02ld:%02ld", h, m, s, frame);
        else
            std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%02ld", m, s, frame);
    }
}

// Counts the whole frames since position 0 and keeps the remainder within the second: 66150
// samples at 44100 Hz and 25 frames are 37.5 frames, so 37 % 25 = 12.
long FrameOf(double position, int32_t rate)
{
    const int32_t fps = TimeCodeFrameRate();
    if (fps <= 0)
        return 0;
    return static_cast<long>(static_cast<int64_t>(position * fps / rate) % fps);
}

} // namespace

void FormatSampleCount(int32_t n, char* text)
{
    GroupDigits(n, text);
}

void FormatSampleCount64(int64_t n, char* text)
{
    GroupDigits(n, text);
}

void FormatMilliseconds(const ProjektInfo* project, int32_t n, char* text)
{
    const int32_t rate = project->pi_SampleRate;
    // The half sample makes a typed time read back unchanged: at 44100 Hz, 1 ms is 44.1 samples
    // and is stored as 44, which alone would be 0.998 ms and show as 0; 44.5 samples give 1.009 ms
    // and show as 1.
    const int64_t ms = rate > 0 ? static_cast<int64_t>((n + 0.5) * 1000.0 / rate) : 0;
    // The milliseconds of a 32-bit position at a low rate can pass 2^31: group them as 64 bits.
    GroupDigits(ms, text);
    int o = 0;
    while (text[o])
        ++o;
    std::snprintf(text + o, kPositionTextChars - o, " ms");
}

void FormatTimeCode(const ProjektInfo* project, int32_t n, char* text)
{
    FormatTimeCodeAtRate(project->pi_SampleRate, n, text);
}

void FormatTimeCodeAtRate(int32_t rate, int64_t n, char* text)
{
    if (rate <= 0) {
        std::snprintf(text, kPositionTextChars, "00:00:00");
        return;
    }
    // Adding half a sample cannot push a whole position into the next second, so the seconds here
    // and the frame from FrameOf agree: sample 44099 at 44100 Hz gives 999 ms, still second 0.
    const int64_t ms = static_cast<int64_t>((static_cast<double>(n) + 0.5) * 1000.0 / rate);
    WriteTimeCode(static_cast<long>(ms / 1000), FrameOf(static_cast<double>(n), rate), text);
}

void FormatTimeCodeExact(const ProjektInfo* project, double position, char* text)
{
    const int32_t rate = project->pi_SampleRate;
    if (rate <= 0) {
        std::snprintf(text, kPositionTextChars, "00:00:00");
        return;
    }
    const double ms = static_cast<double>(static_cast<int64_t>((position + 0.5) * 1000.0 / rate));
    WriteTimeCode(static_cast<long>(static_cast<int64_t>(ms * 0.001)), FrameOf(position, rate), text);
}

// Takes whole bars off first, then splits the remaining ticks into beats. At 44100 Hz, tempo 120,
// 4/4 and 384 ticks, sample 55125 is 1250 ms: bar 0 and 960 ticks, which are beat 2 and 192 ticks,
// shown as "001:03:192".
void FormatBarsBeats(const ProjektInfo* project, int32_t n, int fromZero, char* text)
{
    const double rate = project->pi_SampleRate;
    const double N = project->pi_BeatsPerBar;
    const double D = project->pi_BeatUnit;
    const double T = project->pi_Tempo;
    const int64_t Q = project->pi_PPQ;
    int64_t bar = 0, beat = 0, ticks = 0;
    // When one of these values is unusable the three counters stay 0, so a length reads
    // "000:00:000" and a position "001:01:000".
    if (rate > 0 && N > 0 && D > 0 && T > 0 && Q > 0) {
        const double ms = (n + 0.5) * 1000.0 / rate;
        bar = static_cast<int64_t>(ms * T / N / 60000.0);
        ticks = static_cast<int64_t>((ms - bar * N * 60000.0 / T) * Q * T / 60000.0);
        beat = static_cast<int64_t>(D * ticks / Q) / 4;
        ticks = ticks - 4 * Q * beat / static_cast<int64_t>(D);
        // The last tick of a beat is shown as the next beat: a position a hair before a beat
        // (the rounding of a sample) reads as that beat, and the next bar follows from it.
        if (ticks == Q - 1) {
            ticks = 0;
            ++beat;
        }
        // In 4/4, tick 383 of beat 3 has just become beat 4, which must be shown as beat 0 of the
        // following bar.
        if (beat == static_cast<int64_t>(N)) {
            beat = 0;
            ++bar;
        }
    }
    if (!fromZero) {
        ++bar;
        ++beat;
    }
    std::snprintf(text, kPositionTextChars, "%03ld:%02ld:%03ld", static_cast<long>(bar),
                  static_cast<long>(beat), static_cast<long>(ticks));
}

void FormatCdTimeAtRate(int32_t rate, int32_t n, char* text)
{
    if (rate <= 0) {
        std::snprintf(text, kPositionTextChars, "00:00:00");
        return;
    }
    const int64_t ms = static_cast<int64_t>((n + 0.5) * 1000.0 / rate);
    // Frames come from the sample count, not from the truncated milliseconds, which would lose
    // part of a frame: 45000 samples at 44100 Hz are 76 whole frames, shown as second 1, frame 1.
    const int64_t frames = static_cast<int64_t>(static_cast<double>(n) * 75.0 / rate) % 75;
    std::snprintf(text, kPositionTextChars, "%02ld:%02ld:%02ld", static_cast<long>(ms / 60000),
                  static_cast<long>((ms / 1000) % 60), static_cast<long>(frames));
}

void FormatCdTime(const ProjektInfo* project, int32_t n, char* text)
{
    FormatCdTimeAtRate(project->pi_SampleRate, n, text);
}

void FormatPosition(const ProjektInfo* project, int32_t n, int fromZero, char* text)
{
    switch (project->pi_TimeUnit) {
    case TU_SAMPLES: FormatSampleCount(n, text); break;
    case TU_MILLISECONDS: FormatMilliseconds(project, n, text); break;
    case 3:
    case 4:
    case 5: FormatTimeCode(project, n, text); break;
    case TU_BARS: FormatBarsBeats(project, n, fromZero, text); break;
    case TU_CDTIME: FormatCdTime(project, n, text); break;
    default: break;
    }
}

// ---- Reading times back ----------------------------------------------------------------------

namespace {

// Converting a double outside the integer's range is undefined in C++, so both limits are tested
// before the cast.
int32_t ClampToInt32(double v)
{
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Signs and separators are dropped alike, so "-5" reads as 5; a null or digitless text gives 0.
int64_t DigitsOf(const char* text)
{
    int64_t v = 0;
    for (int i = 0; text && i < kTimeTextChars && text[i]; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            v = v * 10 + (text[i] - '0');
    return v;
}

// The colon-separated fields of a text, rightmost first, each read as a decimal number that
// stops at the first character that is no digit (a sign first is allowed). At most four.
int SplitFields(const char* text, long* fields)
{
    // The colon put in front lets the leftmost field be found like the others, and makes an empty
    // text one field of 0. "1:02:03" fills fields with 3, 2, 1 and returns 3.
    char buffer[kTimeTextChars + 2] = ":";
    std::snprintf(buffer + 1, sizeof buffer - 1, "%.*s", kTimeTextChars, text ? text : "");
    int count = 0;
    for (int i = static_cast<int>(std::strlen(buffer)) - 1; i >= 0 && count < 4; --i) {
        if (buffer[i] != ':')
            continue;
        fields[count++] = std::strtol(buffer + i + 1, nullptr, 10);
        buffer[i] = 0;
    }
    return count;
}

} // namespace

int32_t TextToSamples(const char* text)
{
    const int64_t v = DigitsOf(text);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

int32_t TextMsToSamples(const ProjektInfo* project, const char* text)
{
    if (!project)
        return 0;
    return ClampToInt32(static_cast<double>(DigitsOf(text)) * project->pi_SampleRate * 0.001);
}

double TextSMPTEToSamplesFloat(const ProjektInfo* project, const char* text)
{
    if (!project)
        return 0.0;
    return TextTimeCodeAtRateFloat(project->pi_SampleRate, text);
}

double TextTimeCodeAtRateFloat(int32_t rate, const char* text)
{
    long fields[4] = {};
    const int count = SplitFields(text, fields);
    const double fps = TimeCodeFps > 0 ? TimeCodeFps : TimeCodeFpsStart;
    // The frame entry is a placeholder, since a frame's length depends on fps. At 25 frames,
    // "01:02:12" is 480 + 2000 + 60000 = 62480 ms, or 2755368 samples at 44100 Hz.
    constexpr double unit[4] = {0.0, 1000.0, 60000.0, 3600000.0};
    double ms = 0.0;
    for (int i = 0; i < count; ++i)
        ms += i == 0 ? fields[0] * 1000.0 / fps : fields[i] * unit[i];
    return rate * ms * 0.001;
}

int32_t TextTimeCodeAtRate(int32_t rate, const char* text)
{
    return ClampToInt32(TextTimeCodeAtRateFloat(rate, text));
}

int32_t TextSMPTEToSamples(const ProjektInfo* project, const char* text)
{
    return ClampToInt32(TextSMPTEToSamplesFloat(project, text));
}

int32_t TextBarsToSamples(const ProjektInfo* project, const char* text, int isLength)
{
    if (!project || project->pi_Tempo <= 0.0)
        return 0;
    long fields[4] = {};
    const int count = SplitFields(text, fields);
    const double ticks = count > 0 ? static_cast<int16_t>(fields[0]) : 0;
    const double beats = count > 1 ? static_cast<int16_t>(fields[1]) : 0;
    const double bars = count > 2 ? static_cast<int16_t>(fields[2]) : 0;
    // Bars and beats of a position start at 1 but ticks at 0, as FormatBarsBeats writes them. In
    // 4/4 at tempo 120, position "2:1:0" is one bar, 2000 ms.
    const double base = isLength ? 0.0 : 1.0;
    const double tempo = project->pi_Tempo;
    const double ppq = project->pi_PPQ > 0 ? project->pi_PPQ : 384;
    double ms = ticks * 60000.0 / ppq / tempo + (beats - base) * 60000.0 / tempo +
                (bars - base) * project->pi_BeatsPerBar * 60000.0 / tempo;
    // Omitted fields count as 0, which the base of 1 makes negative in a position text.
    if (ms < 0)
        ms = 0;
    return ClampToInt32(project->pi_SampleRate * ms * 0.001);
}
