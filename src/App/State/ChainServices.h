#pragma once

// Every chain's service whose entry AppState holds (see ChainEntry), for the units that make,
// set up, refresh and switch the entries; AppState.h itself only declares them.
#include "Services/SolanaService.h"
#include "Services/TONService.h"
#include "Services/TronService.h"
#include "Services/XRPLService.h"
