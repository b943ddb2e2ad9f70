"""orvex.enhance() on arrays against orvex-cli on the same pictures as files: the array
a file decodes to gives the pixels of orvex-cli's result for that file, exactly."""
import struct
import zlib

import numpy
import pytest
from PIL import Image

import orvex
from conftest import sample_pixels

# Settings each held against the command line, on crops small enough for every engine.
SETTINGS = [
    pytest.param({}, id="defaults"),
    pytest.param({"subsample": 4}, id="subsampled-by-4"),
    pytest.param({"subsample": 1}, id="subsampled-by-1"),
    pytest.param({"shape": "sign", "scaling": "linear"}, id="sign-linear"),
    pytest.param({"slope": 2.5, "keep_gray": True}, id="slope-2.5-keep-gray"),
    pytest.param({"alfa": 0.06}, id="alfa-0.06-past-the-grid"),
    pytest.param({"alfa": 0}, id="alfa-0"),
    pytest.param({"engine": "reference"}, id="engine-reference"),
    pytest.param({"engine": "exact", "threads": 1}, id="engine-exact-one-thread"),
    pytest.param({"engine": "spectral"}, id="engine-spectral"),
    pytest.param({"engine": "grid", "threads": 2}, id="engine-grid-two-threads"),
]
CROPS = [pytest.param("coffee.bmp", (180, 120, 260, 180), id="coffee-80x60"),
         pytest.param("astronaut.bmp", (200, 40, 248, 112), id="astronaut-48x72")]


@pytest.mark.parametrize("settings", SETTINGS)
@pytest.mark.parametrize("name, box", CROPS)
def test_a_cropped_photo_equals_the_command_lines_result(name, box, settings, picture_file, cli_pixels):
    photo = sample_pixels(name, box)
    path = picture_file(photo, "crop.bmp")
    numpy.testing.assert_array_equal(orvex.enhance(photo, **settings), cli_pixels(path, settings))


@pytest.mark.parametrize("settings", [pytest.param({}, id="defaults"), pytest.param({"subsample": 8}, id="subsampled-by-8")])
@pytest.mark.parametrize("name", ["coffee.bmp", "astronaut.bmp"])
def test_a_whole_photo_equals_the_command_lines_result(name, settings, copy_sample, cli_pixels):
    source = copy_sample(name)
    numpy.testing.assert_array_equal(orvex.enhance(sample_pixels(name), **settings), cli_pixels(source, settings))


def test_a_jpeg_decoded_by_pillow_gives_the_pixels_the_command_line_gives_the_file(picture_file, cli_pixels):
    path = picture_file(sample_pixels("coffee.bmp"), "coffee.jpg", quality=90)
    with Image.open(path) as photo:
        decoded = numpy.asarray(photo)
    numpy.testing.assert_array_equal(orvex.enhance(decoded), cli_pixels(path))


def test_a_gray_array_gives_the_gray_of_the_command_lines_equal_channels(picture_file, cli_pixels):
    gray = numpy.asarray(Image.fromarray(sample_pixels("coffee.bmp", (100, 100, 220, 190))).convert("L"))
    from_file = cli_pixels(picture_file(gray, "gray.png"))
    # The file path enhances three equal channels, and they stay equal.
    assert (from_file[..., 0] == from_file[..., 1]).all() and (from_file[..., 1] == from_file[..., 2]).all()
    result = orvex.enhance(gray)
    assert result.shape == gray.shape and result.dtype == numpy.uint8
    numpy.testing.assert_array_equal(result, from_file[..., 1])


def test_rgba_keeps_its_alpha_and_enhances_its_colours_as_the_command_line_does(picture_file, cli_pixels):
    colours = sample_pixels("astronaut.bmp", (300, 300, 400, 380))
    alpha = numpy.fromfunction(lambda y, x: (x * 3 + y * 2) % 256, colours.shape[:2]).astype(numpy.uint8)
    rgba = numpy.dstack([colours, alpha])
    result = orvex.enhance(rgba)
    numpy.testing.assert_array_equal(result[..., 3], alpha)
    numpy.testing.assert_array_equal(result, cli_pixels(picture_file(rgba, "rgba.png"), mode="RGBA"))
    numpy.testing.assert_array_equal(result[..., :3], orvex.enhance(colours))


def png16(path, samples):
    """`samples` (H x W x C uint16, C 1, 3 or 4) as a 16-bit PNG, which Pillow cannot
    write in colour: big-endian rows, each after filter byte 0."""
    height, width, channels = samples.shape
    colour_type = {1: 0, 3: 2, 4: 6}[channels]
    rows = samples.astype(">u2").reshape(height, width * channels)
    raw = b"".join(b"\0" + row.tobytes() for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 16, colour_type, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
                     chunk(b"IEND", b""))
    return path


