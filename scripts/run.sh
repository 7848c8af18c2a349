#!/usr/bin/env bash
# Sets this machine up, builds Vorlane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/vorlane "$@"
