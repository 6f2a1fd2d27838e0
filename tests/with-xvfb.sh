#!/usr/bin/env bash
# Runs a command against an X server of its own, so tests that open windows,
# grab the input or move the pointer never meet each other or the user's
# desktop. Listing the tests needs no display.
set -euo pipefail

for arg in "$@"; do
  [[ "$arg" == --gtest_list_tests ]] && exec "$@"
done

fifo_dir=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
# -noreset: without it the pointer jumps back to the screen centre whenever the
# last client leaves.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$fifo_dir/display" 2>"$fifo_dir/log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$fifo_dir/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$fifo_dir/log" >&2; exit 1; }
  sleep 0.05
done
[[ -s "$fifo_dir/display" ]] || { echo "Xvfb did not start" >&2; cat "$fifo_dir/log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fifo_dir/display")"
unset WAYLAND_DISPLAY
"$@"
