#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bots/engine_slot.hpp"
#include "core/state.hpp"
#include "shell/headless_app.hpp"
#include "shell/invocation.hpp"
#include "support/json.hpp"
#include "support/one_answer.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::testing {

// A program without a window whose resource folder holds the shipped Node.js runtime and, as its
// engine script, the fake engine started with the options of `use_engine`.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Options for the engines launched from now on (see fake_engine.cjs).
    void use_engine(const json& options);

    std::optional<shell::Answer> call(const std::string& name, const json& arguments);
    json call_ok(const std::string& name, const json& arguments);
    std::string call_error(const std::string& name, const json& arguments);

    State& state() { return *state_; }
    const std::filesystem::path& root() const { return root_.path(); }
    void execute_sql(const std::string& sql);

    // The pid of the engine in a profile's slot, if one is there.
    std::optional<pid_t> engine_in_slot(const std::string& profile_id);
    // Runs `work` as a job of the profile's slot, behind the jobs already queued, and waits for what it
    // gives.
    template <class Outcome>
    Outcome on_slot(const std::string& profile_id, std::function<Outcome(EngineSlot::Turn&)> work) {
        return wait_for_answer<Outcome>([&](std::function<void(Outcome)> done) {
            auto slot = engine_slot_for_profile(*state_, profile_id);
            if (!slot || !(*slot)->submit([work, done](EngineSlot::Turn& turn) { done(work(turn)); })) {
                throw std::runtime_error("the slot refused the job");
            }
        });
    }
    // Engines of this fixture still in the process table.
    std::vector<pid_t> live_engines() const;

    TempFolder root_;
    std::shared_ptr<State> state_;
    shell::HeadlessApp app_;
};

bool process_exists(pid_t pid);

// Whether `condition` comes true within a minute, asked every few milliseconds.
bool eventually(const std::function<bool()>& condition);

}  // namespace vorlane::testing
