// The object edit engine (edit/ObjectDrag.h) under the project view's mouse (shell/ViewMouse.h): the view's
// press, moves and release over a VIP find the track view under the pointer and hand over to
// the engine; a press the engine leaves to the range code (universal mode, upper half of a
// track) begins a range drag.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

void ObjectMouseDown(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags, int32_t kind);
void ObjectMouseMove(ProjektInfo* project, int32_t x, int32_t y, int32_t accShift, uint32_t flags);
void ObjectMouseUp(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
// 1 while the object lasso is armed or drawn.
int ObjectLassoRunning();
// A double click in the view (edit/ObjectDrag.h, BringObjectWindowToTopAt).
int ObjectDoubleClick(ProjektInfo* project, int32_t x, int32_t y, uint32_t flags);
