#!/usr/bin/env bash
# Builds the VST3 bundle and installs it into the user's VST3 folder (~/.vst3).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages cmake g++ make patch juce-modules-source fonts-liberation2

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUARIMEL_BUILD_TESTS=OFF
cmake --build build/release --target Quarimel_VST3 -j "$(nproc)"

bundle=build/release/plugin/Quarimel_artefacts/Release/VST3/Quarimel.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quarimel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Quarimel.vst3"
