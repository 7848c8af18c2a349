#!/usr/bin/env bash
# Sets this machine up, builds Vorlane and runs every test: the JavaScript workspaces, then the native
# and end-to-end tests through CTest (each test that needs a session bus, a keyring or a display
# starts its own).
set -euo pipefail
cd "$(dirname "$0")/.."
VORLANE_TESTS=ON VORLANE_WERROR=ON bash scripts/setup.sh
# The native sources' layout (clang-format) and lint (clang-tidy): a finding fails the run.
bash scripts/check-native.sh
npm test --workspaces --if-present
npm run lint:bench-tests # the workspaces lint their own sources in their tests
# As many tests at once as the machine's cores idle now, other work counted, and its free memory allow (a
# test of the real window drives a browser of its own).
ctest --test-dir build --output-on-failure --timeout 600 -j "$(node web/scripts/test-parallelism.mjs)"
