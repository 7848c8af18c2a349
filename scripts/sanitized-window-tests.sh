#!/usr/bin/env bash
# Runs window suites of the real program built with AddressSanitizer, WebKit on the system allocator
# (Malloc=1), so that every allocation and release in the program's process, WebKit's included, is
# checked: a bad release shows as a report with its stack instead of a rare crash in WebKit's heap.
#   bash scripts/sanitized-window-tests.sh [suite.test.mjs ...] (default: desktop and downloads)
# The build goes to build-asan; the reports, one file per process, to build-asan/asan-reports.
# Run `bash scripts/setup.sh` first (node_modules, web/dist, engine/dist).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-asan
sanitize='-fsanitize=address -fno-omit-frame-pointer'

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_TESTS=ON \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address >/dev/null
cmake --build "$build" -j 4 --target vorlane vorlane_resources x_close_window x_drop_uri

# The hooks are preloaded into WebKit's own processes too, which carry no sanitizer: built without it.
hooks=$build/plain-hooks
mkdir -p "$hooks"
webkit=$(pkg-config --cflags --libs webkit2gtk-4.1)
c++ -std=c++20 -O1 -shared -fPIC tests/shell/stop_on_new_file.cpp -o "$hooks/stop_on_new_file.so" -ldl
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++20 -O1 -shared -fPIC tests/shell/webkit_guard.cpp $webkit -o "$hooks/webkit_guard.so" -ldl

reports=$build/asan-reports
rm -rf "$reports"
mkdir -p "$reports"
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(tests/shell/desktop.test.mjs tests/shell/downloads.test.mjs)

status=0
Malloc=1 \
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:verify_asan_link_order=0:log_path=$reports/asan:quarantine_size_mb=1024:malloc_context_size=40" \
  tests/support/isolated-session.sh --display env VORLANE_PROGRAM="$build/vorlane" \
  VORLANE_X_CLOSE_WINDOW="$build/x_close_window" VORLANE_X_DROP_URI="$build/x_drop_uri" \
  VORLANE_STOP_ON_NEW_FILE="$hooks/stop_on_new_file.so" \
  VORLANE_WEBKIT_GUARD="$hooks/webkit_guard.so" \
  "$root/node_modules/.bin/node" --test --test-timeout=600000 "${suites[@]}" || status=$?

if compgen -G "$reports/asan.*" >/dev/null; then
  cat "$reports"/asan.*
  exit 1
fi
exit "$status"
