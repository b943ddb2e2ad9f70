"""What the module refuses, and how: every setting orvex-cli refuses is refused with
orvex-cli's words, under the argument's name; arrays it cannot take are TypeErrors or
ValueErrors that say what it takes. Its defaults, stubs and version are the program's."""
import ast
import inspect
import math
import pathlib
import re
import subprocess

import numpy
import pytest

import orvex
from conftest import CLI_OPTION

PHOTO = numpy.zeros((6, 8, 3), numpy.uint8)

# A setting orvex-cli refuses, as a keyword argument; the module's message is the
# argument's name, then the rule's words that orvex-cli prints after its option.
REFUSED_LIKE_THE_COMMAND_LINE = [
    pytest.param("subsample", 0, id="subsample-0"),
    pytest.param("subsample", -3, id="subsample-negative"),
    pytest.param("subsample", 2**40, id="subsample-beyond-int32"),
    pytest.param("slope", 0, id="slope-0"),
    pytest.param("slope", -1.5, id="slope-negative"),
    pytest.param("slope", math.nan, id="slope-nan"),
    pytest.param("slope", math.inf, id="slope-inf"),
    pytest.param("slope", 1e-50, id="slope-too-small-for-its-float-inverse"),
    pytest.param("slope", 1e50, id="slope-too-large-for-its-float-inverse"),
    pytest.param("scaling", "WPGW", id="scaling-unknown"),
    pytest.param("alfa", -0.01, id="alfa-negative"),
    pytest.param("alfa", math.nan, id="alfa-nan"),
    pytest.param("alfa", -math.inf, id="alfa-minus-inf"),
    pytest.param("alfa", 1e39, id="alfa-beyond-float"),
    pytest.param("engine", "fast", id="engine-unknown"),
    pytest.param("threads", -1, id="threads-negative"),
    pytest.param("threads", 4097, id="threads-too-many"),
    pytest.param("format", "gif", id="format-unknown"),
    pytest.param("quality", 0, id="quality-0"),
    pytest.param("quality", 101, id="quality-101"),
    pytest.param("quality", 50.5, id="quality-not-whole"),
    pytest.param("quality", math.nan, id="quality-nan"),
]


def command_line_words(cli, name, value):
    """What orvex-cli says of the option given this value, after "--option: "."""
    text = value if isinstance(value, str) else "nan" if math.isnan(value) else repr(value)
    run = subprocess.run([cli, CLI_OPTION[name], text, "x.bmp"], capture_output=True, text=True, timeout=60)
    assert run.returncode == 2, run
    first = run.stderr.splitlines()[0]
    prefix = f"orvex-cli: {CLI_OPTION[name]}: "
    assert first.startswith(prefix), first
    return first[len(prefix):]


@pytest.mark.parametrize("name, value", REFUSED_LIKE_THE_COMMAND_LINE)
def test_a_setting_the_command_line_refuses_is_a_value_error_in_its_words(name, value, cli, tmp_path):
    expected = f"{name}: {command_line_words(cli, name, value)}"
    if name not in ("format", "quality"):
        with pytest.raises(ValueError) as refused:
            orvex.enhance(PHOTO, **{name: value})
        assert str(refused.value) == expected
    # Refused before the file is even looked at: it need not exist.
    with pytest.raises(ValueError) as refused:
        orvex.enhance_file(tmp_path / "absent.bmp", **{name: value})
    assert str(refused.value) == expected


