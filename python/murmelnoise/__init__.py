"""murmel Noise designs from Python, over the C library libmurmelnoise (ctypes).

A design is a short procedural noise sound: a length and up to four units of envelope, pan
and three oscillators. Load one, vary it, render it at any rate, or play it at any pitch
block by block::

    import murmelnoise
    design = murmelnoise.Design.load("laser.qvnoise")   # or a JSON design
    design.mutate(7)                                     # changes the design, returns None
    pcm = design.render(channels=2, rate=48000, bits=16)
    voice = murmelnoise.Voice(design, semitones=5, rate=48000)
    block = voice.render(512)                            # the next 512 frames as floats

render() gives a numpy array of shape (frames, channels) when numpy is installed (dtype uint8,
int16 or float32 for 8, 16 or 32 bits), else bytes (8 and 16 bits) or an array('f') (32
bits) of interleaved frames.

Changing a design: mutate() and transpose() change the design they are called on and return
None; copy() (or copy.copy) gives an independent design first. Designs pickle (through their
JSON form), so they can be sent to other processes, and compare equal when their JSON is.

Errors: every error is a murmelnoise.Error. A file that cannot be opened raises FileError, an
OSError with errno and filename (so ``except FileNotFoundError`` works); content that is no
design, is damaged or is of a newer version raises FormatError, a ValueError with the line and
the field at fault; a bad argument raises TypeError, or ArgumentError (a ValueError). The
message names the file and the cause ("laser.qvnoise: No such file or directory").

Threads: a Design is not shared between threads while one changes it; renders of one design on
several threads at once are safe. A render runs on the calling thread alone unless the design's
``workers`` is set to 1. A Voice belongs to one thread at a time.

The factory presets: murmelnoise.presets() names them, Design.preset("laser") gives one.

The user guide and the library's reference: doc/ in the source (doc/user-guide.md,
doc/library.md); installed, share/doc/murmelnoise under the install's prefix
(/usr/share/doc/murmelnoise from the Debian packages), and ``man murmelnoise-cli``. The C
interface it sits on: murmelnoise/murmelnoise.h.
"""

from __future__ import annotations

import array
import ctypes
import ctypes.util
import errno as _errno
import json
import operator
import os
from typing import Any, List, Optional, Union

try:
    from . import _location
except ImportError:  # installed by pip: the library is the system's
    _location = None

try:
    import numpy as _numpy
except ImportError:
    _numpy = None

__all__ = [
    "ArgumentError",
    "Design",
    "Error",
    "FileError",
    "FormatError",
    "RATE_MAX",
    "RATE_MIN",
    "Voice",
    "presets",
    "version",
    "version_number",
]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

RATE_MIN = 8000
"""The lowest rate render() and Voice take, in Hz."""
RATE_MAX = 192000
"""The highest rate render() and Voice take, in Hz."""

SEMITONES_MAX = 128  # the widest transposition, up or down


# ---- Errors -------------------------------------------------------------------------------------


class Error(Exception):
    """Base of every error the module raises: the text names the file, where there is one, and
    the cause."""


class FileError(Error, OSError):
    """A file that could not be opened, read or written, or is no regular file (a folder, pipe,
    socket or device). An OSError: ``errno`` and ``filename`` say which, and an error of a known
    errno is also the matching OSError subclass (FileNotFoundError, PermissionError,
    IsADirectoryError, ...)."""

    def __init__(self, error_number: int, text: str, filename: Optional[str] = None):
        super().__init__(error_number, os.strerror(error_number) if error_number else text,
                         filename)
        self.text = text

    def __str__(self) -> str:
        return self.text

    def __reduce__(self):
        return (type(self), (self.errno, self.text, self.filename))


class FormatError(Error, ValueError):
    """Content that is no design, is damaged or cut short, is too large, or was written by a
    newer version. ``line`` and ``field`` name the fault in a JSON design (None when
    unknown); ``newer`` is True for a newer version."""

    def __init__(self, text: str, line: Optional[int] = None, field: Optional[str] = None,
                 newer: bool = False):
        super().__init__(text)
        self.line = line
        self.field = field
        self.newer = newer

    def __reduce__(self):
        return (type(self), (str(self), self.line, self.field, self.newer))


