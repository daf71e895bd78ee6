#!/usr/bin/env bash
# Sets up a Debian 12 machine for building and running the project, then builds it. Safe to run
# again: every step is skipped when its result is already there. Installing (Debian packages, SDL
# into /opt/kvl-deps, the fonts) needs root; once they are in place any user runs it, and a missing
# piece is named with what installs it. A user who may not write the clone's build/ (another user's)
# builds in a folder of their own (scripts/folders.sh).
# What was checked is stamped in the build folder (.kvl-setup-checked: the package list, SDL's and the
# fonts' versions, and the files that show them in place): a later run with the same stamp skips the
# checks, which ask the package database about every package. It checks again when the list or a
# version changes, a checked file goes, or the package database changes.
# KVL_SETUP_TARGETS builds only those targets (scripts/run.sh builds the program alone);
# KVL_SETUP_ONLY_DEPS=1 builds nothing.
# KVL_WARNINGS_AS_ERRORS=1 (scripts/test.sh sets it) builds with every compiler warning an error, 0
# with warnings left as warnings.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
BUILD_DIR=$(kvl_build_dir)
DEPS_PREFIX=/opt/kvl-deps
SDL_VERSION=3.2.10
SDL_DEB_VERSION=3.2.10+ds-1
SDL_ORIG=libsdl3_3.2.10+ds.orig.tar.xz
SDL_ORIG_SHA256=dede2b1f08d2a7c6c5ec558258de75c846c5e3ea5e5687f8b2f9d896c8467335
SDL_PREFIX=$DEPS_PREFIX/sdl3-$SDL_VERSION
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kvl-ccache}
STAMP=$BUILD_DIR/.kvl-setup-checked
# The launcher's four fonts (SIL Open Font License 1.1), taken from two npm packages.
FONTS_DIR=$DEPS_PREFIX/fonts-fredoka-0.4.1-nunito-0.4.2
FONT_PACKAGES=(
  "@expo-google-fonts/fredoka 0.4.1 cc2e78444a47a6a15d74163d1ee7a0c9b66082c4a82c67cbeec059eefd81456a Fredoka"
  "@expo-google-fonts/nunito 0.4.2 0587c2bb273575fcd9238db5ea4405a65cb4f7ae8fcadfbef059c1b16ef8e773 Nunito"
)
FONT_FILES=(
  700Bold/Fredoka_700Bold.ttf 600SemiBold/Fredoka_600SemiBold.ttf
  400Regular/Nunito_400Regular.ttf 700Bold/Nunito_700Bold.ttf
)

say() { printf 'setup: %s\n' "$*" >&2; }

PACKAGES=(
  # toolchain and tests; clang-format checks the include order
  build-essential g++ cmake ninja-build ccache pkg-config git xz-utils dpkg-dev patch clang-format python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # packing tools that make the container readers' test archives and images
  zip unzip 7zip gcab hfsutils genisoimage
  # the peer the cabinet benchmark compares with (bench/ only)
  cabextract
  # libraries the program uses
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libjpeg62-turbo-dev libarchive-dev zlib1g-dev liblzma-dev libstb-dev nettle-dev
  # a font for the GDI text tests
  fonts-dejavu-core
  libvulkan-dev vulkan-validationlayers glslang-tools
  libgl-dev libegl-dev libgles-dev libglu1-mesa-dev
  # headless windows: Xvfb with Mesa (llvmpipe for OpenGL, lavapipe for Vulkan)
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-vulkan-drivers
  # keyboard layouts set under Xvfb (setxkbmap) for the letter camera keys' test
  x11-xkb-utils xkb-data
  # what SDL needs to build its video, audio and input back ends
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libxinerama-dev
  libwayland-dev wayland-protocols libdecor-0-dev
  libegl1-mesa-dev libgles2-mesa-dev libdrm-dev libgbm-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libdbus-1-dev libudev-dev
  # the update check runs curl
  curl ca-certificates
  # the FTP server the park download's tests talk to on loopback
  python3-pyftpdlib
  # an outside check of the icon's PNG files, and xprop, which reads a window's icon under Xvfb
  pngcheck x11-utils
  # traces the system calls of a save, to see its bytes reach the disk before its name
  strace
)

missing_packages() {
  kvl_missing_debs "${PACKAGES[@]}"
}

