// The zubrano executable: the application object is built before main runs, as the program's
// start-up expects, and the framework runs it (start-up, event loop, shut-down). The program's
// object is the shell's application with the libraries wired together first.
#include "app/Wiring.h"
#include "platform/Files.h"
#include "platform/ui/WinApp.h"
#include "shell/ui/App.h"

#include <malloc.h>

namespace {

class CProgramApp : public CZub4App {
public:
    bool InitInstance() override
    {
        InstallProgramHooks();
        return CZub4App::InitInstance();
    }
};

CProgramApp theApp;

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists: a stop signal during start-up waits for the handler that closes the
    // main window, instead of ending the program half set up.
    HoldTerminateSignals();
    // Every project holds files open (channels, overviews, undo copies): a user with many of them
    // needs more than the small default of a desktop session.
    RaiseOpenFileLimit();
    // Large blocks (a window's picture while it is unpacked, a file's read buffers) get mappings
    // of their own that go back to the system when freed. Left to itself, glibc raises this
    // threshold to the largest block once freed and from then on serves such blocks from a heap
    // that keeps their pages after they are freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Every thread that ever allocated would otherwise leave a heap of its own behind, each
    // holding pages for the few blocks it still has. The program's threads allocate little
    // (the audio paths not at all), so they share one.
    mallopt(M_ARENA_MAX, 1);
    return AfxWinMain(argc, argv);
}
