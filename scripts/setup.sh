#!/usr/bin/env bash
# Prepares this machine for Vorlane and builds it: Debian packages, npm packages, the interface, the
# engine bundle and the native program. Safe to run again; it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev libayatana-appindicator3-dev libsecret-1-dev
  libsqlite3-dev nlohmann-json3-dev libbrotli-dev brotli
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-x11 gnome-keyring libsecret-tools xvfb xauth x11-utils webkit2gtk-driver chromium
  procps
  clang-format clang-tidy
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_debian_packages() {
  local missing=() package
  for package in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  # Node.js and npm run `npm ci` and the build scripts (which then use the Node.js of the npm packages).
  # A machine that has them already, from Debian or elsewhere, keeps its own: another distribution's
  # nodejs may bring npm itself and refuse Debian's.
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_npm_packages() {
  local stamp=node_modules/.vorlane-lock
  if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then return 0; fi
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
}

build() {
  npm run build --workspaces --if-present
  # The tests and benchmarks are built unless VORLANE_TESTS=OFF; warnings are errors with VORLANE_WERROR=ON.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_TESTS="${VORLANE_TESTS:-ON}" \
    -DVORLANE_WERROR="${VORLANE_WERROR:-OFF}" >/dev/null
  cmake --build build -j "$(nproc)"
}

install_debian_packages
install_npm_packages
build
