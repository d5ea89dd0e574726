/*
 * Walks a track's object list once, backwards, and derives effective ends and fades from the
 * stored ones, which stay untouched. Each object takes its end and fade-out from its successor,
 * then its fade-in is held to the room that remains.
 */
#include "store/ObjectOverlaps.h"

#include "store/PlayList.h"
#include "store/SampleInfo.h"

#include <algorithm>

void ComputeObjectOverlaps(ProjektInfo*, SampleInfo* track)
{
    if (!track)
        return;
    // From the last object to the first: each object's cut and crossfade depend on the
    // effective fade-in of the object after it, which is then already known.
    PlayListEntry* q = nullptr;
    for (Node* n = ListTailPred(&track->si_Objects); n && n->ln_Pred; n = n->ln_Pred) {
        PlayListEntry* p = FromNode<PlayListEntry>(n);
        p->pl_EffEnd = p->pl_PosEnd;
        p->pl_EffFadeOut = p->pl_FadeOut;
        p->pl_EffFadeIn = p->pl_FadeIn;
        if (q && q->pl_Pos < p->pl_PosEnd) {
            if (q->pl_ObjFlags & OBJ_XFADEIN) {
                p->pl_EffFadeOut = q->pl_EffFadeIn;
                p->pl_EffEnd = q->pl_Pos + q->pl_EffFadeIn;
            } else {
                p->pl_EffEnd = q->pl_Pos;
                // With an end at 1000, a fade-out of 300 and the next object at 900, 100 is cut
                // off and a fade of 200 is left.
                p->pl_EffFadeOut = std::max(0, p->pl_FadeOut - (p->pl_PosEnd - q->pl_Pos));
            }
        }
        const int32_t room = std::max(0, p->pl_EffEnd - p->pl_EffFadeOut - p->pl_Pos);
        p->pl_EffFadeIn = std::min(p->pl_EffFadeIn, room);
        // A predecessor whose own ln_Pred is null is the list head, not an object.
        Node* before = n->ln_Pred->ln_Pred ? n->ln_Pred : nullptr;
        if ((p->pl_ObjFlags & OBJ_XFADEIN) && before) {
            const PlayListEntry* o = FromNode<PlayListEntry>(before);
            if (o->pl_PosEnd > p->pl_Pos) {
                // Uses the previous object's stored end, as its effective end is only computed in
                // the next pass.
                const int32_t overlap = o->pl_PosEnd - p->pl_Pos;
                p->pl_EffFadeIn = std::max(0, std::min(std::min(p->pl_FadeIn, overlap), room));
            }
        }
        q = p;
    }
}
