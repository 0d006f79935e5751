#pragma once

#include "App/Screens/Send/SendController.h"

namespace tarnwell::testing {

// The sheet shows `piece` with no estimate or send under way.
inline bool settledOn(const SendController& controller, SendFlow::SendPiece piece)
{
    const SendFlow& flow = *controller.flow();
    return flow.sendPiece() == piece && !flow.estimating() && !flow.sending();
}

} // namespace tarnwell::testing
