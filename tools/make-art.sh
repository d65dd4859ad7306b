#!/usr/bin/env bash
# Regenerates the face's art set (art/, common/art/) and its preview pictures (docs/art/) from the
# generator in tools/art. Usage: tools/make-art.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target charrel_art
tool="$build/tools/charrel_art"
"$tool" . 
"$tool" . --preview
echo "art: $(find art common/art -name '*.png' | wc -l) images, $(du -cb art/*.png common/art/*.png | tail -1 | cut -f1) bytes"
