#!/usr/bin/env bash
# Installs the Debian packages the game builds and runs with. Idempotent: only missing ones are fetched.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ pkg-config git
  libbullet-dev libsdl2-dev libopenal-dev libsndfile1-dev
  libglm-dev libstb-dev nlohmann-json3-dev libsqlite3-dev libfmt-dev
  libfreetype-dev fonts-dejavu-core libcurl4-openssl-dev libpng-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libgl1-mesa-dri libgles-dev libegl-dev xvfb xauth ccache
  clang libclang-rt-dev util-linux valgrind
  libwebp-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
