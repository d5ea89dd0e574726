#include "shell/ui/OpenByTypeHooks.h"

#include "shell/OpenByType.h"
#include "shell/ui/MainFrame.h"

namespace {

int FileTypeOfPath(const char* path)
{
    return GetFileTypeOfPath(path);
}

// The frame has no project of its own: a command that reaches it opens into no VIP.
void FrameOpenCommand(unsigned commandId)
{
    OpenProjektCommand(commandId, nullptr);
}

} // namespace

void InstallOpenByType()
{
    if (!gMainFrameHooks.OpenFileByType)
        gMainFrameHooks.OpenFileByType = &OpenFileByType;
    if (!gMainFrameHooks.GetFileTypeOfPath)
        gMainFrameHooks.GetFileTypeOfPath = &FileTypeOfPath;
    if (!gMainFrameHooks.OpenProjektCommand)
        gMainFrameHooks.OpenProjektCommand = &FrameOpenCommand;
}
