// The shell's window tests start the application and the main frame as the program does: the
// program's wiring hands the framework its pictures and the driver its message pump before
// start-up, and a frame whose bitmaps cannot load refuses to open. Every test of this executable
// gets the same, once.
#include "platform/Driver.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Gdi.h"
#include "shell/ui/DriverPump.h"
#include "shell/ui/draw/Images.h"

#include <gtest/gtest.h>

namespace {

class ProgramPictures : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetToolBarImageProvider(&DrawToolBarIcon);
        SetWindowIconProvider(&ProgramWindowIcon);
        SetBitmapResourceLoader(&DrawProgramBitmap);
        SetDriverMessageHandler(&DeliverDriverMessage, nullptr);
        SetDriverWakeHook(&WakeGuiThread, nullptr);
    }
};

const ::testing::Environment* const gProgramPictures = ::testing::AddGlobalTestEnvironment(new ProgramPictures);

} // namespace