# What only the module can be given: a word the command line spells as an option, or a
# value of the wrong type.
REFUSED_BY_THE_MODULE = [
    pytest.param({"shape": "linear"}, ValueError, 'shape: "linear" is none of sign, slope', id="shape-unknown"),
    pytest.param({"shape": None}, TypeError, "shape must be a str, not NoneType", id="shape-none"),
    pytest.param({"subsample": 2.0}, TypeError, "subsample must be a whole number (int), not float",
                 id="subsample-float"),
    pytest.param({"subsample": True}, TypeError, "subsample must be a whole number (int), not bool",
                 id="subsample-bool"),
    pytest.param({"subsample": "4"}, TypeError, "subsample must be a whole number (int), not str",
                 id="subsample-str"),
    pytest.param({"slope": "5"}, TypeError, "slope must be a number, not str", id="slope-str"),
    pytest.param({"slope": 1j}, TypeError, "slope must be a number, not complex", id="slope-complex"),
    pytest.param({"alfa": None}, TypeError, "alfa must be a number, not NoneType", id="alfa-none"),
    pytest.param({"keep_gray": 1}, TypeError, "keep_gray must be True or False, not int", id="keep-gray-int"),
    pytest.param({"engine": 3}, TypeError, "engine must be a str, not int", id="engine-int"),
    pytest.param({"threads": 1.5}, TypeError, "threads must be a whole number (int), not float",
                 id="threads-float"),
    pytest.param({"progress": 5}, TypeError, "progress must be a callable taking a fraction, or None, not int",
                 id="progress-not-callable"),
    pytest.param({"subsampling": 4}, TypeError, "unexpected keyword argument 'subsampling'", id="unknown-keyword"),
    pytest.param({"max_pixels": 0}, ValueError,
                 "max_pixels: the limit must be a whole number of pixels from 1, or None for no limit (it is 0)",
                 id="max-pixels-0"),
    pytest.param({"max_pixels": -2**70}, ValueError, "max_pixels: the limit must be a whole number of pixels from 1",
                 id="max-pixels-negative-beyond-int64"),
    pytest.param({"max_pixels": 1e6}, TypeError, "max_pixels must be a whole number of pixels (int) or None, not float",
                 id="max-pixels-float"),
    pytest.param({"max_pixels": "none"}, TypeError, "max_pixels must be a whole number of pixels (int) or None, not str",
                 id="max-pixels-str"),
    pytest.param({"max_pixels": True}, TypeError, "max_pixels must be a whole number of pixels (int) or None, not bool",
                 id="max-pixels-bool"),
]


@pytest.mark.parametrize("settings, kind, message", REFUSED_BY_THE_MODULE)
def test_an_argument_only_the_module_takes_is_refused_saying_what_it_takes(settings, kind, message, tmp_path):
    for call in (lambda: orvex.enhance(PHOTO, **settings),
                 lambda: orvex.enhance_file(tmp_path / "absent.bmp", **settings)):
        with pytest.raises(kind) as refused:
            call()
        assert message in str(refused.value)


def test_numpy_scalars_are_numbers_and_whole_numbers():
    expected = orvex.enhance(PHOTO, subsample=2, slope=2.5, alfa=0.03, threads=1, keep_gray=True)
    numpy.testing.assert_array_equal(
        orvex.enhance(PHOTO, subsample=numpy.int64(2), slope=numpy.float32(2.5), alfa=numpy.float64(0.03),
                      threads=numpy.uint8(1), keep_gray=numpy.bool_(True)), expected)


ACCEPTED = "image must be an array of uint8 or uint16 samples shaped (H, W) for gray, (H, W, 3) for RGB or (H, W, 4)"
BAD_ARRAYS = [
    pytest.param(numpy.zeros((4, 4, 2), numpy.uint8), TypeError, "uint8 shaped (4, 4, 2)", id="two-channels"),
    pytest.param(numpy.zeros((4, 4, 5), numpy.uint8), TypeError, "uint8 shaped (4, 4, 5)", id="five-channels"),
    pytest.param(numpy.zeros(12, numpy.uint8), TypeError, "uint8 shaped (12,)", id="one-dimension"),
    pytest.param(numpy.zeros((2, 4, 4, 3), numpy.uint8), TypeError, "uint8 shaped (2, 4, 4, 3)", id="a-stack"),
    pytest.param(numpy.zeros((), numpy.uint8), TypeError, "uint8 shaped ()", id="a-scalar"),
    pytest.param(numpy.zeros((4, 4, 3), numpy.float32), TypeError, "float32 shaped (4, 4, 3)", id="float32"),
    pytest.param(numpy.zeros((4, 4, 3)), TypeError, "float64 shaped (4, 4, 3)", id="float64"),
    pytest.param(numpy.zeros((4, 4, 3), numpy.int16), TypeError, "int16 shaped (4, 4, 3)", id="int16"),
    pytest.param(numpy.zeros((4, 4, 3), numpy.uint32), TypeError, "uint32 shaped (4, 4, 3)", id="uint32"),
    pytest.param(numpy.zeros((4, 4, 3), bool), TypeError, "bool shaped (4, 4, 3)", id="bool"),
    pytest.param([[[1, 2, 3]]], TypeError, "int64 shaped (1, 1, 3)", id="a-nested-list"),
    pytest.param("photo.jpg", TypeError, "it is a str (a picture file goes to enhance_file())", id="a-file-name"),
    pytest.param(pathlib.Path("photo.jpg"), TypeError, "(a picture file goes to enhance_file())", id="a-path"),
    pytest.param(None, TypeError, "it is a NoneType", id="none"),
    pytest.param([[[1, "2", 3]]], TypeError, "it is a list", id="a-list-of-text"),
    pytest.param(numpy.zeros((0, 0, 3), numpy.uint8), ValueError, "image has no pixels (it is shaped (0, 0, 3))",
                 id="empty"),
    pytest.param(numpy.zeros((0, 5), numpy.uint8), ValueError, "image has no pixels (it is shaped (0, 5))",
                 id="no-rows"),
    pytest.param(numpy.zeros((5, 0, 4), numpy.uint16), ValueError, "image has no pixels (it is shaped (5, 0, 4))",
                 id="no-columns"),
]


