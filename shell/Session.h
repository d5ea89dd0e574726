// Sessions: the main window's placement and every open project with its window placement, in
// a small text file, so that the whole workplace can be reopened later ("STARTUP.ZUB" in the
// session folder at start-up, any "*.zub" through the two session commands).
//
// A session file is plain 8-bit text with CR LF line ends: a "MainWindow" line, then one line
// per open wave project (in the order of sb_Projekts), then one per open VIP (sb_PLProjekts),
// each a path in double quotes and the ten numbers of a window placement. Reading also takes
// an unquoted first word as the name.
//
// Saving a session saves each project first. It writes the new file beside the old one and
// puts it in place only when it is complete, so a failed write leaves the session that was
// there; a project save that is cancelled or fails ends the file after the lines before it.
//
// The windows are reached through the view window (shell/ViewWindow.h); without one (tests,
// headless tools) the lines carry neutral placements. Each project is saved with the
// document's save command (SaveProjektCommand) before its line is written.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Riff.h"

struct ProjektInfo;

// A window placement in the order of a session line: minimised x, y, maximised x, y, normal
// left, right, top, bottom, flags, show command.
struct SessionPlacement {
    int32_t sp_MinX = -1, sp_MinY = -1;
    int32_t sp_MaxX = -1, sp_MaxY = -1;
    int32_t sp_Left = 0, sp_Right = 0, sp_Top = 0, sp_Bottom = 0;
    int32_t sp_Flags = 0;
    int32_t sp_ShowCmd = 1;
};

// The name of the start-up session in the session folder.
inline constexpr const char* StartupSessionName = "STARTUP.ZUB";

// Writes the session into the open file. 1 when every line was written, 0 when a project save
// failed or was cancelled (the lines before it are in the file), -1 when a write failed.
int SaveSession(MMFile* file);
// One project's line; 1 when the whole line was written.
int SaveSessionLine(MMFile* file, ProjektInfo* project);
// Writes the session to path, replacing the old file only with a complete one. 1 or 0.
int SaveSessionFile(const char* path);
// Reads the session in the open file: with placeMain the "MainWindow" line places the main
// frame, with openProjects every other line opens its file (OpenFileByType, minimised) and
// places its window. Returns the number of projects placed.
int LoadSession(MMFile* file, int openProjects, int placeMain);
// The same by path; silent (0) when the file does not open and report is 0.
int LoadSessionFile(const char* path, int openProjects, int placeMain, int report);

// The start-up session of the next run, written at quit: taken while the projects are still open
// (their windows give the placements), written once they have all closed, so a cancelled quit
// leaves the last one as it was. A line whose file does not exist by then (a new project the user
// chose not to save) is left out.
struct StartupSession {
    std::string ss_Main;                                      // the "MainWindow" line
    std::vector<std::pair<std::string, std::string>> ss_Projekte; // path and line of each project
};
StartupSession TakeStartupSession();
// Writes "STARTUP.ZUB" in the session folder. 1 or 0.
int WriteStartupSession(const StartupSession& session);

// A changed project the program is ended with from outside (a logout, a shut-down), when nobody
// can be asked whether to save it: its state is saved as a copy in its folder under the first
// free name "<stem>_2.<ext>", "<stem>_3.<ext>", ... (the user's own file stays as it was), and
// the start-up session written at this exit names the copy in the project's place, so the next
// start opens it. 1 when the copy was saved.
int SaveRecoveryCopy(ProjektInfo* project);

// After the start-up session has opened its projects: opens the takes that a recording killed
// with the program left with samples (store/Internal.h, TakeRecoveredTakes), unless they are
// open, and gives the one notice of all the start did after a crash: the WAVs it put back or
// whose edit it finished (store/WavJournal.h), the placements it finished, the takes it
// recovered, the kept copies the session opened in their originals' places (so the user knows
// that a save goes into the copy), the temporary files it removed, the placements kept for a
// later start and the plans and lists it refused. Each kind once, at most about
// kStartNoticeMaxLines lines; "" when there is nothing to tell.
std::string OpenRecoveredAtStart();
// A session's text without its "KeptCopy" lines (what the start-up session keeps once their
// notice was given).
std::string WithoutKeptCopyLines(const std::string& text);

// The commands "&Lade Session..." (32985) and "&Speichere Session..." (32986). 1 when a
// session was read or written.
int LoadSessionCommand();
int SaveSessionCommand();

// The longest line and name a session file may carry.
inline constexpr int kSessionLineMax = 359;
inline constexpr int kSessionNameMax = 259;

