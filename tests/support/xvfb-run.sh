#!/usr/bin/env bash
# Runs one command under a private Xvfb display with Mesa's software drivers and no sound device.
set -u
# Listing a program's tests (CTest's test discovery) needs no display: no Xvfb for it.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
dir=$(mktemp -d /tmp/kvl-xvfb.XXXXXX)
# Mesa's software Vulkan finds no DRI3 on Xvfb, so it sends every frame through the socket in
# requests of a megabyte or more. Xvfb reads each into a buffer it grows for the request and frees
# again; with glibc's defaults that buffer is a fresh mapping every frame, and faulting its pages
# in cost the X server many times the copy itself. Kept in the heap, the same pages serve every
# frame. Only the X server's allocator is tuned: the program under test keeps its own.
xvfb_tunables=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864
# Xvfb picks a free display itself and writes its number, so parallel tests never collide.
GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}$xvfb_tunables" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "xvfb-run: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "xvfb-run: Xvfb gave no display within 10 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
export SDL_VIDEO_DRIVER=x11
export SDL_AUDIO_DRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
# The launcher window's update check must not reach the internet from a test.
export KVL_NET_CURL="${KVL_NET_CURL:-/bin/false}"
export GALLIUM_DRIVER=llvmpipe
for icd in /usr/share/vulkan/icd.d/lvp_icd.*.json; do
  [ -e "$icd" ] && export VK_ICD_FILENAMES="$icd"
done
"$@"
