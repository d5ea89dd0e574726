#include "shell/ui/DriverPump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "engine/record/InputUnits.h"
#include "engine/play/PlayCycle.h"
#include "engine/sync/Sync.h"
#include "platform/Driver.h"
#include "shell/Transport.h"
#include "shell/ui/commands/RecordDocCommands.h"

namespace {

// The remote's own 10 ms repeat while a wind key is held; the main frame's timer is left alone.
QTimer* RemoteTimer()
{
    // Parented to the application, so it goes with it; a later application makes a new one.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(10);
        QTimer* t = timer;
        QObject::connect(t, &QTimer::timeout, [t] {
            RemoteTimerTick();
            if (!RemoteWinding())
                t->stop();
        });
    }
    return timer;
}

void RemoteMessage(uint32_t type, intptr_t data)
{
    if (type >= 30)
        OnRemoteShuttle(static_cast<int>(type), static_cast<int32_t>(data));
    else if (type % 2 == 0) {
        OnRemoteKeyDown(static_cast<int>(type));
        OpenRequestedRecordDialog();
    }
    else
        OnRemoteKeyUp(static_cast<int>(type));
    if (QCoreApplication::instance()) {
        if (RemoteWinding())
            RemoteTimer()->start();
        else
            RemoteTimer()->stop();
    }
}

} // namespace

void DeliverDriverMessage(const DriverMessage& message, void*)
{
    switch (message.dm_Message) {
    case MM_WOM_DONE:
        DispatchOutputMessage(message);
        break;
    case MM_WIM_DATA:
        DispatchInputMessage(message);
        break;
    case MM_MIM_DATA:
        // The remote's keys and wheel come on the same message as the sync inputs.
        if (message.dm_WParam >= 16 && message.dm_WParam <= 32) {
            RemoteMessage(static_cast<uint32_t>(message.dm_WParam), message.dm_LParam);
            break;
        }
        OnMidiInData(static_cast<uint32_t>(message.dm_WParam), message.dm_LParam, message.dm_Value);
        break;
    case MM_SMPTE_TIME:
        OnSmpteTime(static_cast<int32_t>(message.dm_WParam), static_cast<int32_t>(message.dm_LParam));
        break;
    case MM_SMPTE_STOPPED:
        OnSmpteStopped();
        break;
    default:
        // Other messages have no receiver; dropping them keeps the queue moving.
        break;
    }
}

void WakeGuiThread(void*)
{
    // Called on a device thread: only a queued call may cross to the GUI thread. Without an
    // application (before start-up, after exit) the messages wait for the next pump.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { PumpDriverMessages(); }, Qt::QueuedConnection);
}