@pytest.mark.parametrize("channels", [1, 3, 4], ids=["gray", "rgb", "rgba"])
def test_uint16_is_rounded_to_8_bits_as_the_command_line_rounds_a_16_bit_photo(channels, tmp_path, cli_pixels):
    rng = numpy.random.default_rng(16)
    # Every rounding boundary among them: v / 257 halfway and either side of it.
    halves = (numpy.arange(256, dtype=numpy.uint32) * 257 + 128).clip(0, 65535)
    samples = rng.integers(0, 65536, size=(40, 50, channels), dtype=numpy.uint16)
    samples.flat[: 3 * 256] = numpy.concatenate([halves - 1, halves, halves + 1]).clip(0, 65535)
    source = png16(tmp_path / "sixteen.png", samples)
    expected = cli_pixels(source, mode={1: "RGB", 3: "RGB", 4: "RGBA"}[channels])
    array = samples[..., 0] if channels == 1 else samples
    result = orvex.enhance(array)
    assert result.dtype == numpy.uint8 and result.shape == array.shape
    numpy.testing.assert_array_equal(result, expected[..., 1] if channels == 1 else expected)
    assert not (result == orvex.enhance((array >> 8).astype(numpy.uint8))).all(), "16 bits cut, not rounded"


PHOTO = sample_pixels("coffee.bmp", (200, 100, 290, 170))


def unaligned(array):
    """The array's samples one byte into a read-only buffer: no sample is aligned."""
    return numpy.ndarray(array.shape, array.dtype, b"\0" + array.tobytes(), offset=1)


VIEWS = [
    pytest.param(lambda a: a[::-1], id="rows-reversed"),
    pytest.param(lambda a: a[:, ::-2], id="every-other-column-reversed"),
    pytest.param(lambda a: a[..., ::-1][..., ::-1], id="channels-through-a-reversed-view"),
    pytest.param(numpy.asfortranarray, id="fortran-order"),
    pytest.param(lambda a: a.transpose(1, 0, 2), id="transposed"),
    pytest.param(lambda a: numpy.dstack([a, a[..., :1]])[..., :3], id="inside-a-wider-array"),
    pytest.param(lambda a: a.astype(">u2") * 257, id="uint16-big-endian"),
    pytest.param(unaligned, id="unaligned-read-only"),
    pytest.param(lambda a: unaligned(a.astype(numpy.uint16) * 257), id="uint16-unaligned-read-only"),
]


@pytest.mark.parametrize("view", VIEWS)
def test_any_strides_give_what_the_same_pixels_give_contiguous(view):
    array = view(PHOTO)
    before = array.copy()
    result = orvex.enhance(array)
    numpy.testing.assert_array_equal(result, orvex.enhance(numpy.ascontiguousarray(array)))
    numpy.testing.assert_array_equal(array, before)


LIMIT_ADVICE = "Give max_pixels=N to raise the limit, or max_pixels=None to lift it."


def test_an_array_above_max_pixels_is_refused_before_any_work_and_taken_below_it():
    small = PHOTO[:4, :6]
    with pytest.raises(ValueError) as refused:
        orvex.enhance(small, max_pixels=23)
    assert str(refused.value) == ('Cannot process "image": it is 6 x 4 pixels, 24 in all, more than the limit of 23. '
                                  + LIMIT_ADVICE)
    expected = orvex.enhance(small)
    for limit in (24, None, 2**80):
        numpy.testing.assert_array_equal(orvex.enhance(small, max_pixels=limit), expected)
    # The default is orvex-cli's. numpy.zeros maps the array's memory without touching it,
    # and the refusal comes before the array is read.
    huge = numpy.zeros((10_001, 20_000), numpy.uint8)
    with pytest.raises(ValueError) as refused:
        orvex.enhance(huge)
    assert "20000 x 10001 pixels, 200.02 million in all, more than the limit of 200 million" in str(refused.value)


def test_a_pillow_image_is_taken_as_its_array():
    image = Image.fromarray(PHOTO)
    numpy.testing.assert_array_equal(orvex.enhance(image), orvex.enhance(PHOTO))


@pytest.mark.parametrize("shape", [(1, 1, 3), (1, 1), (1, 1, 4), (1, 7, 3), (5, 1, 3)],
                         ids=["1x1", "1x1-gray", "1x1-rgba", "1x7", "5x1"])
def test_the_smallest_pictures_are_processed_as_the_command_line_processes_them(shape, picture_file, cli_pixels):
    rng = numpy.random.default_rng(sum(shape))
    array = rng.integers(0, 256, size=shape, dtype=numpy.uint8)
    mode = {2: "RGB", 3: {3: "RGB", 4: "RGBA"}.get(shape[-1])}[len(shape)]
    expected = cli_pixels(picture_file(array, "small.png"), mode=mode)
    result = orvex.enhance(array)
    numpy.testing.assert_array_equal(result, expected[..., 1] if len(shape) == 2 else expected)
