#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libasound2-dev libsdl2-dev
  qt6-base-dev libgl-dev fonts-ipafont-gothic xvfb xauth xdotool x11-utils openbox imagemagick
  clang-format desktop-file-utils shared-mime-info libsndfile1-dev libfftw3-dev nlohmann-json3-dev python3-pytest
  clang lld dpf-source libcairo2-dev libx11-dev libjack-jackd2-dev liblilv-dev lv2-dev sordi
  appstream bash-completion zsh fish man-db bsdextrautils debhelper dpkg-dev lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
