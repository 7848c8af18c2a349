#!/usr/bin/env bash
# Checks the native sources against the project's own rules and fails on any finding: their layout
# (.clang-format, every C and C++ file of src, tests and bench) and their lint (.clang-tidy, on the
# program's sources, with the compile commands of the build in `build`, which must be configured).
#   bash scripts/check-native.sh              both checks
#   bash scripts/check-native.sh format       the layout only
#   bash scripts/check-native.sh lint         the lint only
#   bash scripts/check-native.sh fix-format   rewrites the files to the layout
set -euo pipefail
cd "$(dirname "$0")/.."

native_sources() {
  git ls-files -z -- 'src/*.cpp' 'src/*.hpp' 'src/*.c' 'src/*.h' 'src/*.hpp.in' \
    'tests/*.cpp' 'tests/*.hpp' 'tests/*.c' 'tests/*.h' 'bench/*.cpp' 'bench/*.hpp' 'bench/*.c' 'bench/*.h' |
    grep -zv '\.in$'
}

check_format() {
  echo "Checking the layout of the native sources (clang-format)"
  native_sources | xargs -0 -r clang-format --dry-run --Werror
}

fix_format() {
  native_sources | xargs -0 -r clang-format -i
}

check_lint() {
  echo "Checking the program's native sources (clang-tidy)"
  local report status=0
  report=$(mktemp)
  run-clang-tidy -p build -j "$(nproc)" -quiet "$PWD/src/" >"$report" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -v -e '^clang-tidy' -e 'warnings generated' -e '^Suppressed' -e 'Use -header-filter' \
      -e 'NOLINT' "$report" || true
    echo "clang-tidy found problems in the native sources" >&2
  fi
  rm -f "$report"
  return "$status"
}

case "${1:-all}" in
  format) check_format ;;
  lint) check_lint ;;
  fix-format) fix_format ;;
  all) check_format && check_lint ;;
  *) echo "usage: $0 [format|lint|fix-format]" >&2; exit 2 ;;
esac
