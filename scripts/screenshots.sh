#!/usr/bin/env bash
# Builds the widget gallery, paints every picture in each look into one folder under the build
# tree (<folder>/<look>/<name>.png), adds the OpenGL window's pictures of the animated background,
# then takes the whole plug-in window in each state of the request flow from the screen
# (<folder>/window/<look>/<nn>-<state>.png), and prints that folder. Starts its own Xvfb when
# there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target tonquill_gallery tonquill_window_shots >/dev/null

# Pop-up menus open as windows, so the gallery needs a display; Xvfb picks a free number itself.
if [ -z "${DISPLAY:-}" ]; then
  NUMBER_FILE=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 +extension GLX -nolisten tcp 3>"$NUMBER_FILE" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$NUMBER_FILE"' EXIT
  for _ in $(seq 100); do
    [ -s "$NUMBER_FILE" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$NUMBER_FILE")"
fi

OUT="$BUILD_DIR/screenshots"
rm -rf "$OUT"
"$BUILD_DIR/tests/editor/gallery/tonquill_gallery" "$OUT" --check

# The animated background as the OpenGL window draws it (background-gpu-*.png), beside each
# look's CPU picture (background-cpu.png).
cmake --build "$BUILD_DIR" -j "$JOBS" --target tonquill_background_shots >/dev/null
LP_NUM_THREADS=${LP_NUM_THREADS:-4} "$BUILD_DIR/tests/editor/tonquill_background_shots" "$OUT" >/dev/null

# The whole window in each state of the request flow, in each look.
LP_NUM_THREADS=${LP_NUM_THREADS:-4} "$BUILD_DIR/tests/editor/tonquill_window_shots" "$OUT/window" >/dev/null
