#!/usr/bin/env bash
# The CTest test check_layers_cases: scripts/check-layers.sh, copied into a small tree of its own,
# passes the includes that run down or sideways however their path is written, and fails each
# include that reaches a higher floor in disguise, naming it. Each case runs twice: in a git
# checkout (the script lists files with git) and in a plain folder (it lists them with find).
#   tests/support/check-layers-cases.sh SCRIPT
set -euo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No git repository above the trees, wherever the temporary folder lies.
export GIT_CEILING_DIRECTORIES=$work

# A tree whose every include is allowed: base is the ground floor, game/shell stands above it.
lawful_tree() {
  local tree=$1
  mkdir -p "$tree/scripts" "$tree/base" "$tree/game/shell"
  cp "$script" "$tree/scripts/check-layers.sh"
  printf '#pragma once\n' > "$tree/base/log.h"
  printf '#pragma once\n' > "$tree/game/shell/exit_error.h"
  cat > "$tree/base/log.cpp" <<'EOF'
#include "base/log.h"
#include "./log.h"
#include "base/./log.h"
#include <vector>
#include <sys/../stdio.h>
EOF
  cat > "$tree/game/shell/exit_error.cpp" <<'EOF'
#include "game/shell/exit_error.h"
#include "base/../base/log.h"
#include "../../base/log.h"
#  include_next <base/log.h>
EOF
}

# name | file added to the lawful tree | its text | what the report must say
cases=(
  'climbs through the lower folder|base/a.cpp|#include "base/../game/shell/exit_error.h"|base/a.cpp includes base/../game/shell/exit_error.h (game/shell/exit_error.h)'
  'climbs from beside the file|base/b.cpp|#include "../game/shell/exit_error.h"|base/b.cpp includes ../game/shell/exit_error.h (game/shell/exit_error.h)'
  'a dot step on the way up|base/c.cpp|#include <game/./shell/exit_error.h>|base/c.cpp includes game/./shell/exit_error.h (game/shell/exit_error.h)'
  'include_next|base/d.cpp|# include_next "game/shell/exit_error.h"|base/d.cpp includes game/shell/exit_error.h'
  'a macro|base/e.cpp|#define EXIT_HEADER "game/shell/exit_error.h"\n#include EXIT_HEADER|base/e.cpp:2 include EXIT_HEADER'
  'a macro with no space|base/f.cpp|#include<game/shell/exit_error.h>\n#include/**/EXIT_HEADER|base/f.cpp:2 include/**/EXIT_HEADER'
  'out of the tree|base/g.cpp|#include "../../outside/exit_error.h"|base/g.cpp:1 include "../../outside/exit_error.h"'
)

run() {  # run TREE: the script's output, with its status on the last line
  local status=0 out
  out=$(cd "$1" && bash scripts/check-layers.sh 2>&1) || status=$?
  printf '%s\nstatus %s\n' "$out" "$status"
}

failed=0
fail() { echo "check-layers-cases: $*" >&2; failed=1; }
n=0
for mode in git plain; do
  n=$((n + 1))
  tree=$work/lawful$n
  lawful_tree "$tree"
  [ "$mode" = plain ] || git -C "$tree" init -q
  out=$(run "$tree")
  [ "$(tail -n 1 <<<"$out")" = "status 0" ] || fail "$mode: the lawful tree failed: $out"

  for entry in "${cases[@]}"; do
    IFS='|' read -r name file text want <<<"$entry"
    n=$((n + 1))
    tree=$work/case$n
    lawful_tree "$tree"
    printf "$text\n" > "$tree/$file"
    [ "$mode" = plain ] || git -C "$tree" init -q
    out=$(run "$tree")
    if [ "$(tail -n 1 <<<"$out")" != "status 1" ] || ! grep -qxF "  $want" <<<"$out"; then
      fail "$mode, $name: wanted a failure naming \"$want\", got:"$'\n'"$out"
    fi
  done

  # A link that makes a file of game/shell stand in base.
  n=$((n + 1))
  tree=$work/case$n
  lawful_tree "$tree"
  ln -s ../game/shell/exit_error.h "$tree/base/exit_error.h"
  printf '#include "base/exit_error.h"\n' > "$tree/base/h.cpp"
  [ "$mode" = plain ] || git -C "$tree" init -q
  out=$(run "$tree")
  if [ "$(tail -n 1 <<<"$out")" != "status 1" ] || ! grep -qxF "  base/exit_error.h" <<<"$out"; then
    fail "$mode, a link: wanted a failure naming base/exit_error.h, got:"$'\n'"$out"
  fi
done
[ "$failed" = 0 ] || exit 1
echo "check-layers-cases: every disguised upward include fails, every lawful one passes"
