"""Orvex over numpy arrays: colour photographs enhanced as the orvex-cli command line
enhances them, by the same engine, with the same numbers.

Each pixel's red, green and blue values are compared with those of every other pixel,
each difference weighted by the distance between the two pixels; the normalised sums
are tone-scaled to 0..255.

    import numpy, orvex
    from PIL import Image
    photo = numpy.asarray(Image.open("lake.jpg").convert("RGB"))
    Image.fromarray(orvex.enhance(photo, subsample=8)).save("lake-enhanced.png")

    orvex.enhance_file("lake.jpg")   # -> 'lake_FI_SLOPE_5_WPGW_SS_0.01.jpg', as orvex-cli names it

enhance() works on an array in memory; enhance_file() runs the command line's own job on
a file (formats, orientation, colour profiles, metadata, the result put in place whole).
Both release the GIL while they work, stop at Ctrl-C within the image, and raise
ValueError, MemoryError or OSError with the command line's messages.
"""

import os as _os

from . import _orvex

__version__ = _orvex.__version__
__all__ = ["enhance", "enhance_file", "__version__"]


def enhance(image, *, subsample=None, shape="slope", slope=5.0, scaling="wpgw", alfa=0.01,
            keep_gray=False, engine="auto", threads=0, max_pixels=200_000_000, progress=None):
    """Enhance an image array; returns a new uint8 array of the image's shape.

    image: a numpy array (or anything numpy.asarray takes, such as a Pillow image) of
        uint8 or uint16 samples, in RGB order, as numpy, Pillow, imageio and
        scikit-image give them:
          (H, W, 3)  RGB;
          (H, W)     gray: enhanced as three equal channels, which stay equal; the
                     result is gray too, (H, W);
          (H, W, 4)  RGBA: the alpha channel is set aside and given back unchanged.
        uint16 samples are rounded to 8 bits as orvex-cli rounds a 16-bit photo's
        (v / 257, to the nearest), and the result is uint8 all the same. Any strides
        (views, slices, Fortran order) are taken; the array is not modified. Another
        dtype or shape is a TypeError; an array without pixels a ValueError.
    subsample: None compares every pixel with every pixel (orvex-cli --full); a whole
        number F >= 1 compares on a copy block-averaged by F x F and rebuilds the
        full-size result through local tone curves (--subsample F): much faster on
        large photos.
    shape: "slope" responds to each difference linearly with slope `slope` up to
        saturation (--slope); "sign" to its sign only (--sign).
    slope: the slope, a number > 0 (default 5).
    scaling: "wpgw", white point and gray world (default), or "linear", a linear
        stretch (--scaling).
    alfa: the distance parameter, a number >= 0 (default 0.01; --alfa): the larger,
        the more the comparison stays local.
    keep_gray: True keeps the image's own mean gray in "wpgw" scaling (--keep-gray).
    engine: how the comparison is computed: "auto" (default), "reference",
        "exact", "spectral" or "grid" (--engine; orvex-cli --help says how each
        computes and how close it comes to "exact").
    threads: worker threads, 0 for every usable processor (default; --threads).
    max_pixels: the most pixels (width x height) an image may have, a whole number
        >= 1, or None for no limit (default 200_000_000, 200 million, as orvex-cli's
        --max-pixels). A larger image is refused with ValueError before any work:
        the comparison's memory and time grow with the pixels, and no photograph
        comes near the default.
    progress: None, or a callable called on the calling thread with how far the work
        has got, a float from 0.0 to 1.0 (1.0 once done). An exception it raises stops
        the work and propagates.

    The result equals orvex-cli's for the picture the array holds: enhance() on the
    array a photo decodes to gives the pixels of orvex-cli's result for that photo.

    The GIL is released while the work runs, so other Python threads go on; Ctrl-C
    (KeyboardInterrupt) stops it within the image. Raises ValueError naming the argument
    and its rule for a setting orvex-cli would refuse ("slope: the slope must be greater
    than 0 (it is -1)") and for an image above max_pixels (naming its size, the limit and
    how to raise it), TypeError for an argument of the wrong type, and MemoryError,
    with the memory the job needs and what is available, for a job that cannot fit.
    """
    return _orvex.enhance(image, subsample, shape, slope, scaling, alfa, keep_gray, engine, threads, max_pixels,
                          progress)


def enhance_file(source, result=None, *, format="same", quality=95, subsample=None, shape="slope",
                 slope=5.0, scaling="wpgw", alfa=0.01, keep_gray=False, engine="auto", threads=0,
                 max_pixels=200_000_000, progress=None):
    """Enhance a picture file as orvex-cli does; returns the result's path (a str).

    The job runs through the command line's own job path, so the result file is the
    one orvex-cli writes with the same settings, byte for byte: the format told by the
    file's content (JPEG, PNG, TIFF, WebP, HEIF, AVIF, BMP), the photo turned upright,
    converted to sRGB, its metadata and alpha kept where the result's format holds them,
    the job refused before it starts when it cannot fit in memory, and the result
    written under a temporary name and put in place whole.

    source: the picture's path (str, bytes or os.PathLike).
    result: where to save the result. None (default) gives orvex-cli's name beside the
        source, which encodes every setting (lake.jpg -> lake_FI_SLOPE_5_WPGW_SS_0.01.jpg;
        the decimal separator is the environment's locale's, as orvex-cli's). A path
        given must end in an extension of the format it is saved in, and must not be the
        source.
    format: the result's format: "same" (default: the source's own; PNG for a source
        in a format Orvex does not write), "bmp", "png", "jpeg", "tiff" or "webp"
        (--format).
    quality: quality of a JPEG or WebP result, a whole number from 1 to 100 (default
        95; --quality).
    max_pixels: as for enhance(), judged from the file's header before anything is
        decoded: a file of a few kilobytes can claim billions of pixels.
    subsample, shape, slope, scaling, alfa, keep_gray, engine, threads, progress: as
        for enhance().

    Raises OSError for a file that cannot be read or written (a folder, a damaged
    photo, a folder that cannot be written), with orvex-cli's message naming the file
    and the reason; ValueError, TypeError and MemoryError as enhance() does.
    """
    source = _os.fsencode(source)
    if result is not None:
        result = _os.fsencode(result)
    return _os.fsdecode(_orvex.enhance_file(source, result, format, quality, subsample, shape, slope, scaling,
                                            alfa, keep_gray, engine, threads, max_pixels, progress))
