#include "store/WinExecResult.h"

#include "store/Messages.h"

namespace {

struct ResultText {
    int result;
    int stringId;
};

constexpr ResultText kResults[] = {
    {0, 150},  {2, 151},  {3, 152},  {5, 153},  {6, 154},  {8, 155},  {10, 156}, {11, 157},
    {12, 158}, {13, 159}, {14, 160}, {15, 161}, {16, 162}, {19, 163}, {20, 164}, {21, 165},
};

// String 159 of the table is another message of the program ("Die Daten sind geladen, warte
// auf Start..."): result 13's text is kept here.
constexpr const char* kDos4Text = "Diese Applikation wurde für MS-DOS 4.0 entwickelt.";

} // namespace

int WinExecErrorStringId(int result)
{
    if (result >= 32)
        return 0;
    for (const ResultText& r : kResults)
        if (r.result == result)
            return r.stringId;
    // A failure the table does not name: the general one.
    return 150;
}

void ShowWinExecError(int result)
{
    const int id = WinExecErrorStringId(result);
    if (id == 0)
        return;
    if (id == 159)
        MsgBoxText(kDos4Text);
    else
        MsgBoxId(id, MB_OK);
}
