#!/usr/bin/env bash
# Installs everything Tonquill needs to build and test on Debian 12, from apt. Configuring the build
# installs the npm package that holds the Faust release library texts (cmake/FaustRelease.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git ccache patch
  juce-modules-source
  faust libfaust2 faust-common
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nodejs npm
  clang-22 libclang-rt-22-dev
  xvfb xauth imagemagick xdotool xclip libgl1-mesa-dri libglx-mesa0
  fonts-lato fonts-inter fonts-urw-base35 fonts-adf-baskervald fonts-dejavu-core fonts-liberation2 fonts-noto-core
  ardour
)

wanted=()
for p in "${PACKAGES[@]}"; do
  if [ "$p" = nodejs ] || [ "$p" = npm ]; then
    command -v node >/dev/null && command -v npm >/dev/null && continue
  fi
  wanted+=("$p")
done
scripts/install-packages.sh "${wanted[@]}"
