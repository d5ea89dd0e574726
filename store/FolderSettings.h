// The check of the folder settings of [Paths] when the settings are read (LoadSettings): a value
// that can name no folder keeps its start value for the run, and the user is told once.
#pragma once

#include <string>

// The text that tells which folder settings the last LoadSettings replaced by their start
// values, one line each; empty when none. Given once: the next call returns empty. The file
// keeps the user's keys until the settings are changed.
std::string TakePathSettingsNotice();
