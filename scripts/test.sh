#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
stage_done() {
  echo "test.sh: $1 in $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

# What the build needs first; the tools the tests run with (a cluster, a clean Debian
# root, the fuzzer's compiler, ...) are installed while it builds, mostly waiting on the
# mirror and the disk.
bash scripts/bootstrap.sh --test-build
stage_done "packages to build checked"
tools_log=$(mktemp)
trap 'rm -f "$tools_log"' EXIT
bash scripts/bootstrap.sh --test >"$tools_log" 2>&1 &
test_tools=$!
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
stage_done "built"
if ! wait "$test_tools"; then
  cat "$tools_log"
  echo "test.sh: the packages the tests need could not be installed (above)" >&2
  exit 1
fi
cat "$tools_log"
stage_done "packages to test checked"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz
# targets, are built meanwhile at the lowest priority: the tests below wait on children,
# apt and daemons much of the time, and these builds take the cores they leave. The
# sanitized build links the suites' code as the Release build compiled it
# (ORVEX_TEST_CODE_FROM, tests/CMakeLists.txt) and builds only what the suites test.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_SANITIZE=ON -DORVEX_BUILD_BENCH=OFF \
  -DORVEX_TEST_CODE_FROM="$PWD/build" >/dev/null
{ nice -n 19 cmake --build build-asan && nice -n 19 bash scripts/fuzz.sh 0; } >build-asan/build.log 2>&1 &
sanitized_build=$!

ctest --test-dir build --output-on-failure --parallel 2
stage_done "tests passed"

# The cluster recipe on a real single-node Slurm started here. As root, where the bootstrap
# has installed Slurm and munge, a daemon that does not start fails the run; otherwise
# the test may skip, saying why.
if ((EUID == 0)); then
  bash scripts/test-slurm.sh --required build
else
  bash scripts/test-slurm.sh build
fi
stage_done "cluster test done"

if ! wait "$sanitized_build"; then
  cat build-asan/build.log
  echo "test.sh: the sanitized or the fuzz targets' build failed (build-asan/build.log above)" >&2
  exit 1
fi
grep -E "warning:" build-asan/build.log || true
stage_done "sanitized and fuzz builds done"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build-asan --output-on-failure --parallel 2
stage_done "sanitized tests passed"

# A short run of each loader's fuzz target, the same inputs every time; scripts/fuzz.sh
# 1200 runs them for longer, exploring afresh.
ORVEX_FUZZ_SEED=1 bash scripts/fuzz.sh 30
stage_done "fuzzing done"
