/*
 * Unpacks a 0x00BBGGRR value, shows Qt's modal colour dialog over the main window, if there is
 * one, and packs the choice back.
 */
#include "edit/ui/ColorDialog.h"

#include <QColor>
#include <QColorDialog>

#include "platform/ui/Wnd.h"

int ChooseColorDialog(uint32_t* colour)
{
    if (!colour)
        return 0;
    const QColor initial(int(*colour & 0xFF), int((*colour >> 8) & 0xFF), int((*colour >> 16) & 0xFF));
    CWnd* main = AfxGetMainWnd();
    const QColor chosen = QColorDialog::getColor(initial, main ? main->GetSafeHwnd() : nullptr);
    // Qt reports Cancel as an invalid colour.
    if (!chosen.isValid())
        return 0;
    *colour = uint32_t(chosen.red()) | (uint32_t(chosen.green()) << 8) | (uint32_t(chosen.blue()) << 16);
    return 1;
}
