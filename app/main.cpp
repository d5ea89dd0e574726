// The zubrano executable: the application object is built before main runs, as the program's
// start-up expects, and the framework runs it (start-up, event loop, shut-down).
#include "platform/ui/WinApp.h"
#include "shell/ui/App.h"

namespace {

CZub4App theApp;

} // namespace

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
