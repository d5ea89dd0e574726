#include "shell/ui/EditWindowsQt.h"

#include "edit/EditHooks.h"
#include "edit/ui/ColorDialog.h"
#include "edit/ui/NameDialogs.h"
#include "edit/ui/RecordDlg.h"
#include "shell/ui/MainFrame.h"

namespace {

class ProgramWindows final : public IEditWindows {
public:
    int ChooseColor(uint32_t* colour) override { return ChooseColorDialog(colour); }
    int AskName(int dialog, char* text, int size) override { return AskNameDialog(dialog, text, size); }
    int AskKeepRecording(ProjektInfo* vip) override { return AskKeepArmedTake(vip); }
    uint32_t PaletteEntry(int index) override
    {
        return index >= 0 && index < int(AppPalette.size()) ? AppPalette[static_cast<size_t>(index)] : 0;
    }
};

} // namespace

IEditWindows& ProgramEditWindows()
{
    static ProgramWindows windows;
    return windows;
}
