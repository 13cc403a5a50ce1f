#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration into build/release
# and starts Halvo. Arguments go to Halvo (for example a "halvo://chat/<id>" link).
# On a machine without a display, run it as: xvfb-run scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_SANITIZE=OFF -DHALVO_BUILD_TESTS=OFF -DHALVO_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)" --target Halvo
exec "$build/macos/Runner/Halvo" "$@"
