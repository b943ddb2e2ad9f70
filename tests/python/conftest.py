"""What the tests of the Python module share: the built orvex-cli (ORVEX_CLI, set by
ctest) that every result is held against, the sample photos, and a child Python for
what must run in a process of its own (signals, memory limits, another user)."""
import os
import pathlib
import shutil
import subprocess
import sys

import numpy
import pytest
from PIL import Image

SAMPLES = pathlib.Path(__file__).resolve().parents[1] / "data" / "samples"

# The options of orvex-cli that the module's keyword arguments stand for.
CLI_OPTION = {"subsample": "--subsample", "slope": "--slope", "scaling": "--scaling", "alfa": "--alfa",
              "engine": "--engine", "threads": "--threads", "format": "--format", "quality": "--quality"}


def cli_arguments(settings):
    """orvex-cli's options for enhance()'s keyword arguments; whole-run options first."""
    whole_run, image = [], []
    for name, value in settings.items():
        if name == "shape":
            image.append("--" + value)
        elif name == "keep_gray":
            image.append("--keep-gray" if value else "--no-keep-gray")
        elif name == "subsample" and value is None:
            image.append("--full")
        elif name in ("engine", "threads"):
            whole_run += [CLI_OPTION[name], str(value)]
        else:
            image += [CLI_OPTION[name], str(value)]
    return whole_run + image


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("ORVEX_CLI")
    assert path and os.access(path, os.X_OK), "ORVEX_CLI must name the built orvex-cli (ctest sets it)"
    return path


@pytest.fixture(scope="session")
def run_cli(cli):
    """orvex-cli run on `source` (a path) with the settings, in the source's folder:
    the completed process."""
    def run(source, settings=None, *, extra=(), user=None):
        arguments = [cli, "--quiet", *extra, *cli_arguments(settings or {}), "--", str(source)]
        return subprocess.run(arguments, capture_output=True, text=True, timeout=300, user=user)
    return run


@pytest.fixture(scope="session")
def cli_result(run_cli):
    """The path of orvex-cli's result for `source` with the settings (the one new file
    beside it)."""
    def result(source, settings=None, extra=()):
        source = pathlib.Path(source)
        before = set(source.parent.iterdir())
        run = run_cli(source, settings, extra=extra)
        assert run.returncode == 0, run.stderr
        made = set(source.parent.iterdir()) - before
        assert len(made) == 1, made
        return made.pop()
    return result


@pytest.fixture(scope="session")
def cli_pixels(cli_result):
    """orvex-cli's result for `source`, saved as PNG (lossless, whatever the source's
    format) and decoded by Pillow in `mode`."""
    def pixels(source, settings=None, mode="RGB"):
        with Image.open(cli_result(source, {**(settings or {}), "format": "png"})) as result:
            return numpy.asarray(result.convert(mode))
    return pixels


def sample_pixels(name, box=None):
    """A sample photo as Pillow decodes it, RGB, cropped to `box` when given."""
    with Image.open(SAMPLES / name) as photo:
        photo = photo.convert("RGB")
        return numpy.asarray(photo.crop(box) if box else photo)


@pytest.fixture
def picture_file(tmp_path):
    """Writes an RGB, RGBA or gray array as a file (by the extension) in a folder of its
    own and returns its path."""
    def write(array, name="picture.png", **options):
        folder = tmp_path / name.replace(".", "-")
        folder.mkdir()
        path = folder / name
        Image.fromarray(array).save(path, **options)
        return path
    return write


@pytest.fixture
def copy_sample(tmp_path):
    """A sample photo copied into a folder of its own (a result appears beside it)."""
    def copy(name, folder="copy"):
        (tmp_path / folder).mkdir(exist_ok=True)
        return pathlib.Path(shutil.copy(SAMPLES / name, tmp_path / folder / name))
    return copy


def run_python(code, *, timeout, user=None, cwd=None):
    """`code` run by this Python in a child process with the module on its path, as the
    user given: the completed process. The timeout turns a hang into a failure."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout,
                          env=dict(os.environ), user=user, cwd=cwd)
