#include "app/lifecycle.hpp"

namespace vorlane {

void spawn_background_tasks(shell::AppHandle& app) { (void)app; }

void stop_engines_at_exit(shell::AppHandle& app) { (void)app; }

}  // namespace vorlane