// String ids.
inline constexpr int IdsSessionFilter = 61354; // "Sessions (*.zub)|*.zub|Alle Dateien (*.*)|*.*||"
inline constexpr int IdsSessionLoad = 61355;   // "Session laden..."
inline constexpr int IdsSessionSave = 61356;   // "Session speichern..."
inline constexpr int IdsTakesRecovered = 61936; // "Das Programm endete während einer Aufnahme. ..."
inline constexpr int IdsCopiesOpened = 61937;   // "Das Programm wurde von außen beendet ..."
inline constexpr int IdsCopyInsteadOf = 61938;  // "%s statt %s"
inline constexpr int IdsPlacementUnfinished = 62020; // "Das Programm endete, während es die Dateien ..."
inline constexpr int IdsPlanNotCarriedOut = 62021;   // "Ein Plan zum Ersetzen von Projektdateien ..."
inline constexpr int IdsListNotCarriedOut = 62022;   // "Eine Liste vorläufiger Dateien ..."
inline constexpr int IdsPlacementFinished = 62060;  // "Das Programm endete, während es ... an ihren Platz gebracht"
inline constexpr int IdsWavsPutBack = 62061;        // "Die Bearbeitung dieser Dateien wurde unterbrochen ..."
inline constexpr int IdsWavsFinished = 62062;       // "... Beim Start wurde sie zu Ende geführt"
inline constexpr int IdsWavsNotPutBack = 62063;     // "... konnten nicht wiederhergestellt werden"
inline constexpr int IdsTemporariesRemoved = 62064; // "Vorläufige Dateien ... wurden entfernt (%d, zusammen %s)."
inline constexpr int IdsAndMore = 62065;            // "… und %d weitere"
inline constexpr const char* kCopyInsteadOfText = "%s statt %s";
inline constexpr const char* kPlacementFinishedText =
    "Das Programm endete, während es die Dateien eines Projekts ersetzte. Beim Start wurden die neuen Dateien an "
    "ihren Platz gebracht:\n%s";
inline constexpr const char* kWavsPutBackText =
    "Die Bearbeitung dieser Dateien wurde unterbrochen, als das Programm endete. Beim Start wurden sie auf den "
    "Stand vor der Bearbeitung zurückgesetzt:\n%s";
inline constexpr const char* kWavsFinishedText =
    "Die Bearbeitung dieser Dateien wurde unterbrochen, als das Programm endete. Beim Start wurde sie zu Ende "
    "geführt:\n%s";
inline constexpr const char* kWavsNotPutBackText =
    "Diese Dateien wurden bei einer unterbrochenen Bearbeitung verändert und konnten nicht wiederhergestellt "
    "werden; die Sicherungskopie liegt jeweils daneben (Endung .zjr):\n%s";
inline constexpr const char* kTemporariesRemovedText =
    "Vorläufige Dateien, die ein beendetes Programm neben Ihren Dateien hinterließ, wurden entfernt (%d, zusammen "
    "%s).";
inline constexpr const char* kAndMoreText = "… und %d weitere";
// The start's notice lists at most about this many lines (with the texts that introduce each
// list), so that its box fits the screen; a longer list ends in "… und N weitere".
inline constexpr int kStartNoticeMaxLines = 20;
inline constexpr const char* kPlacementUnfinishedText =
    "Das Programm endete, während es die Dateien eines Projekts ersetzte. Beim Start konnten die neuen Dateien "
    "nicht an ihren Platz gebracht werden (ist der Ordner schreibgeschützt?):\n%s\nDas Projekt wird beim nächsten "
    "Start fertiggestellt; bis dahin liegen seine neuen Dateien unter einem vorläufigen Namen daneben.";
inline constexpr const char* kPlanNotCarriedOutText =
    "Ein Plan zum Ersetzen von Projektdateien, den ein beendetes Programm hinterließ, war unvollständig oder nannte "
    "fremde Dateien. Er wurde nicht ausgeführt, keine Datei wurde verändert. Der Plan liegt hier:\n%s";
inline constexpr const char* kListNotCarriedOutText =
    "Eine Liste vorläufiger Dateien, die ein beendetes Programm hinterließ, nannte Dateien, die nicht seine "
    "eigenen waren. Diese Dateien wurden nicht angerührt. Die Liste liegt hier:\n%s";
inline constexpr const char* kTakesRecoveredText =
    "Das Programm endete während einer Aufnahme. Was aufgenommen war, wurde wiederhergestellt und "
    "geöffnet:\n%s";
inline constexpr const char* kCopiesOpenedText =
    "Das Programm wurde von außen beendet, als Projekte ungesicherte Änderungen hatten. Die Änderungen "
    "wurden als Kopien gesichert; geöffnet sind die Kopien statt der Dateien, die unverändert blieben:\n%s\n"
    "Speichern schreibt in die Kopien.";
