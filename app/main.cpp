// The zubrano executable. The window is a plain main window until the shell takes over.
#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM/SIGINT (a desktop session ending, Ctrl+C in a terminal) close the main window
// the normal way, so shut-down runs as if the user had closed it.
int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int)
{
    char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

void InstallTerminateHandler(QWidget* mainWindow)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        mainWindow->close();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("zubrano");
    QMainWindow frame;
    frame.setWindowTitle("Zubrano");
    frame.resize(1024, 720);
    InstallTerminateHandler(&frame);
    frame.show();
    return app.exec();
}
