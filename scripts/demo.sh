#!/usr/bin/env bash
# The main job on its embedded default. Installs what is missing, builds when needed, then runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$(nproc)"
echo "The demo drive is not built yet." >&2
