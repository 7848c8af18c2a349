#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "shell/headless_app.hpp"
#include "shell/invocation.hpp"
#include "support/json.hpp"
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
    // Engines of this fixture still in the process table.
    std::vector<pid_t> live_engines() const;

    TempFolder root_;
    std::shared_ptr<State> state_;
    shell::HeadlessApp app_;
};

bool process_exists(pid_t pid);

}  // namespace vorlane::testing
