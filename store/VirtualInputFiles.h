// The WAV files the two virtual inputs play instead of their tone, kept in the settings file
// ([Paths] VirtualInputFile1 and VirtualInputFile2; an empty or missing key: the tone). The
// System dialog sets them; the next open of a virtual input plays its file in a loop.
//
// GUI thread only.
#pragma once

#include <string>

// The file of virtual input `index` (0 or 1); "" for the tone.
const std::string& VirtualInputFile(int index);
// Sets it and gives the input its source (the file, or the tone for "").
void SetVirtualInputFile(int index, const std::string& path);
// Reads both keys and gives the inputs their sources; the program calls it after LoadSettings.
void LoadVirtualInputFiles();
// Writes the keys whose value changed since the load; SaveSettings calls it.
void SaveVirtualInputFiles();
