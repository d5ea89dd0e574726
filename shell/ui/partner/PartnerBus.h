// The partner link on the session bus.
//
// Each program instance exports one object (kPartnerPath, interface kPartnerInterface) on its
// own connection. Announcements and withdrawals go out as the signals "Announce" and "Withdraw"
// with the main window's id, wParam and the instance's bus name; the answer to an announcement
// and the sync notices are one-way method calls "Open" and "Sync" to the partner's bus name
// (which the link learned from its announcement), file names travelling as strings. Only
// messages from a connection of this user are taken; the link (engine/sync/Partners.h) decides what
// they do.
//
// ShellPartnerRequests carries the partners' requests to the main frame and the project
// windows. GUI thread only.
#pragma once

#include "engine/sync/Partners.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>

class QDBusMessage;

inline constexpr const char* kPartnerPath = "/PartnerLink";
inline constexpr const char* kPartnerInterface = "org.zubrano.PartnerLink";

class PartnerBus : public QObject, protected QDBusContext, public IPartnerTransport {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zubrano.PartnerLink")

public:
    explicit PartnerBus(const QDBusConnection& connection, QObject* parent = nullptr);
    ~PartnerBus() override;

    // Exports the object and listens to the announcements; false without a usable bus.
    bool Attach(PartnerLink* link);
    bool Attached() const { return m_link != nullptr; }
    QString BusName() const;

    void Broadcast(PartnerMessage message, int64_t wParam, PartnerWindow own) override;
    void Send(PartnerWindow to, PartnerMessage message, int64_t wParam, int64_t lParam,
              const std::string& path) override;

public Q_SLOTS:
    // Called by partners.
    Q_SCRIPTABLE Q_NOREPLY void Open(qlonglong wParam, qulonglong window);
    Q_SCRIPTABLE Q_NOREPLY void Sync(qlonglong code, qlonglong argument, const QString& path);

private Q_SLOTS:
    void OnAnnounce(qulonglong window, qlonglong wParam, const QString& busName, const QDBusMessage& message);
    void OnWithdraw(qulonglong window, qlonglong wParam, const QString& busName, const QDBusMessage& message);

private:
    bool FromThisUser(const QString& sender) const;

    QDBusConnection m_connection;
    PartnerLink* m_link = nullptr;
    QHash<PartnerWindow, QString> m_names;
};

// What the requests do in the program: the main frame arranged, titled and brought to the front,
// ranges shown in the project windows, files opened.
class ShellPartnerRequests : public IPartnerRequests {
public:
    void Arrange(int32_t top) override;
    void ShowRange(ProjektInfo* project, int32_t start, int32_t end) override;
    void ViewNextObjectEdge(ProjektInfo* project) override;
    void SetMainTitle(const std::string& title) override;
    ProjektInfo* OpenInPlace(const std::string& path) override;
    ProjektInfo* OpenByType(const std::string& path) override;
    void BringToFront() override;
};

