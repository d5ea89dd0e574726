#pragma once
// The length texts of the generator and the record dialogs: a sample count as milliseconds or
// as time code and back, at a given rate. Time code uses a frames-per-second value (24, 25 or
// 30; 1000 means the last field counts milliseconds), normally the program-wide TimeCodeFps.
//
// Every function writes at most kPositionTextChars bytes (the terminator included).

#include <cstdint>

// The decimal digits of the text read as one number of milliseconds (every other character
// skipped, so "1.500 ms" reads as 1500 and "-2,5" as 25); samples = value x rate / 1000,
// truncated.
int64_t ParseMsToSamples(int32_t rate, const char* text);
// Fields separated by ':' from the right: frames at fps (milliseconds with 1000), seconds,
// minutes, hours; further fields are ignored. Each field is the number at its start (digits
// up to the first other character). Samples = rate x ms / 1000, truncated.
int64_t ParseTimeToSamples(int32_t rate, const char* text, int32_t fps);
// The length in whole milliseconds, written in groups of three digits, then " ms".
void FormatSamplesAsMs(int32_t rate, int64_t samples, char* text);
// "mm:ss:ff" below an hour, "hh:mm:ss:ff" from one on; with fps 1000 the last field has three
// digits. Rate 0 gives "00:00:00".
void FormatSamplesAsTime(int32_t rate, int64_t samples, int32_t fps, char* text);
