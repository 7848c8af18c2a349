#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/state.hpp"
#include "shell/headless_app.hpp"
#include "shell/invocation.hpp"
#include "support/json.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::testing {

// Calls a command on `app` as the page does and waits for its answer; nothing when the name is not
// handled. `call_ok` gives the answer of a call that must succeed, `call_error` the French message of
// a call that must fail.
std::optional<shell::Answer> call_command(shell::AppHandle& app, const std::string& name, const json& arguments);
json call_ok(shell::AppHandle& app, const std::string& name, const json& arguments);
std::string call_error(shell::AppHandle& app, const std::string& name, const json& arguments);

// A program without a window, set up in fresh data and configuration folders of its own.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Calls a command as the page does and waits for its answer; nothing when the name is not handled.
    std::optional<shell::Answer> call(const std::string& name, const json& arguments = json::object());
    // The answer of a call that must succeed, as JSON.
    json call_ok(const std::string& name, const json& arguments = json::object());
    // The French message of a call that must fail.
    std::string call_error(const std::string& name, const json& arguments = json::object());

    State& state() { return *app_.managed().get<State>(); }
    std::filesystem::path data_dir() const { return root_ / "data" / "app.vorlane.client"; }
    std::filesystem::path config_dir() const { return root_ / "config"; }
    // Runs SQL on the program's own settings connection.
    void execute_sql(const std::string& sql);

    TempFolder root_;
    shell::HeadlessApp app_;
};

}  // namespace vorlane::testing