class ArgumentError(Error, ValueError):
    """An argument of the right type but out of range (a rate, a seed, a format)."""


class _OutOfMemory(Error, MemoryError):
    """The library ran out of memory."""


# The OSError subclass that Python itself raises for an errno, mixed with FileError.
_FILE_ERROR_CLASSES = {}
for _number, _base in [
    (_errno.ENOENT, FileNotFoundError),
    (_errno.EACCES, PermissionError),
    (_errno.EPERM, PermissionError),
    (_errno.EISDIR, IsADirectoryError),
    (_errno.ENOTDIR, NotADirectoryError),
    (_errno.EEXIST, FileExistsError),
]:
    if not hasattr(FileError, _base.__name__):
        # Reachable as murmelnoise.FileError.FileNotFoundError, so that it pickles (dask sends
        # a task's exception back to the client).
        setattr(FileError, _base.__name__, type(
            _base.__name__, (FileError, _base),
            {"__module__": __name__, "__qualname__": "FileError." + _base.__name__,
             "__doc__": "A FileError that is also a %s." % _base.__name__}))
    _FILE_ERROR_CLASSES[_number] = getattr(FileError, _base.__name__)


# ---- The library --------------------------------------------------------------------------------


def _load_library() -> ctypes.CDLL:
    path = os.environ.get("MURMELNOISE_LIBRARY")
    if not path and _location is not None:
        path = _location.LIBRARY
        if _location.RELATIVE:
            path = os.path.normpath(os.path.join(os.path.dirname(__file__), path))
    if path:
        try:
            return ctypes.CDLL(path)
        except OSError:
            pass
    # Not beside the module: wherever the system's loader finds it.
    return ctypes.CDLL(ctypes.util.find_library("murmelnoise") or "libmurmelnoise.so.1")


class _Format(ctypes.Structure):
    _fields_ = [("channels", ctypes.c_int), ("rate", ctypes.c_int), ("bits", ctypes.c_int)]


class _CError(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("error_number", ctypes.c_int),
                ("line", ctypes.c_int), ("field", ctypes.c_char * 128),
                ("text", ctypes.c_char * 512)]


_MN_OK = 0
_MN_ERROR_CANNOT_OPEN = 1
_MN_ERROR_NOT_REGULAR_FILE = 2
_MN_ERROR_NOT_DESIGN = 3
_MN_ERROR_NEWER_VERSION = 4
_MN_ERROR_TOO_LARGE = 5
_MN_ERROR_OUT_OF_MEMORY = 6
_MN_ERROR_CANNOT_WRITE = 7
_MN_ERROR_BAD_ARGUMENT = 8

