#include "shell/ui/DriverPump.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "engine/InputUnits.h"
#include "engine/PlayCycle.h"
#include "platform/Driver.h"

namespace {

void DeliverDriverMessage(const DriverMessage& message, void*)
{
    switch (message.dm_Message) {
    case MM_WOM_DONE:
        DispatchOutputMessage(message);
        break;
    case MM_WIM_DATA:
        DispatchInputMessage(message);
        break;
    default:
        // MIDI input and time code have no receiver until synchronisation exists; dropping
        // them keeps the queue moving.
        break;
    }
}

void WakeGuiThread(void*)
{
    // Called on a device thread: only a queued call may cross to the GUI thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { PumpDriverMessages(); }, Qt::QueuedConnection);
}

} // namespace

void InstallDriverPump()
{
    SetDriverMessageHandler(&DeliverDriverMessage, nullptr);
    SetDriverWakeHook(&WakeGuiThread, nullptr);
}

void RemoveDriverPump()
{
    SetDriverWakeHook(nullptr, nullptr);
    SetDriverMessageHandler(nullptr, nullptr);
}
