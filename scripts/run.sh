#!/usr/bin/env bash
# Sets this machine up, builds Vorlane (without its tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
VORLANE_TESTS=OFF bash scripts/setup.sh
exec build/vorlane "$@"
