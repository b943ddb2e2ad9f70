"""orvex.enhance_file() against orvex-cli: the same result file, byte for byte, under the
same name; the same failures, as OSError with the command line's message."""
import os
import pathlib
import shutil
import tempfile

import numpy
import pytest
from PIL import Image

import orvex
from conftest import run_python, sample_pixels

# A source made from a sample, and the settings it is enhanced with.
JOBS = [
    pytest.param("coffee.bmp", {}, id="bmp"),
    pytest.param("coffee.bmp", {"subsample": 4, "shape": "sign"}, id="bmp-subsampled-sign"),
    pytest.param("coffee.jpg", {}, id="jpeg"),
    pytest.param("coffee.jpg", {"quality": 70, "alfa": 0.02, "keep_gray": True}, id="jpeg-quality-70"),
    pytest.param("coffee.jpg", {"format": "png", "subsample": 8}, id="jpeg-to-png"),
    pytest.param("coffee.bmp", {"format": "jpeg", "scaling": "linear"}, id="bmp-to-jpeg"),
    pytest.param("coffee.bmp", {"format": "webp", "quality": 80}, id="bmp-to-webp"),
    pytest.param("coffee.bmp", {"format": "tiff"}, id="bmp-to-tiff"),
    pytest.param("rgba.png", {}, id="png-with-alpha"),
    pytest.param("coffee.jpg", {"engine": "spectral", "threads": 1, "subsample": 2}, id="jpeg-spectral-one-thread"),
]


def make_source(name, folder):
    """The sample (a BMP as it is, others converted from coffee.bmp by Pillow) in `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / name
    if name.endswith(".bmp"):
        shutil.copy(pathlib.Path(__file__).resolve().parents[1] / "data" / "samples" / name, path)
    elif name == "rgba.png":
        colours = sample_pixels("coffee.bmp", (0, 0, 300, 200))
        alpha = numpy.fromfunction(lambda y, x: 255 - (x + y) % 256, colours.shape[:2]).astype(numpy.uint8)
        Image.fromarray(numpy.dstack([colours, alpha])).save(path)
    else:
        Image.fromarray(sample_pixels("coffee.bmp")).save(path, quality=90)
    return path


@pytest.mark.parametrize("name, settings", JOBS)
def test_the_result_file_is_the_command_lines_byte_for_byte(name, settings, tmp_path, cli_result):
    expected = cli_result(make_source(name, tmp_path / "cli"), settings)
    source = make_source(name, tmp_path / "module")
    result = orvex.enhance_file(source, **settings)
    assert isinstance(result, str)
    assert pathlib.Path(result) == source.parent / expected.name
    assert pathlib.Path(result).read_bytes() == expected.read_bytes()


def test_a_result_named_by_the_caller_is_the_same_file(tmp_path, cli_result):
    expected = cli_result(make_source("coffee.jpg", tmp_path / "cli"))
    source = make_source("coffee.jpg", tmp_path / "module")
    (tmp_path / "out").mkdir()
    named = tmp_path / "out" / "enhanced.JPEG"
    assert orvex.enhance_file(str(source), named) == str(named)
    assert named.read_bytes() == expected.read_bytes()
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["enhanced.JPEG"]


def test_paths_of_bytes_that_are_no_utf8_round_trip(tmp_path):
    folder = os.fsencode(tmp_path) + b"/caf\xe9"
    os.mkdir(folder)
    shutil.copy(make_source("coffee.bmp", tmp_path / "plain"), folder + b"/c.bmp")
    result = orvex.enhance_file(folder + b"/c.bmp", subsample=8)
    assert os.path.exists(os.fsencode(result)) and os.path.dirname(os.fsencode(result)) == folder


NAMED_RESULTS = [
    pytest.param("coffee.jpg", {}, "x.png", "would hold a JPEG picture; end its name in .jpg, .jpeg or .jpe",
                 id="jpeg-in-a-png-name"),
    pytest.param("coffee.bmp", {"format": "png"}, "x.bmp", "would hold a PNG picture", id="png-in-a-bmp-name"),
    pytest.param("coffee.bmp", {}, "x", "would hold a BMP picture", id="no-extension"),
    pytest.param("coffee.bmp", {}, "coffee.bmp", "is the source itself", id="the-source"),
]


@pytest.mark.parametrize("name, settings, result, message", NAMED_RESULTS)
def test_a_named_result_that_would_mislead_is_refused_before_the_work(name, settings, result, message, tmp_path):
    source = make_source(name, tmp_path)
    before = source.read_bytes()
    with pytest.raises(ValueError) as refused:
        orvex.enhance_file(source, tmp_path / result, **settings)
    assert str(refused.value).startswith("result: ") and message in str(refused.value)
    assert sorted(p.name for p in tmp_path.iterdir()) == [name] and source.read_bytes() == before


def damaged_jpeg(folder):
    data = make_source("coffee.jpg", folder).read_bytes()
    (folder / "coffee.jpg").write_bytes(data[: len(data) // 3])
    return folder / "coffee.jpg"


def text_file(folder):
    folder.mkdir()
    (folder / "notes.jpg").write_text("not a picture\n")
    return folder / "notes.jpg"


# A source that cannot be enhanced: OSError with orvex-cli's own message for it.
BAD_SOURCES = [
    pytest.param(lambda folder: folder / "absent.jpg", id="missing"),
    pytest.param(damaged_jpeg, id="cut-short-jpeg"),
    pytest.param(text_file, id="not-a-picture"),
    pytest.param(lambda folder: pathlib.Path("/dev/null"), id="a-device"),
]


@pytest.mark.parametrize("make", BAD_SOURCES)
def test_a_source_that_cannot_be_read_is_an_os_error_with_the_command_lines_message(make, tmp_path, run_cli):
    source = make(tmp_path / "bad")
    run = run_cli(source)
    assert run.returncode == 1
    expected = run.stderr.splitlines()[0].removeprefix("orvex-cli: ")
    with pytest.raises(OSError) as refused:
        orvex.enhance_file(source)
    assert str(refused.value) == expected
    assert not list(source.parent.glob("*_FI_*"))


def test_a_folder_is_no_picture_file(tmp_path):
    make_source("coffee.bmp", tmp_path / "photos")
    # orvex-cli takes a folder for its pictures; enhance_file() takes one picture.
    with pytest.raises(OSError) as refused:
        orvex.enhance_file(tmp_path / "photos")
    assert str(refused.value) == f'Cannot load "{tmp_path / "photos"}": it is a directory, not a picture file'
    assert sorted(p.name for p in (tmp_path / "photos").iterdir()) == ["coffee.bmp"]


UNWRITABLE = """
import orvex
try:
    orvex.enhance_file({source!r}, {result!r})
