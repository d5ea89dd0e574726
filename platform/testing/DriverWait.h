// Waiting in a test for a state the virtual devices bring about (a position reached, every buffer
// back, a recording ended). The wait ends on the state itself, never after a number of turns or a
// time: on a loaded machine a device thread may get no processor for seconds, and a turn may end
// at once because some other message arrived. Only a hang ends it early: nothing changes the
// state for minutes.
#pragma once

#include "platform/Driver.h"

#include <chrono>

namespace drivertest {

// Far beyond any wait a working test needs on a loaded machine; it only turns a hang into a
// failure that names the state waited for.
inline constexpr std::chrono::seconds HangGuard{180};

// Hands the driver's messages to their handler until done() holds; false only on a hang. each()
// runs on every turn before the messages (e.g. the Qt events of a dialog under test).
template <class Done, class Each>
bool PumpUntil(Done done, Each each)
{
    const auto giveUp = std::chrono::steady_clock::now() + HangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return done();
        each();
        PumpDriverMessages();
        if (!done())
            WaitDriverMessages(5);
    }
    return true;
}

template <class Done>
bool PumpUntil(Done done)
{
    return PumpUntil(done, [] {});
}

} // namespace drivertest
