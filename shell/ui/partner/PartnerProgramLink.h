// The program's partner link on the session bus, as the wiring hands it to the engine
// (PartnerLinkProvider): made at start-up (null when there is no bus), dropped at exit once its
// withdrawal has left; and what the program's windows do with the partners. GUI thread only.
#pragma once

#include "engine/sync/Partners.h"

#include <cstdint>
#include <functional>

class QObject;
class QWidget;

PartnerLink* OpenSessionBusPartnerLink();
void CloseSessionBusPartnerLink(PartnerLink* link);

// The partners answer the program's announcement through the bus, so how many there are is
// known only later: `decide` gets the count once, when the first partner is listed or when
// `waitMs` have passed without one (after the current event, without a link). Nothing is
// called once `context` has gone.
void AwaitPartnerAnswers(int waitMs, QObject* context, std::function<void(int partners)> decide);

// "Halbe Bildschirmhöhe": the main window restored on the upper half of its screen, and the
// partners told (NotifyPartnersArrange) to take the lower half. Returns the half height.
int32_t ArrangeHalfScreen(QWidget* main);
