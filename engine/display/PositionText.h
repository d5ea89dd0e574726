#pragma once
// Position texts: a sample position as the user reads it.
//
// Every place that shows a position or a length (the info line, rulers, the time display,
// dialogs, marker and range lists, the window title) writes it with these functions, so one
// position reads the same everywhere. FormatPosition picks the project's time unit
// (pi_TimeUnit): 1 samples, 2 milliseconds, 3..5 time code, 6 bars and beats, 7 CD time.
// Time code uses the program-wide TimeCodeFps (engine/EngineState.h); 1000 there means
// milliseconds in the last field.
//
// Every function writes a zero-terminated text of at most kPositionTextChars bytes (the
// terminator included) into the caller's buffer. A rate, tempo, beats per bar, beat unit or
// ticks value of 0 gives a defined text (zeros), never a division by zero.

#include <cstdint>

struct ProjektInfo;

inline constexpr int kPositionTextChars = 64;

// Time units of pi_TimeUnit.
enum : int32_t {
    TU_SAMPLES = 1,
    TU_MILLISECONDS = 2,
    TU_TIMECODE = 3,      // 4 and 5 format as time code too
    TU_BARS = 6,
    TU_CDTIME = 7,
};

// Digits in groups of three separated by points: "999", "1.000", "1.234.567".
void FormatSampleCount(int32_t n, char* text);
void FormatSampleCount64(int64_t n, char* text);
// FormatSampleCount of the position in milliseconds, then " ms".
void FormatMilliseconds(const ProjektInfo* project, int32_t n, char* text);
// "mm:ss:ff", or "hh:mm:ss:ff" from one hour on; with 1000 frames per second the last field
// has three digits and counts milliseconds.
void FormatTimeCode(const ProjektInfo* project, int32_t n, char* text);
void FormatTimeCodeAtRate(int32_t rate, int64_t n, char* text);
void FormatTimeCodeExact(const ProjektInfo* project, double position, char* text);
// "bar:beat:tick" ("%03ld:%02ld:%03ld"); counted from 1, or from 0 with fromZero (a length).
void FormatBarsBeats(const ProjektInfo* project, int32_t n, int fromZero, char* text);
// "mm:ss:ff" at 75 frames per second; minutes run past 59.
void FormatCdTimeAtRate(int32_t rate, int32_t n, char* text);
void FormatCdTime(const ProjektInfo* project, int32_t n, char* text);
// The position in the project's time unit; any other unit leaves the buffer as it was.
void FormatPosition(const ProjektInfo* project, int32_t n, int fromZero, char* text);

// ---- Reading times back ----------------------------------------------------------------------
// The parsers of the time fields: each reads at most kTimeTextChars characters of text and
// returns samples, the final value truncated toward zero. A null project reads as 0.

inline constexpr int kTimeTextChars = 19;

// The decimal digits of the text in order, every other character skipped ("1.234.567" reads as
// 1234567).
int32_t TextToSamples(const char* text);
// The digits as with TextToSamples are milliseconds.
int32_t TextMsToSamples(const ProjektInfo* project, const char* text);
// Time code: fields separated by ':' from the right: frames (at TimeCodeFps), seconds,
// minutes, hours; further fields are ignored.
int32_t TextSMPTEToSamples(const ProjektInfo* project, const char* text);
double TextSMPTEToSamplesFloat(const ProjektInfo* project, const char* text);
// The same at a given number of units per second (1000: milliseconds).
int32_t TextTimeCodeAtRate(int32_t rate, const char* text);
double TextTimeCodeAtRateFloat(int32_t rate, const char* text);
// Bars, beats and ticks ("bar:beat:tick" from the right: ticks, beats, bars), counted from 1 for
// a position and from 0 for a length (isLength); a negative result reads as 0.
int32_t TextBarsToSamples(const ProjektInfo* project, const char* text, int isLength);
