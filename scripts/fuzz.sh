#!/usr/bin/env bash
# Builds the loaders' fuzz targets with clang (in build-fuzz) and runs each for the given
# number of seconds (default 60), each on a core of its own and both at once: the bitmap
# loader seeded from the repository's bitmap corpus, the photo loading path seeded with
# the photos the tests make. A second argument, bmp or photo, runs that target alone; 0
# seconds builds the targets and runs nothing.
# Inputs that reach new code are kept in build-fuzz/corpus-<target> for the next run; a
# finding is written to build-fuzz/ as crash-*, oom-*, timeout-* or leak-* and the script
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
only="${2:-}"
# ORVEX_FUZZ_SEED fixes libFuzzer's random choices, so that a short run in CI tries the
# same inputs every time rather than turning red on a new finding by chance; without it
# every run explores afresh.
seed=()
[[ -n "${ORVEX_FUZZ_SEED:-}" ]] && seed=(-seed="$ORVEX_FUZZ_SEED")

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVEX_FUZZ=ON -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCH=OFF >/dev/null

targets=()
[[ -z "$only" || "$only" == bmp ]] && targets+=(bmp_load_fuzzer)
[[ -z "$only" || "$only" == photo ]] && targets+=(photo_load_fuzzer photo_seeds)
cmake --build build-fuzz --target "${targets[@]}"
((seconds > 0)) || exit 0

fuzz_bitmaps() {
  mkdir -p build-fuzz/corpus-bmp
  # Each input within a second; no single allocation above 64 MB, which is far more than
  # a file of the fuzzer's sizes can justify.
  build-fuzz/fuzz/bmp_load_fuzzer build-fuzz/corpus-bmp tests/data/bmpsuite \
    -dict=fuzz/bmp.dict -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=64 \
    -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ -print_final_stats=1 "${seed[@]}"
}

fuzz_photos() {
  # Leaks of the codec libraries themselves are set aside (fuzz/photo_lsan_suppressions.txt).
  export LSAN_OPTIONS=suppressions=fuzz/photo_lsan_suppressions.txt
  build-fuzz/fuzz/photo_seeds build-fuzz/photo-seeds
  mkdir -p build-fuzz/corpus-photo
  # A megapixel at most is decoded (photo_load_fuzzer.cpp); HEIF and AVIF decoders are
  # slow under the sanitizers, hence five seconds an input. libvips's own threads start
  # with the first input and stay. libpng allocates the length a chunk declares before
  # reading it (an eXIf chunk of a 429-byte file asked for 128 MB, then the file was
  # refused as cut short): a single allocation is a finding only beyond the 2 GB a chunk
  # can declare, and the memory actually used is held to the same 2 GB.
  build-fuzz/fuzz/photo_load_fuzzer build-fuzz/corpus-photo build-fuzz/photo-seeds \
    -dict=fuzz/photo.dict -max_total_time="$seconds" -timeout=5 -malloc_limit_mb=2048 \
    -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ -print_final_stats=1 "${seed[@]}"
}

# The targets run at once, a core each; each one's output follows when both are done, so
# that the two logs do not interleave.
runs=()
for target in "${targets[@]}"; do
  case $target in
    bmp_load_fuzzer) fuzz_bitmaps >build-fuzz/bmp.log 2>&1 & runs+=("$!:bmp") ;;
    photo_load_fuzzer) fuzz_photos >build-fuzz/photo.log 2>&1 & runs+=("$!:photo") ;;
  esac
done
status=0
for run in "${runs[@]}"; do
  name=${run#*:}
  if ! wait "${run%%:*}"; then
    status=1
    echo "fuzz: the $name target failed; its finding is in build-fuzz/, its log below"
  fi
  cat "build-fuzz/$name.log"
done
exit "$status"
