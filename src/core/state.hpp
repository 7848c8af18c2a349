#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/secret_store.hpp"
#include "settings/settings_db.hpp"
#include "support/guarded.hpp"

namespace vorlane {

class EngineSlot;  // a profile's engine slot, kept by the engine bridge

using EngineSlots = std::map<std::string, std::shared_ptr<EngineSlot>>;

// Profile id to the Discord application id that a save of its configuration has checked and not yet
// written.
using ApplicationClaims = std::map<std::string, std::string>;

// The program's one record of shared native state, registered by setup and kept until the end.
struct State {
    State(std::filesystem::path resources, std::filesystem::path engine_db, sqlite::Connection settings)
        : resource_dir(std::move(resources)), engine_db_path(std::move(engine_db)), settings_db(std::move(settings)) {}
    // Launches no more engines and cancels the keyring, so that the slots, which go first, end their
    // last jobs without waiting on anyone.
    ~State() {
        exit_begun.store(true);
        keyring.cancel();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The program's own folder, which holds `resources/`.
    const std::filesystem::path resource_dir;
    // `engine.db` in the data folder; its parent is the data folder.
    const std::filesystem::path engine_db_path;
    SettingsDb settings_db;
    // The keyring that holds the tokens; the exit cancels the calls that still wait on it.
    platform::Keyring keyring;
    // The saves between their checks and their write: a save waits on the keyring without the
    // settings lock, and no other profile's save may take the same application meanwhile.
    Guarded<ApplicationClaims> application_claims;
    // Set once the exit has begun: no engine may be launched after it.
    std::atomic<bool> exit_begun{false};
    // Profile id to engine slot; a slot is added on first use and never removed. Last, so that the jobs
    // that the slots still run find the rest of the state.
    Guarded<EngineSlots> engine_slots;
};

}  // namespace vorlane
