#pragma once

// The central state's services, every one aimed at one server on this machine (each chain
// under its own path), so a screen test never asks a public host for anything.

#include "App/State/AppState.h"
#include "fakes/FakeClock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tarnwell::testing {

// Fills every service `s` leaves empty (a Bitcoin wallet that stays idle): the chains' endpoints under `base`, the EVM
// networks pointed at `base`/evm through their endpoint override, one HTTP client that only reaches 127.0.0.1 and a
// fake clock, so retry pauses pass at once. Poll pauses never end: the tests drive every refresh themselves.
AppServices localServices(AppServices s, const std::string& base, const std::filesystem::path& folder,
                          const std::shared_ptr<Preferences>& prefs,
                          std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>());

// The URL that serves a path of a chain's fake: "/sol/dev", "/sol/main", "/sol/mainfb", "/tron/nile",
// "/tron/main", "/xrpl/test", "/xrpl/main", "/ton/test", "/ton/main", and Bitcoin's Esplora "/btc".
using LocalEndpoint = std::function<std::string(const std::string& path)>;
// Every chain's service `s` leaves empty, one line per chain, over `s`'s transport, preferences,
// clock and data folder, each endpoint where `at` says.
void fillLocalChains(AppServices& s, const LocalEndpoint& at);

} // namespace tarnwell::testing
