#pragma once

// The central state's services, every one aimed at one server on this machine (each chain
// under its own path), so a screen test never asks a public host for anything.

#include "App/State/AppState.h"
#include "fakes/FakeClock.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tarnwell::testing {

// Fills every service `s` leaves empty (a Bitcoin wallet that stays idle): the chains' endpoints under `base`, the EVM
// networks pointed at `base`/evm through their endpoint override, one HTTP client that only reaches 127.0.0.1 and a
// fake clock, so retry pauses pass at once. Poll pauses never end: the tests drive every refresh themselves.
AppServices localServices(AppServices s, const std::string& base, const std::filesystem::path& folder,
                          const std::shared_ptr<Preferences>& prefs,
                          std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>());

} // namespace tarnwell::testing
