#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, once.
# Sourced by test.sh and run.sh; does nothing when everything is present.
set -euo pipefail

ORVANE_PACKAGES=(
  g++ make cmake pkg-config
  qtbase5-dev libqt5datavisualization5-dev libqcustomplot-dev
  xvfb xauth libxcb1-dev
  ccache
  # Fits of the measurement library (header-only).
  libeigen3-dev
  imagemagick ghostscript
  # HDF5 recordings: the C library, and h5py as the tests' independent reader.
  libhdf5-dev
  # The tests read exported point clouds back with an independent reader.
  python3-open3d python3-h5py
)

orvane_ensure_deps() {
  local missing=()
  local pkg installed
  # One query for all packages (it fails when one is unknown): the names of
  # those installed.
  installed=" $({ dpkg-query -W -f='${Status} ${Package}\n' "${ORVANE_PACKAGES[@]}" 2>/dev/null || true; } \
                | awk '$1 == "install" && $3 == "installed" { printf "%s ", $4 }')"
  for pkg in "${ORVANE_PACKAGES[@]}"; do
    if [[ "$installed" != *" $pkg "* ]]; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}; run as root or install sudo." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
