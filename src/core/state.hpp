#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/secret_store.hpp"
#include "settings/settings_db.hpp"
#include "support/guarded.hpp"
#include "support/raised_flag.hpp"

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
    ~State() { begin_exit(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Launches no more engines, ends every wait on an engine or the keyring and refuses later ones, so
    // that the slots end their jobs without waiting on anyone.
    void begin_exit() {
        exit_begun.raise();
        keyring.cancel();
    }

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
    // Raised once the exit has begun: no engine may be launched after it, and every wait on an engine
    // gives up at once.
    RaisedFlag exit_begun;
    // Profile id to engine slot; a slot is added on first use and never removed. Last, so that the jobs
    // that the slots still run find the rest of the state.
    Guarded<EngineSlots> engine_slots;
};

}  // namespace vorlane
