"""The module inside a Python program: progress on the calling thread, cancellation by
the progress callback and by Ctrl-C within the image, the GIL released while it works,
the thread count obeyed, and a job too large for memory refused with the amounts."""
import os
import pathlib
import re
import sys
import threading

import numpy
import pytest
from PIL import Image

import orvex
from conftest import SAMPLES, run_python, sample_pixels

PHOTO = sample_pixels("coffee.bmp")
# The jobs stopped in a child process run the pair loop, single-threaded, over 240,000
# pixels: minutes of work, so that a child that ends within its timeout was stopped
# inside the image.


class Stop(Exception):
    pass


# Progress is looked at every few hundredths of a second, so the jobs here last a good
# part of a second on any machine: the single-threaded pair loop over 30,000 pixels.
@pytest.mark.parametrize("crop, settings", [
    pytest.param((0, 0, 200, 150), {}, id="full"),
    pytest.param((0, 0, 400, 300), {"subsample": 2}, id="subsampled")])
def test_progress_rises_from_0_to_1_on_the_calling_thread(crop, settings, tmp_path):
    settings = {**settings, "engine": "exact", "threads": 1}
    pixels = sample_pixels("coffee.bmp", crop)
    source = tmp_path / "crop.bmp"
    Image.fromarray(pixels).save(source)
    for run in (lambda progress: orvex.enhance(pixels, progress=progress, **settings),
                lambda progress: orvex.enhance_file(source, tmp_path / "r.bmp", progress=progress, **settings)):
        seen = []
        run(lambda fraction: seen.append((fraction, threading.get_ident())))
        fractions = [f for f, _ in seen]
        assert fractions[0] == 0.0 and fractions[-1] == 1.0 and len(fractions) > 2
        assert fractions == sorted(set(fractions)) and all(isinstance(f, float) for f in fractions)
        assert {ident for _, ident in seen} == {threading.get_ident()}


CANCELLED_BY_PROGRESS = """
import orvex, pathlib, sys
sys.path.insert(0, {tests!r})
from conftest import sample_pixels

class Stop(Exception):
    pass

def progress(fraction):
    raise Stop(fraction)

for name, call in [("enhance", lambda: orvex.enhance(sample_pixels("coffee.bmp"), progress=progress, engine="reference")),
                   ("enhance_file", lambda: orvex.enhance_file({source!r}, progress=progress, engine="reference"))]:
    try:
        call()
    except Stop as stop:
        print(name, "stopped at", stop.args[0])
"""


def test_an_exception_from_progress_stops_the_work_within_the_image_and_propagates(tmp_path):
    source = tmp_path / "coffee.bmp"
    source.write_bytes((SAMPLES / "coffee.bmp").read_bytes())
    child = run_python(CANCELLED_BY_PROGRESS.format(tests=str(pathlib.Path(__file__).parent), source=str(source)),
                       timeout=120)
    lines = child.stdout.splitlines()
    assert [line.split(" stopped at ")[0] for line in lines] == ["enhance", "enhance_file"], child.stderr
    assert all(0 <= float(line.split(" stopped at ")[1]) < 1 for line in lines)
    # The image in progress is not saved, and nothing is left of it.
    assert [p.name for p in tmp_path.iterdir()] == ["coffee.bmp"]


def test_an_exception_from_progress_propagates_as_it_is():
    def progress(fraction):
        if fraction > 0:
            raise Stop("enough")
    with pytest.raises(Stop, match="enough"):
        orvex.enhance(PHOTO, subsample=2, progress=progress)
    with pytest.raises(Stop, match="at the start"):
        orvex.enhance(PHOTO, progress=lambda fraction: (_ for _ in ()).throw(Stop("at the start")))


INTERRUPTED = """
import os, signal, sys, threading, time
import orvex
sys.path.insert(0, {tests!r})
from conftest import sample_pixels

started = threading.Event()

def interrupt_once_working():
    started.wait()
    os.kill(os.getpid(), signal.SIGINT)

threading.Thread(target=interrupt_once_working, daemon=True).start()
try:
    orvex.{call}
except KeyboardInterrupt:
    print("interrupted")
"""


