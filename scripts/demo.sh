#!/usr/bin/env bash
# The main job on its embedded default. Installs what is missing, builds when needed, then runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$(nproc)"

# Until the demo drive exists: what the program reads from a sample overlay.
sample=tests/data/ov2/sample.ov2
echo "POIs of $sample (longitude latitude, 1/100000 degree):"
build/tools/ov2/kerbsentry-ov2 dump "$sample"
echo "count: $(build/tools/ov2/kerbsentry-ov2 count "$sample")"
echo "The demo drive is not built yet." >&2
