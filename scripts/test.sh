#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --parallel 2

# The cluster recipe on a real single-node Slurm started here. As root, where the bootstrap
# has installed Slurm and munge, a daemon that does not start fails the run; otherwise
# the test may skip, saying why.
if ((EUID == 0)); then
  bash scripts/test-slurm.sh --required build
else
  bash scripts/test-slurm.sh build
fi

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_SANITIZE=ON -DORVEX_BUILD_BENCH=OFF
cmake --build build-asan
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build-asan --output-on-failure --parallel 2

# A short run of each loader's fuzz target, the same inputs every time; scripts/fuzz.sh
# 1200 runs them for longer, exploring afresh.
ORVEX_FUZZ_SEED=1 bash scripts/fuzz.sh 30
