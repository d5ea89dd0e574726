#include "shell/ui/UiBridgeQt.h"

#include "engine/play/OutputUnits.h"
#include "platform/ui/Wnd.h"
#include "shell/ui/dialogs/FileDialogs.h"
#include "shell/ui/dialogs/ProgressDlg.h"
#include "shell/ui/dialogs/Questions.h"
#include "shell/ui/StatusBar.h"
#include "store/ui/RawImportDlg.h"
#include "store/VipUndoBase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <cstdlib>
#include <dlfcn.h>

namespace {

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The X11 keyboard state through libxcb, loaded when the display is X11 (the toolkit has it
// loaded already then). Declared here so that no X11 development files are needed.
struct XcbKeymapReply {
    uint8_t response_type;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t length;
    uint8_t keys[32];
};
struct XcbCookie {
    unsigned int sequence;
};
using XcbQueryKeymap = XcbCookie (*)(void* connection);
using XcbQueryKeymapReply = XcbKeymapReply* (*)(void* connection, XcbCookie cookie, void** error);

// The keycodes of Escape and the space bar in the X servers' evdev and default keymaps.
constexpr int kX11EscapeKeycode = 9;
constexpr int kX11SpaceKeycode = 65;

// 1 down, 0 up, -1 when the display is not X11.
int X11KeyState(int keycode)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return -1;
    static void* lib = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        lib = ::dlopen("libxcb.so.1", RTLD_LAZY);
    if (!lib)
        return -1;
    static auto query = reinterpret_cast<XcbQueryKeymap>(::dlsym(lib, "xcb_query_keymap"));
    static auto reply =
        reinterpret_cast<XcbQueryKeymapReply>(::dlsym(lib, "xcb_query_keymap_reply"));
    if (!query || !reply)
        return -1;
    void* connection = x11->connection();
    XcbKeymapReply* r = reply(connection, query(connection), nullptr);
    if (!r)
        return -1;
    const int down = (r->keys[keycode / 8] >> (keycode % 8)) & 1;
    std::free(r);
    return down;
}

} // namespace

QtUiBridge::QtUiBridge() : m_jobProgress(std::make_unique<ForegroundJobProgress>())
{
    if (qApp)
        qApp->installEventFilter(this);
}

QtUiBridge::~QtUiBridge()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool QtUiBridge::eventFilter(QObject* watched, QEvent* event)
{
    // Every edit a user starts begins with one of these: a VIP read from a file gets its first
    // undo snapshot before anything it asks for changes it.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::Drop:
        TakePendingUndoBases();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A press counts at once: the next question asks the server afresh.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
            m_escapeDown = event->type() == QEvent::KeyPress;
            m_escapePoll.asked.invalidate();
        }
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
            m_spaceDown = event->type() == QEvent::KeyPress;
            m_spacePoll.asked.invalidate();
        }
    } else if (event->type() == QEvent::ApplicationDeactivate) {
        // A release while another program has the keyboard never reaches us.
        m_escapeDown = false;
        m_spaceDown = false;
    }
    return QObject::eventFilter(watched, event);
}

int QtUiBridge::MessageBox(std::string_view text, std::string_view caption, int style, int helpId)
{
    // A help id gives the box a "Hilfe" button that opens the message's page. The box
    // belongs to the modal dialog in front, else to the main frame (none before it exists: the
    // box then has the program's title as its caption and no owner). The windows' own message
    // boxes come here too, so this must not go back through CWnd::MessageBox.
    if (m_ending)
        return IUiBridge::MessageBox(text, caption, style, helpId);
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner && AfxGetMainWnd())
        owner = AfxGetMainWnd()->GetSafeHwnd();
    return ShowMessageBoxQt(owner, Q(text), Q(caption), style, helpId);
}

int QtUiBridge::AskQuestion2(std::string_view text, std::string_view firstButton,
                             std::string_view secondButton)
{
    if (m_ending)
        return IUiBridge::AskQuestion2(text, firstButton, secondButton);
    CAskDlg2 dlg(Q(text), Q(firstButton), Q(secondButton), AfxGetMainWnd());
    return dlg.DoModal() == IDOK ? 1 : 0;
}

int QtUiBridge::AskQuestion3(std::string_view text, std::string_view firstButton,
                             std::string_view secondButton, std::string_view thirdButton)
{
    if (m_ending)
        return IUiBridge::AskQuestion3(text, firstButton, secondButton, thirdButton);
    CAskDlg3 dlg(Q(text), Q(firstButton), Q(thirdButton), Q(secondButton), AfxGetMainWnd());
    const int result = dlg.DoModal();
    return result == IDOK || result == IDIGNORE ? result : IDCANCEL;
}

int QtUiBridge::SetStatusText(int pane, std::string_view text)
{
    return ::SetStatusText(Q(text), pane);
}

void QtUiBridge::SetStatusProgress(double fraction)
{
    if (GetProgramStatusBar())
        DrawStatusProgressTo(StatusProgressPixel(fraction));
    m_jobProgress->Step(fraction);
}

void QtUiBridge::ClearStatusProgress()
{
    ::ClearStatusProgress();
    m_jobProgress->End();
}

int QtUiBridge::DisplayKeyState(int keycode)
{
    return X11KeyState(keycode);
}

bool QtUiBridge::PolledKeyDown(int keycode, KeyPoll& poll, bool eventDown)
{
    if (!poll.asked.isValid() || poll.asked.elapsed() >= KeyPollIntervalMs) {
        poll.state = DisplayKeyState(keycode);
        poll.asked.start();
        ++m_keyQueries;
    }
    // The server's state wins: a press that closed a dialog and started a long operation has
    // its release still queued behind that operation, yet the key is up.
    return poll.state < 0 ? eventDown : poll.state == 1;
}

bool QtUiBridge::IsEscapeDown()
{
    return PolledKeyDown(kX11EscapeKeycode, m_escapePoll, m_escapeDown);
}

bool QtUiBridge::IsSpaceDown()
{
    return PolledKeyDown(kX11SpaceKeycode, m_spacePoll, m_spaceDown);
}

bool QtUiBridge::IsProgramWindowInFront()
{
    return QApplication::activeWindow() != nullptr
           || QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void QtUiBridge::WaitForEscapeRelease()
{
    QElapsedTimer waited;
    waited.start();
    while (IsEscapeDown() && waited.elapsed() < MaxEscapeWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool QtUiBridge::RunFileDialog(FileDialogRequest& request)
{
    // The preview may play audio, so the projects' output devices must be free.
    if (request.preview)
        CloseAllAOU();
    return RunProgramFileDialog(request);
}

bool QtUiBridge::ChooseFolder(std::string_view title, std::string& folder)
{
    return RunProgramFolderDialog(title, folder);
}

int32_t QtUiBridge::AskRawImportLayout(int32_t preselect)
{
    return RunRawImportDialog(preselect, AfxGetMainWnd());
}

QtUiBridge& ProgramUiBridge()
{
    static QtUiBridge bridge;
    return bridge;
}