@pytest.mark.parametrize("image, kind, message", BAD_ARRAYS)
def test_an_array_it_cannot_take_is_refused_saying_what_it_takes(image, kind, message):
    with pytest.raises(kind) as refused:
        orvex.enhance(image)
    assert message in str(refused.value)
    if kind is TypeError:
        assert str(refused.value).startswith(ACCEPTED)


def command_line_defaults(cli):
    """The defaults orvex-cli --help states, by the module's argument names."""
    text = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True, timeout=60).stdout
    text = " ".join(text.split())
    found = {
        "slope": re.search(r"\(default: --slope ([\d.]+)\)", text),
        "scaling": re.search(r"--scaling \S+ .*?\(default: (\w+)\)", text),
        "alfa": re.search(r"--alfa A .*?\(default: ([\d.]+)\)", text),
        "format": re.search(r"--format \S+ .*?\(default: (\w+)\)", text),
        "quality": re.search(r"--quality Q .*?\(default: (\d+)\)", text),
        "engine": re.search(r"--engine NAME .*?\(default: (\w+)\)", text),
        "threads": re.search(r"--threads N .*?\(default: (\d+)\)", text),
        "max_pixels": re.search(r"--max-pixels N .*?\(default: (\d+),", text),
        "shape": re.search(r"--(sign|slope)\b[^-]*?\(default", text),
    }
    assert all(found.values()), {k: v for k, v in found.items() if not v}
    assert "--full" in text and "(default)" in text.split("--full", 1)[1][:80], "--full is the default"
    return {name: match.group(1) for name, match in found.items()}


def test_the_defaults_are_the_command_lines(cli):
    expected = command_line_defaults(cli)
    for function in (orvex.enhance, orvex.enhance_file):
        parameters = inspect.signature(function).parameters
        for name, text in expected.items():
            if name in parameters:
                default = parameters[name].default
                assert str(default) == text or (isinstance(default, float) and default == float(text)), name
        assert parameters["subsample"].default is None and parameters["keep_gray"].default is False


def test_the_stubs_state_the_signatures_the_module_has():
    stub = ast.parse((pathlib.Path(orvex.__file__).parent / "__init__.pyi").read_text())
    functions = {node.name: node for node in stub.body if isinstance(node, ast.FunctionDef)}
    assert set(functions) == {"enhance", "enhance_file"}
    for name, node in functions.items():
        actual = inspect.signature(getattr(orvex, name)).parameters
        positional = [(a.arg, d) for a, d in zip(node.args.args, [None] * (len(node.args.args) - len(node.args.defaults)) + node.args.defaults)]
        keywords = list(zip([a.arg for a in node.args.kwonlyargs], node.args.kw_defaults))
        stated = {arg: (None if d is None else ast.literal_eval(d)) for arg, d in positional + keywords}
        assert list(stated) == list(actual), name
        for arg, default in stated.items():
            expected = actual[arg].default
            assert (expected is inspect.Parameter.empty and default is None) or default == expected, (name, arg)
    assert (pathlib.Path(orvex.__file__).parent / "py.typed").exists()


def test_the_version_is_the_programs(cli):
    first = subprocess.run([cli, "--version"], capture_output=True, text=True, check=True).stdout.splitlines()[0]
    assert first == f"Orvex v. {orvex.__version__}"


@pytest.mark.parametrize("function", [orvex.enhance, orvex.enhance_file])
def test_help_alone_tells_how_to_call(function):
    text = inspect.getdoc(function)
    for name in inspect.signature(function).parameters:
        assert re.search(rf"\b{name}\b", text), f"{function.__name__}'s help does not describe {name}"
