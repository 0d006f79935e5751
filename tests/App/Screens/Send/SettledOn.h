#pragma once

#include "App/Screens/Send/SendController.h"

namespace tarnwell::testing {

// The sheet shows `piece` with no estimate or send under way.
inline bool settledOn(const SendController& controller, SendFlow::SendPiece piece)
{
    return controller.sendPiece() == piece && !controller.estimating() && !controller.sending();
}

} // namespace tarnwell::testing
