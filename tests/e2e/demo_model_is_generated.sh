#!/usr/bin/env bash
# The demo's model and textures in data/ are exactly what make-demo-model
# writes: regenerating them into a scratch folder gives the same files.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$KETREL_BUILD_DIR/make-demo-model" "$scratch" >/dev/null
if ! diff -r "$KETREL_SOURCE_DIR/data" "$scratch"; then
  echo "FAIL: data/ differs from the output of make-demo-model; run it and commit data/" >&2
  exit 1
fi
echo ok
