#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run,
# when any of them is missing. As root it calls apt-get directly, otherwise
# through sudo. For tests it also installs the pinned glTF validator and
# glTF Transform (npm packages, tools/gltf-validator/, tools/gltf-transform/)
# with `npm ci` when their folders lack them.
# Usage: tools/deps.sh [build|run|test]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_packages=(
  ca-certificates g++ cmake ninja-build pkg-config
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libjpeg62-turbo-dev libpng-dev
  libegl1 libegl-mesa0  # ketrel2-view draws without any display through SDL's offscreen driver over EGL
  nlohmann-json3-dev  # the glTF reader's JSON, and the picture names of a .gltf the writer replaces
)
run_packages=(xvfb xauth xfonts-base python3)  # error boxes need core X fonts; tools/xvfb.py starts the server
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xfonts-base xdotool x11-utils imagemagick python3 lib3ds-dev
  locales
  nodejs assimp-utils  # the glTF tests: the validator runs on node; assimp reads the files back
  shared-mime-info libglib2.0-bin  # the viewer's MIME types, checked with update-mime-database and gio
  g++-mingw-w64-x86-64-posix wine64 googletest  # the Windows build and its tests under Wine (tools/test-windows.sh)
)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  run) wanted=("${build_packages[@]}" "${run_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|run|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Debian's nodejs comes without npm, which is a package of its own; a node
# that brings its own npm needs none.
if [ "${1:-build}" = test ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  else
    as_root=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm tools of the glTF tests at the versions their package-lock.json
# pins, each installed into tools/NAME/node_modules (not part of the
# repository): the glTF validator (gltf-validator) and glTF Transform's
# command line (@gltf-transform/cli), which writes files of another
# program's making for the reader's tests. Both run on Debian 12's own
# Node.js 18: glTF Transform is pinned at 4.1.1 with the packages it needs
# as they were at the end of 2024 (later versions and their later packages
# need Node.js 20: `npm install --before=2024-12-31` made the lock file).
if [ "${1:-build}" = test ]; then
  for tool in gltf-validator:gltf-validator gltf-transform:@gltf-transform/cli; do
    folder=$root/tools/${tool%%:*}
    package=${tool#*:}
    installed=$folder/node_modules/$package/package.json
    pinned=$(sed -n "s|.*\"$package\": \"\(.*\)\".*|\1|p" "$folder/package.json")
    if [ ! -f "$installed" ] || ! grep -q "\"version\": \"$pinned\"" "$installed"; then
      echo "Installing $package $pinned (npm ci in tools/${tool%%:*})"
      # node trusts only the certificates it was built with; a network whose
      # HTTPS passes through a proxy of its own needs the system's store too
      # (ca-certificates, which holds the same public roots and any the
      # machine's administrator added).
      if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
        export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
      fi
      (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  done
fi