# Root installs the test command's clang too, so that the first call of either command as root sets up
# both; a user's scripts/run.sh does not ask for it, and a user's scripts/test.sh asks at its start.
install_packages() {
  local missing=()
  mapfile -t missing < <(kvl_missing_debs "${PACKAGES[@]}" "${KVL_CLANG_PACKAGES[@]}")
  if [ ${#missing[@]} -eq 0 ]; then
    return
  fi
  say "installing ${#missing[@]} Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The deb822 field of the first entry of the machine's own Debian sources that serves the stable suite.
debian_source_field() {
  local field=$1
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$field" '
      BEGIN { RS=""; FS="\n" }
      {
        uris=""; signed=""; suites=""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
          if ($i ~ /^Signed-By:/) { signed = $i; sub(/^Signed-By:[ \t]*/, "", signed) }
          if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
        }
        if (uris != "" && suites !~ /security/ && uris !~ /security/) {
          if (want == "URIs") print uris; else print signed
          exit
        }
      }' "$f"
  done | head -n 1
}

debian_list_uri() {
  # The one-line format, for machines without deb822 entries.
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f"
  done | head -n 1
}

sdl_in_place() {
  [ -f "$SDL_PREFIX/.kvl-version" ] && [ "$(cat "$SDL_PREFIX/.kvl-version")" = "$SDL_DEB_VERSION" ]
}

build_sdl() {
  if sdl_in_place; then
    return
  fi
  say "building SDL $SDL_VERSION from Debian's source package (a few minutes)"
  local uris signed
  uris=$(debian_source_field URIs)
  signed=$(debian_source_field Signed-By)
  if [ -z "$uris" ]; then
    uris=$(debian_list_uri)
  fi
  if [ -z "$uris" ]; then
    say "no Debian package source is configured on this machine; cannot fetch SDL's source"
    exit 1
  fi
  if [ -z "$signed" ]; then
    signed=/usr/share/keyrings/debian-archive-keyring.gpg
  fi
  local work
  work=$(mktemp -d /tmp/kvl-sdl3.XXXXXX)
  trap 'rm -rf "$work"' RETURN
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  {
    echo "Types: deb-src"
    echo "URIs: $uris"
    echo "Suites: trixie"
    echo "Components: main"
    echo "Signed-By: $signed"
  } > "$work/sdl.sources"
  local apt_opts=(-q -o "Dir::Etc::SourceList=$work/sdl.sources" -o Dir::Etc::SourceParts=/dev/null
                  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
                  -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update
  (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "libsdl3=$SDL_DEB_VERSION")
  local sum
  sum=$(sha256sum "$work/src/$SDL_ORIG" | cut -d' ' -f1)
  if [ "$sum" != "$SDL_ORIG_SHA256" ]; then
    say "$SDL_ORIG has SHA-256 $sum, not $SDL_ORIG_SHA256; refusing to build it"
    exit 1
  fi
  (cd "$work/src" && dpkg-source --no-check -x "libsdl3_${SDL_DEB_VERSION}.dsc" sdl3 >/dev/null)
  local jobs
  jobs=$(nproc)
  cmake -S "$work/src/sdl3" -B "$work/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$SDL_PREFIX" \
    -DCMAKE_INSTALL_LIBDIR=lib \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_EXAMPLES=OFF \
    -DSDL_INSTALL_TESTS=OFF -DSDL_INSTALL_DOCS=OFF \
    -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_KMSDRM=ON -DSDL_VULKAN=ON -DSDL_OPENGL=ON -DSDL_OPENGLES=ON \
    -DSDL_ALSA=ON -DSDL_PULSEAUDIO=ON -DSDL_PIPEWIRE=ON -DSDL_DBUS=ON -DSDL_LIBUDEV=ON \
    >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }
  rm -rf "$SDL_PREFIX"
  cmake --install "$work/build" >/dev/null
  echo "$SDL_DEB_VERSION" > "$SDL_PREFIX/.kvl-version"
  say "SDL $SDL_VERSION is in $SDL_PREFIX"
}

fonts_wanted() {
  local entry
  for entry in "${FONT_PACKAGES[@]}"; do
    printf '%s\n' "$entry"
  done
}

fonts_in_place() {
  local f
  [ -f "$FONTS_DIR/.kvl-version" ] && [ "$(cat "$FONTS_DIR/.kvl-version")"$'\n' = "$(fonts_wanted)"$'\n' ] || return 1
  for f in "${FONT_FILES[@]}" Fredoka-OFL.txt Nunito-OFL.txt; do
    [ -f "$FONTS_DIR/$(basename "$f")" ] || return 1
  done
}

install_fonts() {
  local want entry
  want=$(fonts_wanted)$'\n'
  if fonts_in_place; then
    return
  fi
  if ! command -v npm >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends npm
  fi
  say "fetching the launcher's fonts"
  local work
  work=$(mktemp -d /tmp/kvl-fonts.XXXXXX)
  trap 'rm -rf "$work"' RETURN
  mkdir -p "$work/out"
  local name version sha family tarball sum f
  for entry in "${FONT_PACKAGES[@]}"; do
    read -r name version sha family <<<"$entry"
    # npm names the tarball after the scope and the package: @a/b 1.0 gives a-b-1.0.tgz.
    tarball="$work/$(echo "${name#@}" | tr / -)-$version.tgz"
    (cd "$work" && npm pack --silent "$name@$version" >/dev/null)
    sum=$(sha256sum "$tarball" | cut -d' ' -f1)
    if [ "$sum" != "$sha" ]; then
      say "$name $version has SHA-256 $sum, not $sha; refusing to use it"
      exit 1
    fi
    mkdir -p "$work/$family"
    tar -xzf "$tarball" -C "$work/$family"
    for f in "${FONT_FILES[@]}"; do
      case "$(basename "$f")" in
        "$family"_*) cp "$work/$family/package/$f" "$work/out/" ;;
      esac
    done
    cp "$work/$family/package/LICENSE_FONT" "$work/out/$family-OFL.txt"
  done
  printf '%s' "$want" > "$work/out/.kvl-version"
  rm -rf "$FONTS_DIR"
  mkdir -p "$DEPS_PREFIX"
  mv "$work/out" "$FONTS_DIR"
  chmod 755 "$FONTS_DIR"
  say "fonts are in $FONTS_DIR"
}

configure_ccache() {
  mkdir -p "$CCACHE_DIR"
  # Paths inside the clone are hashed relative to it, so a CI clone elsewhere reuses a session's cache.
  ccache --set-config=max_size=5G >/dev/null
  # The test programs' units take gtest's header precompiled (tests/CMakeLists.txt), which ccache
  # caches only when told that the header's macros and time stamps may be left out of the hash.
  ccache --set-config=sloppiness=pch_defines,time_macros >/dev/null
}

# What the checks below saw, as one hash: the package list, the versions wanted, who checks (root
# also sets the compiler cache up), and the files that show SDL, the fonts, the cache's settings and
# the package database as they were (a file gone or changed gives another hash).
setup_stamp() {
  local fonts=() f
  for f in "${FONT_FILES[@]}"; do fonts+=("$FONTS_DIR/$(basename "$f")"); done
  {
    printf '%s\n' "${PACKAGES[@]}" "${KVL_CLANG_PACKAGES[@]}" "$SDL_DEB_VERSION" "$(id -u)"
    fonts_wanted
    stat -c '%n %s %Y' /var/lib/dpkg/status "$SDL_PREFIX/.kvl-version" "$SDL_PREFIX/lib/libSDL3.so" "${fonts[@]}" \
      "$FONTS_DIR/.kvl-version" 2>&1
    [ "$(id -u)" -ne 0 ] || stat -c '%n %s %Y' "$CCACHE_DIR/ccache.conf" 2>&1
  } | sha256sum | cut -d' ' -f1
}

checked_before() {
  [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$(setup_stamp)" ]
}

# Processor seconds of a first build from an empty compiler cache: everything (3,610 s measured on
# 17 December 2026), and the program alone, about a third of it (its own steps took 34% of the whole
# build's step time then); a build uses every core.
FIRST_BUILD_ALL=3610
FIRST_BUILD_PROGRAM=1240
# "the first time about N minutes on this machine's C cores when nothing else runs, less with a warm
# compiler cache": the figure holds for idle cores, and a machine busy with other work (its load now,
# when it is 1 or more) takes longer, said last.
first_build_estimate() {
  local cores load
  cores=$(nproc)
  printf 'the first time about %d minutes on this machine'\''s %d cores when nothing else runs, less with a warm compiler cache' \
    $((($1 + cores * 60 - 1) / (cores * 60))) "$cores"
  load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || true)
  case $load in
    [1-9]*) printf '; they are busy now (load %s), so it takes longer' "$load" ;;
  esac
}

build_project() {
  if [ -e "$BUILD_DIR" ] && [ ! -w "$BUILD_DIR" ]; then
    say "you may not write the build folder $BUILD_DIR ($(stat -c %U "$BUILD_DIR")'s): set KVL_BUILD_DIR to a folder of your own, or leave it unset for one chosen for you"
    exit 1
  fi
  # Warnings as errors: on when KVL_WARNINGS_AS_ERRORS=1 (scripts/test.sh), off when 0; unset, a build
  # folder keeps what it has (a new one: off), since turning it over compiles everything again.
  local werror=${KVL_WARNINGS_AS_ERRORS:-}
  case $werror in
    1) werror=ON ;;
    0) werror=OFF ;;
    "") [ -f "$BUILD_DIR/build.ninja" ] || werror=OFF ;;
    *) say "KVL_WARNINGS_AS_ERRORS is 1 or 0, not $werror"; exit 1 ;;
  esac
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    if [ "${KVL_SETUP_TARGETS:-}" = kvl_launcher ]; then
      say "building the program in $BUILD_DIR ($(first_build_estimate "$FIRST_BUILD_PROGRAM"))"
    elif [ -n "${KVL_SETUP_TARGETS:-}" ]; then
      say "building ${KVL_SETUP_TARGETS} in $BUILD_DIR"
    else
      say "building everything in $BUILD_DIR: the program, the test programs, the kit and the benchmarks ($(first_build_estimate "$FIRST_BUILD_ALL"))"
    fi
    mkdir -p "$BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_PREFIX_PATH="$SDL_PREFIX" -DKVL_FONTS_DIR="$FONTS_DIR" \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DKVL_WARNINGS_AS_ERRORS="$werror" >&2
  elif [ -n "$werror" ] && ! grep -qx "KVL_WARNINGS_AS_ERRORS:BOOL=$werror" "$BUILD_DIR/CMakeCache.txt"; then
    say "configuring $BUILD_DIR with warnings as errors $(echo "$werror" | tr A-Z a-z)"
    cmake -S "$ROOT" -B "$BUILD_DIR" -DKVL_WARNINGS_AS_ERRORS="$werror" >/dev/null
  fi
  local targets=()
  read -r -a targets <<<"${KVL_SETUP_TARGETS:-}"
  # A build with nothing to do says nothing: scripts/run.sh's every later call would otherwise start
  # with ninja's "no work to do". Ninja's dry run answers that alone when it is so; anything else (work,
  # or an error, which the build then shows) goes on to the build.
  if [ "$(cmake --build "$BUILD_DIR" ${targets[@]:+--target "${targets[@]}"} -- -n 2>/dev/null)" = "ninja: no work to do." ]; then
    return
  fi
  if ! cmake --build "$BUILD_DIR" ${targets[@]:+--target "${targets[@]}"}; then
    if [ "${KVL_WARNINGS_AS_ERRORS:-}" != 1 ] && grep -qx 'KVL_WARNINGS_AS_ERRORS:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
      say "$BUILD_DIR takes warnings as errors (scripts/test.sh set it so); KVL_WARNINGS_AS_ERRORS=0 keeps them warnings"
    fi
    exit 1
  fi
}

kvl_use_ccache
if checked_before; then
  : # the same as last time: nothing to install or check
elif [ "$(id -u)" -ne 0 ]; then
  # Any user builds and runs once everything is in place; only what is missing asks for root.
  needs=()
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] || needs+=("the Debian packages ${missing[*]}")
  sdl_in_place || needs+=("SDL $SDL_VERSION in $SDL_PREFIX")
  fonts_in_place || needs+=("the launcher's fonts in $FONTS_DIR")
  if [ ${#needs[@]} -gt 0 ]; then
    say "missing: $(IFS=';'; echo "${needs[*]}" | sed 's/;/; /g')"
    say "run this as root once to install them (scripts/setup.sh), then again as any user"
    exit 1
  fi
else
  install_packages
  build_sdl
  install_fonts
  configure_ccache
fi
if [ "${KVL_SETUP_ONLY_DEPS:-0}" != 1 ]; then
  build_project
  # Stamped once the build folder is there and built.
  setup_stamp >"$STAMP.tmp" && mv -f "$STAMP.tmp" "$STAMP"
fi
