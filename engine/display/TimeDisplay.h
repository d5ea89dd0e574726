// The time display's model: up to four labelled lines of large time-code digits in a grid of 14
// columns, each cell remembering the character last drawn there, so a new position redraws only
// the digits that changed. The window (shell/ui/TimeDisplayWnd.h) owns one model and paints what
// it asks for; the layout rules (column positions, font sizes, line positions) live here too, so
// they run without a window.
//
// GUI thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

inline constexpr int TimeDisplayColumns = 14;
inline constexpr int TimeDisplayMaxLines = 5;

// What ShowTimeText asks of the window.
class ITimeDisplayPainter {
public:
    virtual ~ITimeDisplayPainter() = default;
    // Draws one character at a cell (the cell's old character is painted over).
    virtual void DrawCell(int line, int column, char c) = 0;
    // Draws a line's label at column 0.
    virtual void DrawLabel(int line, const char* label) = 0;
    // The whole window is to be drawn again from the cells.
    virtual void RedrawAll() = 0;
};

struct TimeDisplayModel {
    char Cells[TimeDisplayMaxLines][TimeDisplayColumns] = {};
    int32_t ColumnX[TimeDisplayColumns] = {};
    int32_t LastPad = 0;
    int32_t FontHeight = 0; // the font's height in pixels, also the line pitch
};

// The labels at column 0: "St.", "Len", "End", "Act".
const char* TimeDisplayLabel(int line);
// The line count of the setting: 1..4 (any other stored value gives 1).
int TimeDisplayRowCount(int32_t rows);

// Column k starts at k x (width / 14).
void LayoutTimeDisplayColumns(TimeDisplayModel& model, int clientWidth);
// The font of a layout (chosen = false: height x 1.2 / lines) or of the font dialog's choice
// (chosen = true: x 1.4 / lines); the width is 5/84 of the client width. Truncated.
int TimeDisplayFontHeight(int clientHeight, int lines, bool chosen);
int TimeDisplayFontWidth(int clientWidth);
// The top of a line's characters.
int TimeDisplayLineY(int line, int fontHeight);

// Forgets every drawn character.
void ClearTimeDisplayCells(TimeDisplayModel& model);
// Shows a text right-aligned in the line's 14 columns, drawing only changed characters unless
// force is set; a shorter text than the last one (or one without hours where hours stood)
// clears the line and redraws the window first. The label is drawn at column 0.
void ShowTimeText(TimeDisplayModel& model, const char* text, int line, int force, ITimeDisplayPainter& painter);

// The text UpdateTimeDisplay shows for a position on a line: the position plus the sync offset
// (not on line 1, the length), as exact time code. False for a negative position or no project.
bool TimeDisplayText(const ProjektInfo* project, int32_t position, int line, char* text);
