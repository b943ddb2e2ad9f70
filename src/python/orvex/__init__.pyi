import os
from typing import Callable, Literal, Optional, Union

import numpy
import numpy.typing

__version__: str

Shape = Literal["slope", "sign"]
Scaling = Literal["wpgw", "linear"]
Engine = Literal["auto", "reference", "exact", "spectral", "grid"]
ResultFormat = Literal["same", "bmp", "png", "jpeg", "tiff", "webp"]
Progress = Optional[Callable[[float], object]]
PathArgument = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

def enhance(
    image: numpy.typing.ArrayLike,
    *,
    subsample: Optional[int] = None,
    shape: Shape = "slope",
    slope: float = 5.0,
    scaling: Scaling = "wpgw",
    alfa: float = 0.01,
    keep_gray: bool = False,
    engine: Engine = "auto",
    threads: int = 0,
    max_pixels: Optional[int] = 200_000_000,
    progress: Progress = None,
) -> numpy.typing.NDArray[numpy.uint8]: ...
def enhance_file(
    source: PathArgument,
    result: Optional[PathArgument] = None,
    *,
    format: ResultFormat = "same",
    quality: int = 95,
    subsample: Optional[int] = None,
    shape: Shape = "slope",
    slope: float = 5.0,
    scaling: Scaling = "wpgw",
    alfa: float = 0.01,
    keep_gray: bool = False,
    engine: Engine = "auto",
    threads: int = 0,
    max_pixels: Optional[int] = 200_000_000,
    progress: Progress = None,
) -> str: ...
