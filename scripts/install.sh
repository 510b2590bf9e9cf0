#!/usr/bin/env bash
# Builds the Tonquill VST3 plug-in and installs it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/release}
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
  -DTONQUILL_BUILD_TESTS=OFF -DTONQUILL_BUILD_BENCHMARKS=OFF "${LAUNCHER[@]}"
cmake --build "$BUILD_DIR" --target Tonquill_VST3 -j "$(nproc)"

DEST="$HOME/.vst3"
mkdir -p "$DEST"
rm -rf "$DEST/Tonquill.vst3"
cp -r "$BUILD_DIR/plugin/Tonquill_artefacts/Release/VST3/Tonquill.vst3" "$DEST/"
echo "Installed $DEST/Tonquill.vst3"
