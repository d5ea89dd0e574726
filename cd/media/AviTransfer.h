// The three AVI sound-track commands of the video link dialog: "Hole Audio aus AVI..." (the
// AVI's sound as a new wave project, placed in the VIP), "Ersetze Audio in origin. AVI..." (the
// VIP's mix written into the linked AVI) and "Erzeuge AVI/Audio Kopie..." (a new AVI with the
// linked AVI's video and the VIP's mix).
//
// The RIFF-level jobs (cd/media/AviJobs.h) run through the job runner: behind the modal progress dialog
// on a worker thread in the program (installed in app/Wiring.cpp), at once on the calling thread
// when none is installed (tests). Sound the AVI's own chunks cannot take (another rate, channel
// count or width, or no sound stream to rewrite in place) goes through the media layer's remux
// instead. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cd/media/AviJobs.h"

struct ProjektInfo;

// Runs a job behind a progress dialog titled `title`; the job's result.
using AviJobRunner = int32_t (*)(const char* title, const std::function<int32_t(AviJobProgress&)>& job);
void SetAviJobRunner(AviJobRunner runner);
AviJobRunner InstalledAviJobRunner();
// Runs the job through the installed runner (or at once), then shows the message its result
// calls for.
int32_t RunAviJob(int titleId, const std::function<int32_t(AviJobProgress&)>& job);

// 192: the AVI's sound into a new hard-disk wave project placed at the VIP's start. 0 when
// nothing was done, 1 when the job ran, 2 when the AVI turned out unreadable.
int AviGetAudio(ProjektInfo* context, const char* aviPath);
// 193, 194: the project's mix into the linked AVI, or into a new AVI (asked for). 0.
int AviReplaceAudio(ProjektInfo* context);
int AviCreateCopy(ProjektInfo* context);

// The path of the rendered mix ("TempAviWave.wav" in the hard-disk folder).
std::string TempAviWavePath();

// Message ids.
inline constexpr int IdsAviNameMissing = 298;     // "Es muß ein AVI-Dateiname angegeben werden!"
inline constexpr int IdsAviOnlyVip = 61390;       // "Diese Funktion ist nur bei virtuellen Projekten verfügbar !"
inline constexpr int IdsAviProjectTwice = 61235;  // "Kann HD-Wave-Projekt nicht zweimal öffnen"
inline constexpr int IdsAviExtractTitle = 112;    // "Extrahiere Audio aus Video"
inline constexpr int IdsAviReplaceTitle = 111;    // "Ersetze Audiospur im Originalvideo"
inline constexpr int IdsAviCopyTitle = 110;       // "Ersetze Audiospur in der Video-Kopie"
inline constexpr int IdsAviNewName = 61435;       // "Neuer AVI-Datei-Name... "
inline constexpr int IdsAviFilter = 178;          // "Video-Dateien (*.avi)|*.avi|All Files (*.*)|*.*||"
inline constexpr int IdsAviImportUndo = 544;      // "Import Audio aus AVI"
