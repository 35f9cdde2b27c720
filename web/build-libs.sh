#!/usr/bin/env bash
# Builds the libraries the game links for WebAssembly, from Debian's source packages, into a cache
# keyed by their versions, the compiler's and this recipe's: the first run on a machine builds them
# (a few minutes), every later run, in any checkout, finds them. Prints the prefix they live in.
#
#   web/build-libs.sh            build what is missing, print the prefix
#   web/build-libs.sh --key      print only the cache key (no building)
#
# TY_WEB_CACHE overrides the cache folder (default ~/.cache/tumbleyard-web); TY_JOBS the job count.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${TY_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tumbleyard-web}
jobs=${TY_JOBS:-$(nproc)}
export NODE_PATH=/usr/share/nodejs  # emscripten's tools look for Debian's node modules there
export CCACHE_DISABLE=1

# The source packages, by their Debian names.
PACKAGES=(bullet libsdl2 freetype sqlite3 fmtlib libogg libvorbis flac opus libsndfile zlib libpng1.6 libjpeg-turbo libwebp)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# apt-get source needs the archive's source indexes; the system's sources list may have only binaries.
ensure_sources() {
  if apt-get source --print-uris -qq bullet 2>/dev/null | grep -q '\.dsc'; then return; fi
  . /etc/os-release
  echo "Adding Debian's source package indexes for $VERSION_CODENAME" >&2
  $SUDO tee /etc/apt/sources.list.d/tumbleyard-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $VERSION_CODENAME $VERSION_CODENAME-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $VERSION_CODENAME-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $SUDO apt-get update -qq
}

# One line per source package ("name_version.dsc"), the compiler's version and this recipe: what
# the built libraries depend on.
versions() {
  for p in "${PACKAGES[@]}"; do
    apt-get source --print-uris -qq "$p" | grep -o "[^/']*\.dsc" | sed -n 1p
  done
  emcc --version 2>/dev/null | sed -n 1p
  dpkg-query -W -f='${Package} ${Version}\n' libglm-dev nlohmann-json3-dev libstb-dev
  sha256sum "$here/build-libs.sh" | cut -d' ' -f1
}

ensure_sources
stamp=$(versions)
key=$(printf '%s\n' "$stamp" | sha256sum | cut -c1-16)
if [ "${1:-}" = "--key" ]; then
  echo "$key"
  exit 0