@pytest.mark.parametrize("call", [
    pytest.param('enhance(sample_pixels("coffee.bmp"), engine="reference", progress=lambda f: started.set())',
                 id="enhance"),
    pytest.param('enhance_file({source!r}, engine="reference", progress=lambda f: started.set())', id="enhance_file"),
])
def test_ctrl_c_stops_the_work_within_the_image(call, tmp_path):
    source = tmp_path / "coffee.bmp"
    source.write_bytes((SAMPLES / "coffee.bmp").read_bytes())
    code = INTERRUPTED.format(tests=str(pathlib.Path(__file__).parent), call=call.format(source=str(source)))
    child = run_python(code, timeout=120)
    assert child.stdout.strip() == "interrupted", child.stderr
    assert [p.name for p in tmp_path.iterdir()] == ["coffee.bmp"]


def test_other_python_threads_run_while_it_works():
    # With the switch interval this long, the calling thread would keep the GIL for all
    # of a call that held it: the other thread could count only where the call let go.
    counted = []
    running = threading.Event()
    done = threading.Event()

    def count():
        running.set()
        while not done.is_set():
            counted.append(1)
            done.wait(0.001)

    interval = sys.getswitchinterval()
    counter = threading.Thread(target=count)
    sys.setswitchinterval(1000)
    try:
        counter.start()
        running.wait()
        before = len(counted)
        orvex.enhance(PHOTO)
        during = len(counted) - before
    finally:
        done.set()
        counter.join()
        sys.setswitchinterval(interval)
    assert during > 0


def process_threads():
    return len(os.listdir("/proc/self/task"))


@pytest.mark.parametrize("threads", [1, 3])
def test_the_thread_count_is_the_workers_the_work_runs_on(threads):
    idle = process_threads()
    peak = []
    # The exact engine keeps its workers for the whole pass.
    orvex.enhance(PHOTO[:120, :160], engine="exact", threads=threads,
                  progress=lambda fraction: peak.append(process_threads()))
    # The module's own thread, and its helpers where there are more than one.
    assert max(peak) - idle == (1 if threads == 1 else 1 + threads)


TOO_LARGE = """
import re, resource
import numpy, orvex
photo = numpy.zeros((3000, 4000, 3), numpy.uint8)
with open("/proc/self/status") as status:
    used = int(re.search(r"VmSize:\\s+(\\d+) kB", status.read()).group(1)) * 1024
resource.setrlimit(resource.RLIMIT_AS, (used + 200 * 2**20, resource.RLIM_INFINITY))
for call in (lambda: orvex.enhance(photo), lambda: orvex.enhance_file({source!r})):
    try:
        call()
    except MemoryError as e:
        print(e)
"""


def test_a_job_that_cannot_fit_is_a_memory_error_with_the_need_and_the_room(tmp_path, run_cli):
    source = tmp_path / "large.png"
    Image.fromarray(numpy.zeros((3000, 4000, 3), numpy.uint8)).save(source)
    child = run_python(TOO_LARGE.format(source=str(source)), timeout=120)
    lines = child.stdout.splitlines()
    assert len(lines) == 2, child.stderr
    pattern = (r'Not enough memory for "{}" \(4000 x 3000 pixels, full image, grid engine\): it needs about '
               r"\d+ MB of address space and \d+ MB are left under the process's address-space limit\. "
               r"(Sub-sampled by \d+ it needs about \d+ MB|Whatever the sub-sampling factor, .+)\.")
    assert re.fullmatch(pattern.format("image"), lines[0]), lines[0]
    assert re.fullmatch(pattern.format(re.escape(str(source))), lines[1]), lines[1]
    assert [p.name for p in tmp_path.iterdir()] == ["large.png"]
