#!/usr/bin/python3
"""orvex.enhance on a 12-megapixel array against orvex-cli on the same photo, wall time,
median of the runs, both in this one run on this machine. The photo is the sample
resampled to 4000 x 3000 and saved as a JPEG of quality 95; enhance gets the array it
decodes to, so its time has no decoding or saving in it, orvex-cli's has both.

    PYTHONPATH=build/src/python bench/python_module_bench.py build/src/cli/orvex-cli [--runs 3]
"""
import argparse
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

import orvex

SAMPLE = pathlib.Path(__file__).resolve().parents[1] / "samples" / "coffee.bmp"


def median_seconds(run, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    target = subprocess.run([arguments.cli, "--version"], capture_output=True, text=True,
                            check=True).stdout.splitlines()[-1]
    print(f"{target}; orvex {orvex.__version__}; {arguments.runs} runs each, medians of wall time")
    with tempfile.TemporaryDirectory() as folder:
        photo = pathlib.Path(folder) / "photo.jpg"
        with Image.open(SAMPLE) as sample:
            sample.convert("RGB").resize((4000, 3000), Image.LANCZOS).save(photo, quality=95)
        with Image.open(photo) as decoded:
            array = numpy.asarray(decoded)
        print(f"{'job':<22}{'enhance(array)':>16}{'orvex-cli photo.jpg':>22}{'ratio':>8}")
        for name, settings, options in [("full image (grid)", {}, []),
                                        ("sub-sampled by 8", {"subsample": 8}, ["--subsample", "8"])]:
            in_memory = median_seconds(lambda: orvex.enhance(array, **settings), arguments.runs)
            command = [arguments.cli, "--quiet", *options, str(photo)]
            through_files = median_seconds(lambda: subprocess.run(command, check=True), arguments.runs)
            print(f"{name:<22}{in_memory:>14.2f} s{through_files:>20.2f} s{through_files / in_memory:>8.2f}")


if __name__ == "__main__":
    sys.exit(main())