_lib = _load_library()
_P = ctypes.c_void_p
_ERR = ctypes.c_char_p
_SIZE = ctypes.c_size_t
_ERROR_P = ctypes.POINTER(_CError)
for _name, _restype, _argtypes in [
    ("mn_version", ctypes.c_char_p, []),
    ("mn_version_number", ctypes.c_uint, []),
    ("mn_design_new", _P, []),
    ("mn_design_open", _P, [ctypes.c_char_p, _ERROR_P]),
    ("mn_design_open_memory", _P, [ctypes.c_char_p, _SIZE, _ERROR_P]),
    ("mn_design_parse_json", _P, [ctypes.c_char_p, _SIZE, _ERROR_P]),
    ("mn_design_write", ctypes.c_int, [_P, ctypes.c_char_p, _ERROR_P]),
    ("mn_design_random", _P, [ctypes.c_uint64]),
    ("mn_preset_name", ctypes.c_char_p, [ctypes.c_int]),
    ("mn_design_preset", _P, [ctypes.c_char_p]),
    ("mn_design_mutate", ctypes.c_int, [_P, ctypes.c_uint64]),
    ("mn_design_transpose", ctypes.c_int, [_P, ctypes.c_int]),
    ("mn_design_set_workers", ctypes.c_int, [_P, ctypes.c_int]),
    ("mn_design_workers", ctypes.c_int, [_P]),
    ("mn_design_copy", _P, [_P]),
    ("mn_design_to_json", _P, [_P]),
    ("mn_string_free", None, [_P]),
    ("mn_design_free", None, [_P]),
    ("mn_design_sample_count", ctypes.c_int, [_P]),
    ("mn_render_frames", _SIZE, [_P, ctypes.c_int]),
    ("mn_render_size", _SIZE, [_P, _Format]),
    ("mn_render_checked", ctypes.c_int, [_P, _Format, _P, _SIZE, _ERR, _SIZE]),
    ("mn_voice_new", _P, [_P, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                          ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(ctypes.c_int)]),
    ("mn_voice_render", _SIZE, [_P, _P, _SIZE]),
    ("mn_voice_restart", None, [_P]),
    ("mn_voice_frames_left", _SIZE, [_P]),
    ("mn_voice_free", None, [_P]),
]:
    _function = getattr(_lib, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes

_ERR_SIZE = 512


def _raise_error(error: _CError, filename: Optional[str] = None) -> None:
    """Raises the Python error for a failed call's mn_error."""
    text = error.text.decode("utf-8", "replace")
    status = error.status
    if status in (_MN_ERROR_CANNOT_OPEN, _MN_ERROR_NOT_REGULAR_FILE, _MN_ERROR_CANNOT_WRITE):
        cls = _FILE_ERROR_CLASSES.get(error.error_number, FileError)
        raise cls(error.error_number, text, filename)
    if status == _MN_ERROR_OUT_OF_MEMORY:
        raise _OutOfMemory(text)
    if status == _MN_ERROR_BAD_ARGUMENT:
        raise ArgumentError(text)
    field = error.field.decode("utf-8", "replace")
    raise FormatError(text, error.line or None, field or None,
                      newer=status == _MN_ERROR_NEWER_VERSION)


def _checked(handle):
    """A handle the library gave; NULL means it ran out of memory."""
    if not handle:
        raise _OutOfMemory("out of memory")
    return handle


def _adopt(cls, handle):
    design = object.__new__(cls)
    design._handle = _checked(handle)
    return design


class _Owned:
    """An object that owns one handle of the library and frees it with _free when it goes."""

    __slots__ = ()
    _free = None

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            self._handle = None
            type(self)._free(handle)


def _integer(value: Any, name: str, low: int, high: int) -> int:
    """value as an int from low to high: TypeError for anything that is not an integer (a
    float, a string, a bool), ArgumentError out of the range."""
    if isinstance(value, bool):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None
    if not low <= number <= high:
        raise ArgumentError("%s must be from %d to %d, not %d" % (name, low, high, number))
    return number


def _seed(seed: Any) -> ctypes.c_uint64:
    return ctypes.c_uint64(_integer(seed, "seed", 0, (1 << 64) - 1))


def _rate(rate: Any) -> int:
    rate = _integer(rate, "rate", -(1 << 63), 1 << 63)
    if not RATE_MIN <= rate <= RATE_MAX:
        raise ArgumentError("unsupported format: the rate must be from %d to %d Hz, not %d"
                            % (RATE_MIN, RATE_MAX, rate))
    return rate


def _channels(channels: Any) -> int:
    channels = _integer(channels, "channels", -(1 << 63), 1 << 63)
    if channels not in (1, 2):
        raise ArgumentError("unsupported format: channels must be 1 or 2, not %d" % channels)
    return channels


def _semitones(semitones: Any) -> int:
    return _integer(semitones, "semitones", -SEMITONES_MAX, SEMITONES_MAX)


def _path(path: PathLike) -> bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError("path must be a str, bytes or os.PathLike, not %s" % type(path).__name__)
    return os.fsencode(os.fspath(path))


def version() -> str:
    """The library's and the program's version, "1.1.0 (murmel Noise 0.7.1.2)"."""
    return _lib.mn_version().decode()


def version_number() -> int:
    """The library's version as one number, major * 10000 + minor * 100 + patch (10100)."""
    return int(_lib.mn_version_number())


# ---- Designs ------------------------------------------------------------------------------------


def _from_json_and_workers(text: str, workers: int) -> "Design":
    """Rebuilds a pickled design: its JSON form and its workers setting."""
    design = Design.from_json(text)
    design.workers = workers
    return design


class Design(_Owned):
    """One noise design. Design() is the editor's starting design; Design.load(),
    Design.random(), Design.from_json() and Design.from_bytes() make others.

    Designs copy (copy.copy, copy.deepcopy, copy()), pickle through their JSON form, and are
    equal when their JSON is. mutate() and transpose() change the design in place."""

    __slots__ = ("_handle", "__weakref__")
    _free = _lib.mn_design_free

    def __init__(self) -> None:
        """The editor's starting design: a one-second 440 Hz sine falling to silence."""
        self._handle = _checked(_lib.mn_design_new())

    # -- making designs

    @classmethod
    def new(cls) -> "Design":
        """The editor's starting design (as Design())."""
        return cls()

    @classmethod
    def load(cls, path: PathLike) -> "Design":
        """Reads a design file of either kind, a .qvnoise file or a JSON design, told by its
        content. FileError when it cannot be opened, FormatError when it holds no design."""
        error = _CError()
        handle = _lib.mn_design_open(_path(path), ctypes.byref(error))
        if not handle:
            _raise_error(error, os.fsdecode(os.fspath(path)))
        return _adopt(cls, handle)

    @classmethod
    def from_bytes(cls, data: Union[bytes, bytearray, memoryview]) -> "Design":
        """Reads the bytes of a design file of either kind (.qvnoise or JSON)."""
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("data must be bytes-like, not %s" % type(data).__name__)
        data = bytes(data)
        error = _CError()
        handle = _lib.mn_design_open_memory(data, len(data), ctypes.byref(error))
        if not handle:
            _raise_error(error)
        return _adopt(cls, handle)

    @classmethod
    def from_json(cls, text: Union[str, bytes]) -> "Design":
        """A design from its JSON text; FormatError names the line and the field at fault."""
        if isinstance(text, str):
            text = text.encode("utf-8", "surrogatepass")
        elif not isinstance(text, (bytes, bytearray)):
            raise TypeError("text must be str or bytes, not %s" % type(text).__name__)
        text = bytes(text)
        error = _CError()
        handle = _lib.mn_design_parse_json(text, len(text), ctypes.byref(error))
        if not handle:
            _raise_error(error)
        return _adopt(cls, handle)

    @classmethod
    def random(cls, seed: int) -> "Design":
        """A random design, the same for the same seed (murmelnoise-cli random --seed); the
        seed is from 0 to 2**64 - 1."""
        return _adopt(cls, _lib.mn_design_random(_seed(seed)))

    # -- copying, pickling, comparing

    def copy(self) -> "Design":
        """An independent copy (the workers setting too)."""
        return _adopt(type(self), _lib.mn_design_copy(self._handle))

    def __copy__(self) -> "Design":
        return self.copy()

    def __deepcopy__(self, memo: dict) -> "Design":
        return self.copy()

    def __reduce__(self):
        return (_from_json_and_workers, (self.to_json(), self.workers))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Design):
            return NotImplemented
        return self.to_json() == other.to_json()

    __hash__ = None  # a design changes: it is no dictionary key

    def __repr__(self) -> str:
        units = json.loads(self.to_json())["units"]
        enabled = [str(i + 1) for i, unit in enumerate(units) if unit["enabled"]]
        return "<murmelnoise.Design: %d samples (%.3f s), units on: %s>" % (
            self.sample_count, self.sample_count / 44100.0, ", ".join(enabled) or "none")

    # -- changing the design (in place; each returns None)

    def mutate(self, seed: int) -> None:
        """Small changes to the design's length and to the numbers of its enabled units, the
        same for the same design and seed (the editor's Mutate). Changes this design; copy()
        first to keep it."""
        if _lib.mn_design_mutate(self._handle, _seed(seed)) != 0:
            raise Error("mutate failed")

    def transpose(self, semitones: int) -> None:
        """Plays the design `semitones` higher (lower when negative, -128 to 128): every unit's
        main oscillator frequency times 2 ** (semitones / 12); the length stays. Changes this
        design."""
        if _lib.mn_design_transpose(self._handle, _semitones(semitones)) != _MN_OK:
            raise ArgumentError("transpose failed")

    @property
    def workers(self) -> int:
        """Threads a render may use besides the calling one: 0 (the default, the calling thread
        alone) or 1 (the library's worker thread, for long designs of several units)."""
        return int(_lib.mn_design_workers(self._handle))

    @workers.setter
    def workers(self, workers: int) -> None:
        _lib.mn_design_set_workers(self._handle, _integer(workers, "workers", 0, 1))

    # -- files and text

    def save(self, path: PathLike) -> None:
        """Writes a .qvnoise file, or JSON when the name ends in ".json"; the previous file
        survives a failed save (FileError)."""
        error = _CError()
        if _lib.mn_design_write(self._handle, _path(path), ctypes.byref(error)) != _MN_OK:
            _raise_error(error, os.fsdecode(os.fspath(path)))

    def to_json(self) -> str:
        """The design as JSON text (the schema is in doc/library.md); from_json gives it back."""
        pointer = _lib.mn_design_to_json(self._handle)
        if not pointer:
            raise _OutOfMemory("out of memory")
        try:
            return ctypes.string_at(pointer).decode("utf-8")
        finally:
            _lib.mn_string_free(pointer)

    # -- rendering

    @property
    def sample_count(self) -> int:
        """The length in samples at 44100 Hz."""
        return int(_lib.mn_design_sample_count(self._handle))

    def frames(self, rate: int = 44100) -> int:
        """Frames a render at this rate gives: sample_count * rate // 44100."""
        return int(_lib.mn_render_frames(self._handle, _rate(rate)))

    def render(self, channels: int = 2, rate: int = 44100, bits: int = 16,
               out: Any = None) -> Any:
        """The sound at `rate` (8000 to 192000 Hz) with 1 or 2 channels of 8, 16 or 32 bits.

        With numpy: an array of shape (frames, channels), dtype uint8 (silence 128), int16 or
        float32 (in [-1, 1]). Without numpy: interleaved frames, as bytes for 8 bits (unsigned)
        and 16 bits (signed little-endian), an array('f') for 32 bits.

        out: a buffer of the caller's to render into instead, so that a bank of renders need
        not allocate for each (a writable, contiguous numpy array of that dtype, a bytearray,
        an array('f') for 32 bits, ...) holding at least the render's bytes. What is returned is
        then the part of out that holds the frames: out[:frames] for a numpy array, a
        memoryview of the bytes otherwise."""
        channels = _channels(channels)
        rate = _rate(rate)
        bits = _integer(bits, "bits", -(1 << 63), 1 << 63)
        if bits not in (8, 16, 32):
            raise ArgumentError("unsupported format: bits must be 8, 16 or 32, not %d" % bits)
        fmt = _Format(channels, rate, bits)
        size = _lib.mn_render_size(self._handle, fmt)
        frames = size * 8 // bits // channels
        result = None
        if out is not None:
            view = memoryview(out)
            if view.readonly or not view.c_contiguous:
                raise TypeError("out must be a writable, contiguous buffer")
            if _numpy is not None and isinstance(out, _numpy.ndarray):
                if out.dtype != self._numpy_dtype(bits) or out.ndim != 2 or out.shape[1] != channels:
                    raise TypeError("out must be an array of shape (frames, %d) and dtype %s"
                                    % (channels, self._numpy_dtype(bits)))
                result = out[:frames]
            else:
                result = view.cast("B")[:size]
            if view.nbytes < size:
                raise ArgumentError("out holds %d bytes; the render needs %d" % (view.nbytes, size))
            address = ctypes.addressof(ctypes.c_char.from_buffer(view.cast("B"))) if size else None
        elif _numpy is not None:
            out = result = _numpy.empty((frames, channels), dtype=self._numpy_dtype(bits))
            address = out.ctypes.data if size else None
        elif bits == 32:
            out = result = array.array("f", bytes(size))
            address = out.buffer_info()[0] if size else None
        else:
            out = ctypes.create_string_buffer(size) if size else None
            address = ctypes.addressof(out) if size else None
        err = ctypes.create_string_buffer(_ERR_SIZE)
        if _lib.mn_render_checked(self._handle, fmt, address, size, err, _ERR_SIZE) != 0:
            raise _OutOfMemory(err.value.decode("utf-8", "replace"))
        if result is not None:
            return result
        return out.raw if size else b""

    @staticmethod
    def _numpy_dtype(bits: int) -> Any:
        return {8: _numpy.dtype("uint8"), 16: _numpy.dtype("<i2"),
                32: _numpy.dtype("float32")}[bits]


