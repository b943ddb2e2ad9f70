#!/usr/bin/env bash
# Builds the bitmap loader's fuzz target with clang (in build-fuzz) and runs it for the
# given number of seconds (default 60) on one core, seeded from the shared bitmap corpus.
# Inputs that reach new code are kept in build-fuzz/corpus for the next run; a finding is
# written to build-fuzz/ as crash-*, oom-*, timeout-* or leak-* and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVEX_FUZZ=ON -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target bmp_load_fuzzer

seeds=()
[[ -d ../shared/testdata/bmpsuite ]] && seeds+=(../shared/testdata/bmpsuite)
mkdir -p build-fuzz/corpus
# Each input within a second; no single allocation above 64 MB, which is far more than
# a file of the fuzzer's sizes can justify.
build-fuzz/fuzz/bmp_load_fuzzer build-fuzz/corpus "${seeds[@]}" \
  -dict=fuzz/bmp.dict -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=64 \
  -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ -print_final_stats=1
