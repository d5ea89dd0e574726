#pragma once
// The crossfade between the selected objects of a VIP, as the crossfade editor shapes it: which
// objects take part (the right members start at the crossfade position P with a fade-in, the
// left members end at P + L with a fade-out), the two fade curve families, the length and cut
// steps (through the keyboard nudge, edit/ObjectNudge.h), "Crossfade aus", and the edit session
// that OK commits with one undo step and Cancel takes back exactly.
//
// The session keeps its own copy of every object it may touch, so Cancel restores them also
// while VIP undo is switched off. GUI thread only.

#include <cstdint>

struct ProjektInfo;

// A fade's curve kind k (-100..100) and family (cosine or ramp).
struct CrossfadeCurves {
    int32_t inKind = 0;
    int32_t inCosine = 0;
    int32_t outKind = 0;
    int32_t outCosine = 0;
};

// The gain of a fade at x (0 at the fade's start, 1 at its end) for kind k: the ramp family
// (1 - (1 - k/100) x - (k/100) x² going out) or the cosine family; a fade-in is the mirror
// image of the fade-out of the same kind.
double FadeGain(int32_t kind, int cosine, int fadeIn, double x);
// A kind as the objects keep it: within -100..100.
int8_t CrossfadeKind(int32_t kind);

// The members: P = the largest selected start, L = the right member's fade-in; an unselected
// object right before a right member that reaches its start joins as a left member (and is
// selected). Returns how many objects take part.
int32_t FindCrossfadePair(ProjektInfo* vip, int32_t* position, int32_t* length);
// 0 when a left member cannot reach P + L inside its source or P lies inside its fade-in.
int CheckCrossfadePossible(ProjektInfo* vip, int32_t position, int32_t length);
// Right members start at P with fade-in L, left members end at P + L with fade-out L.
void SetCrossfadeSpan(ProjektInfo* vip, int32_t position, int32_t length);
// The curves into the members (right members crossfade with their predecessor), then the length
// changes by newLength - oldLength; returns the change applied.
int32_t ApplyCrossfadeCurves(ProjektInfo* vip, const CrossfadeCurves& curves, int32_t newLength, int32_t oldLength,
                             int redraw);
// Right members crossfade with their predecessor; their hotspot marks the fade-in's end.
void MarkCrossfadePair(ProjektInfo* vip);
// XOR-draws the outlines of the crossfade's members with their effective fade curves (drawing
// twice erases).
void XorCrossfadeOutlines(ProjektInfo* vip);
// "Crossfade aus": both members meet at P + length / 2 without fades.
void RemoveCrossfade(ProjektInfo* vip, int32_t position, int32_t length);

// The editor's session on a VIP.
struct CrossfadeSession;
// Finds and checks the pair (message 620 when it cannot crossfade), sets the span and the
// curves (from the members, or the settings' defaults when nothing is selected). Null when
// refused.
CrossfadeSession* BeginCrossfadeEdit(ProjektInfo* vip);
CrossfadeCurves& SessionCurves(CrossfadeSession* session);
int32_t SessionPosition(const CrossfadeSession* session);
int32_t SessionLength(const CrossfadeSession* session);
// The entered length: the crossfade grows or shrinks by the difference to the length applied so
// far, as far as the objects allow; returns the length now applied.
int32_t SetSessionLength(CrossfadeSession* session, int32_t entered);
// After "Crossfade aus": nothing is applied any more.
void ResetSessionLength(CrossfadeSession* session);
// The cut between the members moves by step (as far as the objects allow); P follows.
int32_t MoveSessionCut(CrossfadeSession* session, int32_t step);
// The curves applied again (after a change of a kind or family).
void ApplySessionCurves(CrossfadeSession* session);
// OK: the pair marked, one undo step (580). Cancel: every object as it was before the session.
// Both end the session.
void CommitCrossfadeEdit(CrossfadeSession* session);
void CancelCrossfadeEdit(CrossfadeSession* session);

inline constexpr int IdsCrossfadeImpossible = 620;  // "Ein Crossfade mit diesen selektierten ..."
inline constexpr int IdsUndoCrossfadeEditor = 580;  // "Crossfadeeditor benutzen"