except OSError as e:
    print(e)
else:
    print("saved")
"""


def test_a_result_in_a_folder_that_cannot_be_written_is_an_os_error_before_the_work(run_cli):
    # As root any folder can be written: the writer is then another user.
    user = "nobody" if os.geteuid() == 0 else None
    with tempfile.TemporaryDirectory() as top:
        os.chmod(top, 0o755)
        source = make_source("coffee.bmp", pathlib.Path(top) / "photos")
        locked = pathlib.Path(top) / "locked"
        locked.mkdir(mode=0o555)
        run = run_cli(source, extra=["--output-dir", str(locked)], user=user)
        assert run.returncode == 1, run
        expected = run.stderr.splitlines()[0].removeprefix("orvex-cli: ")
        result = locked / "coffee_FI_SLOPE_5_WPGW_SS_0.01.bmp"
        child = run_python(UNWRITABLE.format(source=str(source), result=str(result)), timeout=120, user=user,
                           cwd=top)
        assert child.stdout.strip() == expected, child.stderr
        assert "Permission denied" in expected and list(locked.iterdir()) == []


def python_words(command_line_message):
    """orvex-cli's refusal of a picture for its size, with the module's way of raising the limit."""
    return command_line_message.replace("--max-pixels N", "max_pixels=N").replace("--max-pixels none",
                                                                                  "max_pixels=None")


@pytest.mark.parametrize("name", ["coffee.bmp", "coffee.jpg"])
def test_a_picture_above_max_pixels_is_refused_as_the_command_line_refuses_it(name, tmp_path, run_cli):
    source = make_source(name, tmp_path / "photos")
    pixels = 600 * 400
    run = run_cli(source, extra=["--max-pixels", str(pixels - 1)])
    assert run.returncode == 1, run
    expected = python_words(run.stderr.splitlines()[0].removeprefix("orvex-cli: "))
    assert "more than the limit of 239999" in expected and "Give max_pixels=N" in expected
    with pytest.raises(ValueError) as refused:
        orvex.enhance_file(source, max_pixels=pixels - 1)
    assert str(refused.value) == expected
    assert sorted(p.name for p in source.parent.iterdir()) == [name]
    for limit in (pixels, None):
        result = pathlib.Path(orvex.enhance_file(source, max_pixels=limit, subsample=8))
        assert result.exists()
        result.unlink()
