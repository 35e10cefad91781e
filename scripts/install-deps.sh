#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Packages already present are skipped, so the script is cheap to run again.
set -euo pipefail

packages=(
  # toolchain and test frameworks (clang and its runtime: the fuzz preset)
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries of the system
  qtbase5-dev qtbase5-dev-tools
  libboost-thread1.74-dev libboost-system1.74-dev libboost-chrono1.74-dev libboost1.74-dev
  libprotobuf-dev protobuf-compiler
  libzmq3-dev
  libssl-dev zlib1g-dev libeigen3-dev
  # window tests: a virtual display, pointer moves, screen grabs
  xvfb xdotool imagemagick
  # cross-checks and benchmark references
  python3 python3-numpy python3-scipy
  nlohmann-json3-dev rapidjson-dev libmsgpack-dev
)

# One query for all of them; a package dpkg has never heard of is not listed.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
              awk '$2 == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  if ! grep -qxF "$p" <<<"$installed"; then missing+=("$p"); fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
