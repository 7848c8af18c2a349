#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/state.hpp"
#include "settings/settings_db.hpp"

namespace vorlane::bench {

// A State under `root` whose resource folder holds the shipped Node.js runtime and `engine_script` as
// the engine script.
inline std::shared_ptr<State> make_state(const std::filesystem::path& root, const char* engine_script) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "resources" / "runtime");
    fs::create_symlink(fs::canonical("/proc/self/exe").parent_path() / "resources" / "runtime" / "node",
                       root / "resources" / "runtime" / "node");
    fs::copy_file(engine_script, root / "resources" / "engine.cjs");
    auto settings = open_settings_database(root);
    if (auto failure = settings.failure()) {
        std::fprintf(stderr, "settings database: %s\n", failure->describe().c_str());
        std::exit(1);
    }
    return std::make_shared<State>(root, root / "engine.db", std::move(*settings));
}

}  // namespace vorlane::bench
