/*
 * Carries partner messages between running program instances over D-Bus and turns the partners'
 * requests into actions on the main window and its projects. Announcements and withdrawals are
 * broadcast as signals, while answers and sync notices go to one partner through the bus name that
 * m_names holds for its window id. Incoming messages are checked against their sender before they
 * reach the PartnerLink. OpenSessionBusPartnerLink builds requests, bus and link as one unit and
 * keeps it in Program; CloseSessionBusPartnerLink takes it down. AwaitPartnerAnswers lets a caller
 * wait for the first partner without blocking the event loop.
 */
#include "shell/ui/partner/PartnerBus.h"
#include "shell/ui/partner/PartnerProgramLink.h"

#include "platform/ui/Wnd.h"
#include "shell/OpenByType.h"
#include "shell/RangeMoves.h"
#include "shell/Zoom.h"
#include "store/OpenFiles.h"
#include "store/Settings.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

QWidget* MainWidget()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

QRect FullScreen()
{
    // The fixed size stands in when there is no screen, so callers get a usable rectangle.
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

int CaptionHeight()
{
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

} // namespace

// The bus ----------------------------------------------------------------------------------

PartnerBus::PartnerBus(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
}

PartnerBus::~PartnerBus()
{
    // m_link is only the mark of a successful Attach here and must not be followed: ProgramLink
    // destroys the link before the bus. The connection is a shared handle that lives on, so what
    // Attach registered on it is taken back.
    if (m_link) {
        m_connection.unregisterObject(kPartnerPath);
        m_connection.disconnect(QString(), kPartnerPath, kPartnerInterface, "Announce", this,
                                SLOT(OnAnnounce(qulonglong, qlonglong, QString, QDBusMessage)));
        m_connection.disconnect(QString(), kPartnerPath, kPartnerInterface, "Withdraw", this,
                                SLOT(OnWithdraw(qulonglong, qlonglong, QString, QDBusMessage)));
    }
}

bool PartnerBus::Attach(PartnerLink* link)
{
    if (!link || !m_connection.isConnected())
        return false;
    // Only scriptable slots are exported, so partners can call Open and Sync but not the signal
    // handlers. This fails when the path is already taken on the connection.
    if (!m_connection.registerObject(kPartnerPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    // The empty service name accepts the signal from any sender, this instance included;
    // OnAnnounce and OnWithdraw sort them out. The trailing QDBusMessage parameter gives them the
    // real sender.
    m_connection.connect(QString(), kPartnerPath, kPartnerInterface, "Announce", this,
                         SLOT(OnAnnounce(qulonglong, qlonglong, QString, QDBusMessage)));
    m_connection.connect(QString(), kPartnerPath, kPartnerInterface, "Withdraw", this,
                         SLOT(OnWithdraw(qulonglong, qlonglong, QString, QDBusMessage)));
    // Set last, because the slots ignore everything while m_link is null and a failed Attach must
    // leave it so.
    m_link = link;
    return true;
}

QString PartnerBus::BusName() const { return m_connection.baseService(); }

bool PartnerBus::FromThisUser(const QString& sender) const
{
    if (sender.isEmpty())
        return false;
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus)
        return false;
    // The bus itself is asked who owns the connection, so nothing the message claims counts. The
    // call waits for the reply, and the result is invalid when the sender has already left.
    const QDBusReply<uint> uid = bus->serviceUid(sender);
    return uid.isValid() && uid.value() == ::getuid();
}

void PartnerBus::Broadcast(PartnerMessage message, int64_t wParam, PartnerWindow own)
{
    // Sync notices are meant for a single partner and go through Send.
    if (message == PartnerMessage::Sync)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kPartnerPath, kPartnerInterface,
                                                     message == PartnerMessage::Open ? "Announce" : "Withdraw");
    // The bus name travels along so that receivers can compare it with the actual sender.
    signal << qulonglong(own) << qlonglong(wParam) << BusName();
    m_connection.send(signal);
}

void PartnerBus::Send(PartnerWindow to, PartnerMessage message, int64_t wParam, int64_t lParam,
                      const std::string& path)
{
    // A window that never announced itself or answered has no bus name, and the message is dropped
    // silently.
    const auto name = m_names.constFind(to);
    if (name == m_names.constEnd())
        return;
    QDBusMessage call;
    if (message == PartnerMessage::Open) {
        call = QDBusMessage::createMethodCall(*name, kPartnerPath, kPartnerInterface, "Open");
        // For Open, lParam carries a window id and goes out unsigned; the path is not sent.
        call << qlonglong(wParam) << qulonglong(lParam);
    } else if (message == PartnerMessage::Sync) {
        call = QDBusMessage::createMethodCall(*name, kPartnerPath, kPartnerInterface, "Sync");
        call << qlonglong(wParam) << qlonglong(lParam) << QString::fromStdString(path);
    } else {
        return;
    }
    // A message to a partner that has gone must not make the bus try to start a service.
    call.setAutoStartService(false);
    call.setDelayedReply(false);
    m_connection.send(call);
}

void PartnerBus::Open(qlonglong wParam, qulonglong window)
{
    // message() is valid only during a call from D-Bus, so calledFromDBus() has to be tested
    // before it.
    if (!m_link || !calledFromDBus() || !FromThisUser(message().service()))
        return;
    // The answer names the window that sends it; its bus name is the caller's.
    if (window != 0 && window != m_link->OwnWindow())
        m_names.insert(window, message().service());
    // Comes after the name is stored, so that anything the link sends back to this window finds
    // its address.
    m_link->OnPartnerOpen(wParam, window);
}

void PartnerBus::Sync(qlonglong code, qlonglong argument, const QString& path)
{
    if (!m_link || !calledFromDBus() || !FromThisUser(message().service()))
        return;
    m_link->OnPartnerSync(code, argument, path.toStdString());
}

void PartnerBus::OnAnnounce(qulonglong window, qlonglong wParam, const QString& busName, const QDBusMessage& message)
{
    // A signal whose named bus is not its sender's is not taken.
    if (!m_link || busName != message.service() || busName == BusName() || !FromThisUser(busName))
        return;
    // Neither 0 nor the own window gets an address, and a window already listed keeps the bus name
    // it has.
    if (window != 0 && window != m_link->OwnWindow() && !m_names.contains(window))
        m_names.insert(window, busName);
    m_link->OnPartnerOpen(wParam, window);
}

void PartnerBus::OnWithdraw(qulonglong window, qlonglong, const QString& busName, const QDBusMessage& message)
{
    // The user is not asked for again: names enter m_names only after FromThisUser, and a sender
    // that is quitting may have left the bus before the question could be answered.
    if (!m_link || busName != message.service() || busName == BusName())
        return;
    // Only the instance that announced a window withdraws it.
    const auto name = m_names.constFind(window);
    if (name == m_names.constEnd() || *name != busName)
        return;
    // The link is told first, while the window still has its bus name, and the name is dropped
    // afterwards.
    m_link->OnPartnerClose(window);
    m_names.remove(window);
}

// Requests ---------------------------------------------------------------------------------

void ShellPartnerRequests::Arrange(int32_t top)
{
    QWidget* w = MainWidget();
    if (!w)
        return;
    const QRect screen = FullScreen();
    // A maximised window has to return to its normal state before the geometry is set.
    w->showNormal();
    // The bottom edge stays at screen height plus caption whatever top is: with 1040, a caption of
    // 30 and top 535 the height is 535, the same half that ArrangeHalfScreen computes.
    w->setGeometry(0, top, screen.width(), screen.height() + CaptionHeight() - top);
    w->activateWindow();
}

void ShellPartnerRequests::ShowRange(ProjektInfo* project, int32_t start, int32_t end)
{
    ShowRangeInView(project, start, end);
}

// The leading :: picks the global function; without it the method would call itself.
void ShellPartnerRequests::ViewNextObjectEdge(ProjektInfo* project) { ::ViewNextObjectEdge(project); }

void ShellPartnerRequests::SetMainTitle(const std::string& title)
{
    if (QWidget* w = MainWidget())
        w->setWindowTitle(QString::fromStdString(title));
}

ProjektInfo* ShellPartnerRequests::OpenInPlace(const std::string& path)
{
    const QFileInfo file(QString::fromStdString(path));
    // Tested before the settings are touched, so a file that cannot be read leaves the last
    // directory and name as they were.
    if (!file.isFile() || !file.isReadable())
        return nullptr;
    // For /a/b/c.wav the directory becomes "/a/b/", with its closing slash, and LastFileName
    // becomes "c.wav". snprintf cuts longer text to the arrays and still terminates it.
    std::snprintf(Settings.HDDirectory, sizeof Settings.HDDirectory, "%s/",
                  file.absolutePath().toUtf8().constData());
    std::snprintf(LastFileName, sizeof LastFileName, "%s", file.fileName().toUtf8().constData());
    // A WAV file in place, in a window of its own; the store tells what it cannot open.
    return OpenWaveProjekt(path.c_str(), 1, OPEN_WAV_IN_PLACE, 0, nullptr);
}

ProjektInfo* ShellPartnerRequests::OpenByType(const std::string& path)
{
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        return nullptr;
    return OpenFileByType(path.c_str(), 1, 1);
}

void ShellPartnerRequests::BringToFront()
{
    if (QWidget* w = MainWidget()) {
        w->raise();
        w->activateWindow();
    }
}

int32_t ArrangeHalfScreen(QWidget* main)
{
    if (!main)
        return 0;
    // The window's own screen is preferred, so the window stays on the monitor where it is.
    const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    const QRect full = screen ? screen->availableGeometry() : FullScreen();
    const int32_t half = (full.height() + CaptionHeight()) / 2;
    main->showNormal();
    main->setGeometry(full.left(), full.top(), full.width(), half);
    NotifyPartnersArrange(half);
    return half;
}

// The program's link ----------------------------------------------------------------------

namespace {

// Members are destroyed in reverse order, so the link goes before the bus and the requests it was
// built on. Keep it declared last.
struct ProgramLink {
    ShellPartnerRequests requests;
    std::unique_ptr<PartnerBus> bus;
    std::unique_ptr<PartnerLink> link;
};

std::unique_ptr<ProgramLink> Program;

} // namespace

PartnerLink* OpenSessionBusPartnerLink()
{
    // A repeated call returns the existing link; the object path can be registered only once per
    // connection.
    if (Program)
        return Program->link.get();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return nullptr;
    auto program = std::make_unique<ProgramLink>();
    program->bus = std::make_unique<PartnerBus>(session);
    QWidget* main = MainWidget();
    // winId() creates the native window if there is none yet.
    PartnerWindow own = main ? PartnerWindow(main->winId()) : 0;
    // Without a native window the process stands in; never 0, which means "none".
    if (own == 0)
        own = (PartnerWindow(::getpid()) << 32) | 1;
    program->link = std::make_unique<PartnerLink>(*program->bus, program->requests, own);
    // The link must exist before Attach, since messages are passed to it from then on. On failure
    // the local unit is dropped and Program stays empty, so a later call can try again.
    if (!program->bus->Attach(program->link.get()))
        return nullptr;
    Program = std::move(program);
    return Program->link.get();
}

void CloseSessionBusPartnerLink(PartnerLink* link)
{
    // A link that is not the one in Program is ignored, and so is a second close.
    if (!Program || Program->link.get() != link)
        return;
    // A call to the bus itself goes out after the withdrawal, so both have left when it returns.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping"));
    Program.reset();
}

void AwaitPartnerAnswers(int waitMs, QObject* context, std::function<void(int)> decide)
{
    PartnerLink* link = InstalledPartnerLink();
    if (!link || link->Table().pt_Count > 0) {
        const int partners = link ? link->Table().pt_Count : 0;
        // Even a known count is delivered through the event loop, so decide never runs inside this
        // call, and not at all if context is destroyed first.
        QTimer::singleShot(0, context, [decide, partners] { decide(partners); });
        return;
    }
    // As a child of context the timer is destroyed with it, which also ends the wait.
    auto* wait = new QTimer(context);
    wait->setSingleShot(true);
    QPointer<QTimer> waiting(wait);
    // Shared because finish is copied into both the listener and the timeout connection, and all
    // copies must see the same flag.
    auto decided = std::make_shared<bool>(false);
    // Whichever comes first decides: the first partner listed, or the end of the wait.
    auto finish = [waiting, decided, decide] {
        if (*decided || !waiting)
            return;
        *decided = true;
        waiting->stop();
        waiting->deleteLater();
        PartnerLink* installed = InstalledPartnerLink();
        if (installed)
            installed->SetOnListed(nullptr);
        decide(installed ? installed->Table().pt_Count : 0);
    };
    link->SetOnListed(finish);
    QObject::connect(wait, &QTimer::timeout, wait, finish);
    // A context that goes first takes the listener with it.
    QObject::connect(wait, &QObject::destroyed, [decided] {
        // The timer is also destroyed after a normal finish. The flag is set by then, so a
        // listener that a later wait has installed is not removed.
        if (PartnerLink* installed = InstalledPartnerLink(); installed && !*decided)
            installed->SetOnListed(nullptr);
    });
    wait->start(waitMs);
}
