/*
 * Models a time display as a grid of remembered characters and asks a painter to draw what differs
 * from it. TimeDisplayText produces the time code, and ShowTimeText places such a text in a line's
 * cells, updating the model along with the drawing. The layout functions are plain arithmetic on
 * the client size.
 */
#include "engine/display/TimeDisplay.h"

#include <algorithm>
#include <cstring>

#include "engine/display/PositionText.h"
#include "engine/sync/Sync.h"
#include "store/Projekt.h"

const char* TimeDisplayLabel(int line)
{
    static const char* const labels[] = {"St.", "Len", "End", "Act"};
    return line >= 0 && line < 4 ? labels[line] : "";
}

int TimeDisplayRowCount(int32_t rows)
{
    return rows >= 1 && rows <= 4 ? rows : 1;
}

void LayoutTimeDisplayColumns(TimeDisplayModel& model, int clientWidth)
{
    const int width = std::max(clientWidth, 0) / TimeDisplayColumns;
    for (int k = 0; k < TimeDisplayColumns; ++k)
        model.ColumnX[k] = k * width;
}

int TimeDisplayFontHeight(int clientHeight, int lines, bool chosen)
{
    return static_cast<int>(clientHeight * (chosen ? 1.4 : 1.2) / std::max(lines, 1));
}

int TimeDisplayFontWidth(int clientWidth)
{
    return static_cast<int>(clientWidth * 0.05952380952380952);
}

int TimeDisplayLineY(int line, int fontHeight)
{
    return static_cast<int>(line * fontHeight * 0.8333333333333334 - fontHeight / 10.0);
}

void ClearTimeDisplayCells(TimeDisplayModel& model)
{
    std::memset(model.Cells, 0, sizeof model.Cells);
}

void ShowTimeText(TimeDisplayModel& model, const char* text, int line, int force, ITimeDisplayPainter& painter)
{
    if (!text || line < 0 || line >= TimeDisplayMaxLines)
        return;
    const int length = static_cast<int>(std::min<size_t>(std::strlen(text), TimeDisplayColumns));
    const int pad = TimeDisplayColumns - length;
    char* cells = model.Cells[line];
    // "01:00:01:02" has pad 3 and puts its first colon in cell 5, while "00:01:02" has pad 6.
    // LastPad is shared by the lines, so the colon test catches lost hours even when another line
    // was shown in between.
    if (!force && (model.LastPad < pad || (pad >= 6 && cells[5] == ':'))) {
        std::memset(cells, 0, TimeDisplayColumns);
        painter.RedrawAll();
    }
    for (int i = 0; i < length; ++i) {
        char& cell = cells[pad + i];
        if (cell != text[i] || force) {
            cell = text[i];
            painter.DrawCell(line, pad + i, text[i]);
        }
    }
    const char* label = TimeDisplayLabel(line);
    painter.DrawLabel(line, label);
    // The label is stored too, so that a redraw from the cells includes it.
    for (int i = 0; label[i] && i < TimeDisplayColumns; ++i)
        cells[i] = label[i];
    model.LastPad = pad;
}

bool TimeDisplayText(const ProjektInfo* project, int32_t position, int line, char* text)
{
    if (!project || position < 0)
        return false;
    double value = position;
    if (line != 1)
        value += SyncSettings.SyncSMPTEOffset * static_cast<double>(project->pi_SampleRate) * 0.001;
    FormatTimeCodeExact(project, value, text);
    return true;
}
