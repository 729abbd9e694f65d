#!/usr/bin/env bash
# Builds Orvane and starts the bundled sensor simulator on 127.0.0.1:1096.
# (The client window is not part of the build yet; connect to the simulator
# with the tests or the benchmark meanwhile.)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/ensure-deps.sh
orvane_ensure_deps

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target orvane-sensor-sim
echo "Starting the sensor simulator (the client window is not built yet); Ctrl+C ends it."
exec build/simulator/orvane-sensor-sim --port 1096 --bind 127.0.0.1 "$@"
