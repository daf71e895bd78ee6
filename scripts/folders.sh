# shellcheck shell=bash
# Sourced by the scripts (ROOT set to the clone): the folders a run of this user writes, and the shared
# compiler cache as this user may use it. Nothing a script writes goes into a clone this user may not
# write, nor into another user's build.
#   kvl_folder NAME   prints the folder NAME (build, build-fuzz-check, build-fuzz) that this user
#                     builds in: NAME in the clone when this user may write it there; else a folder
#                     of this user's own, ${XDG_CACHE_HOME:-~/.cache}/kvl-NAME-<hash of the clone's
#                     path>, told in one line on standard error.
#   kvl_build_dir     KVL_BUILD_DIR when set, else kvl_folder build; scripts/test.sh sets KVL_BUILD_DIR
#                     (and KVL_FUZZ_CHECK_DIR) once for the scripts it runs, so the line comes once.
#   kvl_use_ccache    points ccache at the shared cache (CCACHE_DIR, default /var/cache/kvl-ccache),
#                     which a user who may not write it still reads, adding nothing.
#   kvl_missing_debs PACKAGE...  prints those of the Debian packages that are not installed.
#   KVL_CLANG_PACKAGES  the packages of scripts/test.sh's clang check (scripts/fuzz.sh check), which
#                     scripts/setup.sh installs as root with the rest and scripts/run.sh does not need.

kvl_folder() {
  local name=$1 default=$ROOT/$1
  if [ -w "$default" ] || { [ ! -e "$default" ] && [ -w "$ROOT" ]; }; then
    printf '%s\n' "$default"
    return
  fi
  local hash own
  hash=$(printf '%s' "$ROOT" | sha256sum | cut -c1-12)
  own=${XDG_CACHE_HOME:-$HOME/.cache}/kvl-$name-$hash
  if [ -e "$default" ]; then
    printf '%s: %s is %s'\''s; building in %s\n' "$(basename "$0" .sh)" "$default" "$(stat -c %U "$default")" "$own" >&2
  else
    printf '%s: you may not write the clone %s; building in %s\n' "$(basename "$0" .sh)" "$ROOT" "$own" >&2
  fi
  printf '%s\n' "$own"
}

kvl_build_dir() {
  if [ -n "${KVL_BUILD_DIR:-}" ]; then
    printf '%s\n' "$KVL_BUILD_DIR"
  else
    kvl_folder build
  fi
}

kvl_use_ccache() {
  export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kvl-ccache} CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true
  if [ -d "$CCACHE_DIR" ] && [ ! -w "$CCACHE_DIR" ]; then
    export CCACHE_READONLY=1 CCACHE_TEMPDIR=${CCACHE_TEMPDIR:-${TMPDIR:-/tmp}}
  fi
}

KVL_CLANG_PACKAGES=(clang libclang-rt-dev)

kvl_missing_debs() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}
