// The mixer's own texts in the string table, and the ids the mixer uses from it.
#pragma once

#include <string>

inline constexpr int kIdsSetupFileTitle = 203;   // "Name für Effekt-Setup-Datei..."
inline constexpr int kIdsFaderAutomation = 505;  // "Fader-Automation"
inline constexpr int kIdsLo = 65360;
inline constexpr int kIdsMi = 65361;
inline constexpr int kIdsHi = 65362;
inline constexpr int kIdsPan = 65363;
inline constexpr int kIdsRightOff = 65364;
inline constexpr int kIdsLeftOff = 65365;
inline constexpr int kIdsOff = 65366;
inline constexpr int kIdsDelay = 65367;
inline constexpr int kIdsDyn = 65368;
inline constexpr int kIdsZeroDb = 65369;   // "0 db"
inline constexpr int kIdsLeftPeak = 65370;
inline constexpr int kIdsRightPeak = 65371;
inline constexpr int kIdsAtt0 = 65372;
inline constexpr int kIdsAtt6 = 65373;
inline constexpr int kIdsAtt12 = 65374;
inline constexpr int kIdsMixerTitle = 65375;
inline constexpr int kIdsSetupLoss = 65376;
inline constexpr int kIdsMixerHelp = 65640;  // the help page of the mixer window
// The mixer window's help context (the resource id 225 of the window): its help topic.
inline constexpr unsigned kMixerHelpContext = 131297;

// The text of id from the string table.
std::string MixerText(int id);
