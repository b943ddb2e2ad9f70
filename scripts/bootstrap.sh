#!/usr/bin/env bash
# Installs the Debian packages that building and testing Orvex need.
# Safe to run again: it asks apt only for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libgtest-dev libgmock-dev googletest
  libhwy-dev
  libfftw3-dev
  libvips-dev  # every photo format but BMP (the photo codec module), with its loaders' libraries
  liblcms2-dev  # the tests make the colour profiles of their fixtures with it
  xvfb xauth
  clang-14 libclang-rt-14-dev
  fonts-dejavu-extra  # the window's narrow face where the design's own font is missing
  locales  # the sources a test builds a locale with a two-byte decimal point from
  dpkg-dev file  # cpack's Debian package: dpkg-shlibdeps works out its dependencies
  desktop-file-utils appstream groff-base  # the package test's validators
  mmdebstrap gpg  # the package install test: a fresh Debian root to install the package in
  slurm-wlm munge  # the cluster test runs a real single-node Slurm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "bootstrap: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "bootstrap: every package is installed"
fi
