/*
 * Turns a VIP's objects into sorted text lines and sets the selection from a text search. The
 * search sees the whole line, so a time code or source name matches as well as an object name. The
 * lines hold plain pointers to the objects and SelectMatchingObjects writes through them, so a
 * list must be rebuilt once objects are deleted.
 */
#include "edit/ObjectManager.h"

#include <algorithm>
#include <cstring>

#include "engine/display/PositionText.h"
#include "store/Lists.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"

namespace {

std::string UpperAZ(std::string s)
{
    // Letters outside a to z stay as they are and must match exactly.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

} // namespace

std::vector<ObjectLine> ObjectManagerLines(ProjektInfo* vip)
{
    std::vector<ObjectLine> lines;
    if (!vip)
        return lines;
    for (SampleInfo* track : ListItems<SampleInfo>(vip->pi_Samples))
        for (PlayListEntry* o : ListItems<PlayListEntry>(track->si_Objects)) {
            char time[kPositionTextChars];
            FormatTimeCode(vip, o->pl_Start, time);
            std::string text = time;
            text += '\t';
            text += o->pl_Projekt ? o->pl_Projekt->pi_Name : "";
            text += '\t';
            // The name may fill its whole array without a closing zero, so the length is bounded
            // by the array's size.
            text += std::string(o->pl_Name, ::strnlen(o->pl_Name, sizeof o->pl_Name));
            // A line goes before the first line that starts later.
            auto at = std::upper_bound(lines.begin(), lines.end(), o->pl_Start,
                                       [](int32_t s, const ObjectLine& l) { return s < l.object->pl_Start; });
            lines.insert(at, ObjectLine{o, std::move(text)});
        }
    return lines;
}

bool ObjectLineMatches(const std::string& line, const std::string& search)
{
    return UpperAZ(line).find(UpperAZ(search.substr(0, kObjectSearchChars))) != std::string::npos;
}

int SelectMatchingObjects(std::vector<ObjectLine>& lines, const std::string& search)
{
    int n = 0;
    for (ObjectLine& l : lines) {
        if (ObjectLineMatches(l.text, search)) {
            l.object->pl_ObjFlags |= OBJ_SELECTED;
            ++n;
        } else {
            l.object->pl_ObjFlags &= ~OBJ_SELECTED;
        }
    }
    return n;
}
