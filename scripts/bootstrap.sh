#!/usr/bin/env bash
# Installs the Debian packages Orvex needs: to build and run it, and with --test also
# what its tests, fuzzing and cluster test use. Safe to run again: it asks apt only for
# what is missing.
#   bash scripts/bootstrap.sh               # build and run
#   bash scripts/bootstrap.sh --test        # build, run and test
#   bash scripts/bootstrap.sh --test-build  # build the tests and the Python module only:
#                                           # scripts/test.sh installs the tools the tests
#                                           # run with while the build goes on
set -euo pipefail

with_test_build=0
with_test_tools=0
case "${1:-}" in
  "") ;;
  --test) with_test_build=1 with_test_tools=1 ;;
  --test-build) with_test_build=1 ;;
  *) echo "usage: bash scripts/bootstrap.sh [--test | --test-build]" >&2; exit 2 ;;
esac

packages=(
  cmake ninja-build g++ pkg-config
  mold  # links several times faster than GNU ld
  qt6-base-dev
  libhwy-dev
  libfftw3-dev
  libvips-dev  # every photo format but BMP (the photo codec module), with its loaders' libraries
  libwebp-dev  # the photo codec writes WebP results with libwebp itself
  fonts-dejavu-extra  # the window's narrow face where the design's own font is missing
)
if ((with_test_build)); then
  packages+=(
    libgtest-dev libgmock-dev googletest
    liblcms2-dev  # the tests make the colour profiles of their fixtures with it
    zlib1g-dev  # and compress a PNG fixture of their own
    # The Python module, built where Debian's Python's headers and pybind11's are (its
    # CMake files come with the headers). Someone who only enhances photos needs neither.
    python3-dev pybind11-dev
  )
fi
if ((with_test_tools)); then
  packages+=(
    xvfb xauth
    clang-14 libclang-rt-14-dev  # the fuzz targets (libFuzzer)
    locales  # the sources a test builds a locale with a two-byte decimal point from
    dpkg-dev file  # cpack's Debian package: dpkg-shlibdeps works out its dependencies
    desktop-file-utils appstream groff-base  # the package test's validators
    mmdebstrap gpg  # the package install test: a fresh Debian root to install the package in
    python3-yaml  # the Kubernetes manifest's check reads it with Debian's Python
    python3-numpy python3-pytest python3-pil  # the Python module runs with numpy; its tests
    slurm-wlm munge  # the cluster test runs a real single-node Slurm
  )
fi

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
