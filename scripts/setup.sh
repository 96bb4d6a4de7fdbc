#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and builds
# the library and its example. Works as root and through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libssl-dev openssl zlib1g-dev libexpat1-dev nlohmann-json3-dev
  libxxhash-dev xxhash libmuparser-dev libxml2-utils gettext python3 binutils
  locales tzdata units colord-data python3-json-pointer
  libpugixml-dev libxml2-dev rapidjson-dev libsimdjson-dev libboost-dev clang-format-14)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "scripts/setup.sh: these Debian packages are missing and installing them needs root:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      echo "Run that as root (or run this script as root), then run scripts/setup.sh again." >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDR_BUILD_TESTS=OFF
cmake --build build/release
if [[ -x build/release/bin/request_road ]]; then
  build/release/bin/request_road
fi
