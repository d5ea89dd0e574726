#pragma once
// The first undo snapshot of a VIP read from a file.
//
// A VIP's undo keeps whole snapshots, the head one equal to the current state (store/Projekt.h),
// so a VIP read from a file needs one of the state it was read in before its first edit can be
// taken back. Copying every object while the file is read doubled the load of a large
// arrangement, so the readers only note that the snapshot is due (DeferUndoBase) and the first
// step that could change the VIP takes it before it changes anything: every step passes
// TakePendingUndoBases first (the outermost change batch, and every press of a key or a mouse
// button, a wheel turn or a drop that reaches the program's windows). A VIP that goes while its
// snapshot waits takes the note along. A step that changes a waiting VIP without passing there
// takes its own snapshot alone (CreateUndoProjekt): that step then cannot be undone.
//
// GUI thread only.

#include <cstdint>

struct ProjektInfo;

// vip was just read: its first snapshot, named by commandTextId, waits for the first step.
void DeferUndoBase(ProjektInfo* vip, int32_t commandTextId);
// Takes the waiting first snapshot of vip / of every VIP; nothing when none waits.
void TakeUndoBase(ProjektInfo* vip);
void TakePendingUndoBases();
// Whether vip's first snapshot waits.
bool UndoBaseWaiting(const ProjektInfo* vip);
// Forgets vip's waiting snapshot without taking it (the VIP goes, or a step took its own).
void ForgetUndoBase(const ProjektInfo* vip);
