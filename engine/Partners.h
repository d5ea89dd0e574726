// Notices to the partner programs about project files (closed, saved) and range starts.
//
// The partner link is not in place yet: there are no partner windows to tell, so the notices
// go nowhere. Callers make them at the points where a partner must hear of the file.
//
// GUI thread only.
#pragma once

struct ProjektInfo;

// Set while the partner link itself asks playback to start or stop, so that the play notices of
// that start do not go back to the partner that asked; a start from this program's own commands
// (MarkPlayStartLocal) clears it and its notices reach the partners.
extern int PartnerLinkBusy;
void MarkPlayStartLocal();

// A hard-disk wave project at path was closed.
void NotifyPartnersHdClosed(const char* path);
// A RAM wave project at path was closed.
void NotifyPartnersRamClosed(const char* path);
// A hard-disk wave project at path was saved.
void NotifyPartnersHdSaved(const char* path);
// The range or cursor of the project changed through the project window's range operations.
void NotifyPartnersRangeStart(ProjektInfo* project);