fi
prefix=$cache/libs-$key
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9  # another checkout building the same libraries: wait for it, then use its result
if [ -f "$prefix/.done" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache/build-XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/prefix
mkdir -p "$out/include" "$out/lib" "$work/src"
log=$work/build.log
echo "Building the browser build's libraries into $prefix (log: $log while it runs)" >&2
step() { echo "  $1" >&2; }
fail() {
  echo "web/build-libs.sh: $1 failed; the end of its log:" >&2
  tail -40 "$log" >&2
  exit 1
}

(cd "$work/src" && apt-get source -qq "${PACKAGES[@]}" >>"$log" 2>&1) || fail "downloading the sources"
src() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

# Optimised, no threads, and no stack protector or fortify (the sysroot has neither runtime).
export CFLAGS="-O2 -fno-stack-protector -U_FORTIFY_SOURCE"
export CXXFLAGS="$CFLAGS"
cm() {  # cm NAME SOURCE-DIR [cmake args...]
  local name=$1 dir=$2
  shift 2
  step "$name"
  emcmake cmake -S "$dir" -B "$work/b-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$out" -DCMAKE_FIND_ROOT_PATH="$out" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >>"$log" 2>&1 || fail "$name (configure)"
  cmake --build "$work/b-$name" -j "$jobs" >>"$log" 2>&1 || fail "$name (build)"
  cmake --install "$work/b-$name" >>"$log" 2>&1 || fail "$name (install)"
}

# CMake's type-size checks read the compiler's output, which here is JavaScript: give the answers
# (each library names its own variables).
sizes() { for kv in "$@"; do printf -- '-DHAVE_%s=TRUE -D%s ' "${kv%%=*}" "$kv"; done; }
# shellcheck disable=SC2207
OGG_SIZES=($(sizes INT16_SIZE=2 UINT16_SIZE=2 U_INT16_SIZE=2 INT32_SIZE=4 UINT32_SIZE=4 U_INT32_SIZE=4 \
  INT64_SIZE=8 SHORT_SIZE=2 INT_SIZE=4 LONG_SIZE=4 LONG_LONG_SIZE=8))
# shellcheck disable=SC2207
SNDFILE_SIZES=($(sizes SIZEOF_INT64_T=8 SIZEOF_LONG=4 SIZEOF_LONG_LONG=8 SIZEOF_SSIZE_T=4 SIZEOF_WCHAR_T=4 \
  SIZEOF_VOIDP=4 SIZEOF_OFF_T=8))

# zlib's CMake wants files Debian's tarball leaves out: its few sources are compiled as they are.
step zlib
zl=$(src zlib)
mkdir -p "$work/b-zlib"
for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
  emcc $CFLAGS -DHAVE_UNISTD_H -c "$zl/$f.c" -o "$work/b-zlib/$f.o" >>"$log" 2>&1 || fail "zlib ($f.c)"
done
emar rcs "$out/lib/libz.a" "$work"/b-zlib/*.o >>"$log" 2>&1 || fail "zlib (archive)"
cp "$zl/zlib.h" "$zl/zconf.h" "$out/include/" || fail "zlib (headers)"

cm bullet "$(src bullet)" -DUSE_DOUBLE_PRECISION=OFF -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF \
  -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF \
  -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DBUILD_EGL=OFF -DINSTALL_LIBS=ON

cm sdl2 "$(src libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON

# With zlib: its own copy of it would clash with the one the pictures' decoder links.
cm freetype "$(src freetype)" -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$out/lib/libz.a" -DZLIB_INCLUDE_DIR="$out/include" \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

cm fmt "$(src fmtlib)" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON

cm ogg "$(src libogg)" "${OGG_SIZES[@]}" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
cm vorbis "$(src libvorbis)" -DBUILD_TESTING=OFF
cm flac "$(src flac)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
  -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF \
  -DENABLE_MULTITHREADING=OFF
opus=$(src opus)
[ -f "$opus/opus_buildtype.cmake" ] || : >"$opus/opus_buildtype.cmake"  # the release tarball lacks it
cm opus "$opus" -DOPUS_STACK_PROTECTOR=OFF -DOPUS_FORTIFY_SOURCE=OFF -DOPUS_BUILD_TESTING=OFF \
  -DOPUS_BUILD_PROGRAMS=OFF -DOPUS_INSTALL_PKG_CONFIG_MODULE=OFF
cm sndfile "$(src libsndfile)" "${SNDFILE_SIZES[@]}" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_MANPAGES=OFF \
  -DBUILD_REGTEST=OFF

# Downloaded pictures (platform/net/picture.cpp).
cm png "$(src libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY="$out/lib/libz.a" -DZLIB_INCLUDE_DIR="$out/include" \
  -Dld-version-script=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
# shellcheck disable=SC2046
cm jpeg "$(src libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_JAVA=OFF $(sizes SIZE_T=4 UNSIGNED_LONG=4)

# Replay clips (platform/replay/webp_clip.cpp): the animation encoder and its decoder, without the
# tools, and without threads (the page has none).
cm webp "$(src libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=OFF

# SQLite's source package holds the separate sources: make its one-file amalgamation on this
# machine (it takes tclsh), then compile that.
step sqlite
sq=$(src sqlite3)
mkdir -p "$work/b-sqlite"
(cd "$work/b-sqlite" && "$sq/configure" >>"$log" 2>&1 && make -j "$jobs" sqlite3.c >>"$log" 2>&1) || fail "sqlite (amalgamation)"
emcc $CFLAGS -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
  -c "$work/b-sqlite/sqlite3.c" -o "$work/b-sqlite/sqlite3.o" >>"$log" 2>&1 || fail "sqlite (compile)"
emar rcs "$out/lib/libsqlite3.a" "$work/b-sqlite/sqlite3.o" >>"$log" 2>&1 || fail "sqlite (archive)"
cp "$work/b-sqlite/sqlite3.h" "$sq/src/sqlite3ext.h" "$out/include/" 2>/dev/null ||
  cp "$work/b-sqlite/sqlite3.h" "$out/include/"

# The header-only libraries come from Debian's binary packages: the same files the desktop build reads.
for d in glm nlohmann stb; do ln -sfn "/usr/include/$d" "$out/include/$d"; done

printf '%s\n' "$stamp" >"$out/.versions"
touch "$out/.done"
rm -rf "$prefix"
mv "$out" "$prefix"
echo "$prefix"
