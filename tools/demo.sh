#!/usr/bin/env bash
# Builds the demo and the model tools (installing what is missing) into
# build/release/ and runs the demo from data/, where its model
# (meshes/test.txt) and textures are. With no X display at hand it runs in
# an Xvfb of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKETREL_TESTS=OFF -DKETREL_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target ketrel2-demo ketrel2-view ketrel2-info ketrel2-convert
demo=$(pwd)/build/release/ketrel2-demo
cd data
if [ -n "${DISPLAY:-}" ]; then
  exec "$demo"
else
  echo "No DISPLAY: running the demo in Xvfb (close it with Esc through xdotool, or Ctrl+C)."
  exec bash ../tools/xvfb.sh "$demo"
fi
