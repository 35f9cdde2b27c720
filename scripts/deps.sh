#!/usr/bin/env bash
# Installs the Debian packages the game builds and runs with, and the browser tests' npm packages.
# Idempotent: only missing ones are fetched.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ pkg-config git
  libbullet-dev libsdl2-dev libopenal-dev libsndfile1-dev
  libglm-dev libstb-dev nlohmann-json3-dev libsqlite3-dev libfmt-dev
  libfreetype-dev libcurl4-openssl-dev libpng-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libgl1-mesa-dri libgles-dev libegl-dev xvfb xauth ccache
  clang libclang-rt-dev util-linux valgrind
  libwebp-dev
  # the browser build (scripts/web): the compiler, the tools that unpack and prepare Debian's source
  # packages of the libraries, and the browser its tests drive
  emscripten dpkg-dev tcl chromium
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' packages, exactly as the lock file has them (playwright-core drives Debian's
# chromium and downloads no browser of its own).
web_tests=$(dirname "$0")/../tests/web
stamp=$web_tests/node_modules/.installed-lock
if ! cmp -s "$web_tests/package-lock.json" "$stamp" 2>/dev/null; then
  (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$web_tests/package-lock.json" "$stamp"
fi