# ---- Voices -------------------------------------------------------------------------------------


class Voice(_Owned):
    """One sounding of a design at a transposition, rendered block by block as float frames,
    as a game or an instrument plays it. Its frames are exactly those of
    ``render(channels, rate, 32)`` of the design mutated with `variation` (when given) and
    transposed by `semitones`, whatever the block sizes.

    The voice keeps its own copy of the design: later changes to the design do not reach it.
    render_into() fills a buffer of the caller's without allocating."""

    __slots__ = ("_handle", "channels", "rate", "__weakref__")
    _free = _lib.mn_voice_free

    def __init__(self, design: Design, semitones: int = 0, rate: int = 44100,
                 channels: int = 2, variation: Optional[int] = None) -> None:
        if not isinstance(design, Design):
            raise TypeError("design must be a murmelnoise.Design, not %s" % type(design).__name__)
        self._handle = None
        self.channels = _channels(channels)
        self.rate = _rate(rate)
        seed = None if variation is None else ctypes.byref(_seed(variation))
        status = ctypes.c_int(_MN_OK)
        handle = _lib.mn_voice_new(design._handle, self.channels, self.rate,
                                   _semitones(semitones), seed, ctypes.byref(status))
        if not handle:
            if status.value == _MN_ERROR_BAD_ARGUMENT:
                raise ArgumentError("bad argument for a voice")
            raise _OutOfMemory("out of memory")
        self._handle = handle

    def __repr__(self) -> str:
        return "<murmelnoise.Voice: %d channels at %d Hz, %d frames left>" % (
            self.channels, self.rate, self.frames_left)

    @property
    def frames_left(self) -> int:
        """Frames still to come; 0 once the sound has ended."""
        return int(_lib.mn_voice_frames_left(self._handle))

    def restart(self) -> None:
        """Starts the sound again from its first frame."""
        _lib.mn_voice_restart(self._handle)

    def render_into(self, out: Any) -> int:
        """Fills a writable buffer of float32 values (a numpy array, an array('f'), a
        memoryview of format 'f') with the next frames, interleaved; returns the frames
        written, fewer than the buffer holds only when the sound ends (0 once it has ended)."""
        view = memoryview(out)
        if view.readonly or view.format != "f" or not view.c_contiguous:
            raise TypeError("out must be a writable, contiguous buffer of float32 values")
        frames = view.nbytes // 4 // self.channels
        if frames == 0:
            return 0
        pointer = ctypes.addressof(ctypes.c_char.from_buffer(view.cast("B")))
        return int(_lib.mn_voice_render(self._handle, pointer, frames))

    def render(self, frames: int) -> Any:
        """The next frames, at most `frames` (fewer only at the end): with numpy an array of
        shape (frames, channels) of float32, else an array('f') of interleaved frames."""
        frames = _integer(frames, "frames", 0, 1 << 40)
        if _numpy is not None:
            out = _numpy.empty((frames, self.channels), dtype=_numpy.float32)
            return out[: self.render_into(out)] if frames else out
        out = array.array("f", bytes(4 * frames * self.channels))
        got = self.render_into(out) if frames else 0
        del out[got * self.channels:]
        return out


# ---- Factory presets ------------------------------------------------------------------------------


def presets() -> List[str]:
    """The names of the factory presets, in the editor's menu order: ["hit", "laser", ...].
    They are installed as share/murmelnoise/presets/NAME.qvnoise as well."""
    names: List[str] = []
    while True:
        name = _lib.mn_preset_name(len(names))
        if name is None:
            return names
        names.append(name.decode())


def _design_preset(cls, name: str) -> "Design":
    """The factory preset of this name ("laser", in any case); ArgumentError for an unknown
    name."""
    if not isinstance(name, str):
        raise TypeError("name must be a str, not %s" % type(name).__name__)
    if name.lower() not in presets():
        raise ArgumentError("%s: no such preset (murmelnoise.presets() names them)" % name)
    return _adopt(cls, _lib.mn_design_preset(name.encode("utf-8")))


Design.preset = classmethod(_design_preset)  # type: ignore[attr-defined]

from .match import MatchResult, match, match_many  # noqa: E402,F401  (sound matching)
