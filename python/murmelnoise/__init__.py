"""murmel Noise designs from Python, over libmurmelnoise (ctypes).

    import murmelnoise
    design = murmelnoise.Design.load("laser.qvnoise")
    design.mutate(7)
    pcm = design.render(channels=2, rate=48000, bits=16)   # bytes, interleaved frames
    floats = design.render(rate=48000, bits=32)            # array('f') in [-1, 1]

Errors raise murmelnoise.Error with the file and the cause ("laser.qvnoise: No such file or
directory"). A Design is not shared between threads while one changes it; renders of one
design on several threads at once are safe.
"""

import array
import ctypes
import os

from . import _location

__all__ = ["Design", "Error", "version"]


class Error(Exception):
    """A design that could not be read, written or rendered; the text names the file."""


def _load_library():
    path = os.environ.get("MURMELNOISE_LIBRARY")
    if not path:
        path = _location.LIBRARY
        if _location.RELATIVE:
            path = os.path.normpath(os.path.join(os.path.dirname(__file__), path))
    try:
        return ctypes.CDLL(path)
    except OSError:
        # Not beside the module: wherever the system's loader finds it.
        return ctypes.CDLL("libmurmelnoise.so.1")


class _Format(ctypes.Structure):
    _fields_ = [("channels", ctypes.c_int), ("rate", ctypes.c_int), ("bits", ctypes.c_int)]


_lib = _load_library()
_P = ctypes.c_void_p
_ERR = ctypes.c_char_p
_SIZE = ctypes.c_size_t
for _name, _restype, _argtypes in [
    ("mn_version", ctypes.c_char_p, []),
    ("mn_design_new", _P, []),
    ("mn_design_load", _P, [ctypes.c_char_p, _ERR, _SIZE]),
    ("mn_design_from_memory", _P, [ctypes.c_char_p, _SIZE, _ERR, _SIZE]),
    ("mn_design_save", ctypes.c_int, [_P, ctypes.c_char_p, _ERR, _SIZE]),
    ("mn_design_random", _P, [ctypes.c_uint64]),
    ("mn_design_mutate", ctypes.c_int, [_P, ctypes.c_uint64]),
    ("mn_design_copy", _P, [_P]),
    ("mn_design_to_json", _P, [_P]),
    ("mn_design_from_json", _P, [ctypes.c_char_p, _ERR, _SIZE]),
    ("mn_string_free", None, [_P]),
    ("mn_design_free", None, [_P]),
    ("mn_design_sample_count", ctypes.c_int, [_P]),
    ("mn_render_frames", _SIZE, [_P, ctypes.c_int]),
    ("mn_render_size", _SIZE, [_P, _Format]),
    ("mn_render_checked", ctypes.c_int, [_P, _Format, _P, _SIZE, _ERR, _SIZE]),
]:
    _function = getattr(_lib, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes

_ERR_SIZE = 512


def _error_buffer():
    return ctypes.create_string_buffer(_ERR_SIZE)


def _text(buffer):
    return buffer.value.decode("utf-8", "replace")


def _path(path):
    return os.fsencode(os.fspath(path))


def _seed(seed):
    seed = int(seed)
    if not 0 <= seed < 1 << 64:
        raise ValueError("seed must be from 0 to 2**64 - 1, not %d" % seed)
    return ctypes.c_uint64(seed)


def version():
    """The library's and the program's version, "1.0.0 (murmel Noise 0.7.1.2)"."""
    return _lib.mn_version().decode()


class Design:
    """One noise design. Make one with Design.new(), load(), random(), from_json() or
    from_bytes()."""

    __slots__ = ("_handle",)

    def __init__(self, handle):
        if not handle:
            raise Error("out of memory")
        self._handle = handle

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            _lib.mn_design_free(handle)
            self._handle = None

    @classmethod
    def new(cls):
        """The editor's starting design: a one-second 440 Hz sine falling to silence."""
        return cls(_lib.mn_design_new())

    @classmethod
    def load(cls, path):
        """Reads a .qvnoise file, or a JSON design when the name ends in ".json"."""
        err = _error_buffer()
        handle = _lib.mn_design_load(_path(path), err, _ERR_SIZE)
        if not handle:
            raise Error(_text(err))
        return cls(handle)

    @classmethod
    def from_bytes(cls, data):
        """Reads the bytes of a .qvnoise file."""
        data = bytes(data)
        err = _error_buffer()
        handle = _lib.mn_design_from_memory(data, len(data), err, _ERR_SIZE)
        if not handle:
            raise Error(_text(err))
        return cls(handle)

    @classmethod
    def random(cls, seed):
        """A random design, the same for the same seed (murmelnoise-cli random --seed)."""
        return cls(_lib.mn_design_random(_seed(seed)))

    @classmethod
    def from_json(cls, text):
        """A design from its JSON text; Error names the line and the field at fault."""
        if isinstance(text, str):
            text = text.encode("utf-8")
        if b"\0" in text:
            raise Error("JSON design: the text holds a NUL character")
        err = _error_buffer()
        handle = _lib.mn_design_from_json(text, err, _ERR_SIZE)
        if not handle:
            raise Error(_text(err))
        return cls(handle)

    def copy(self):
        return Design(_lib.mn_design_copy(self._handle))

    def mutate(self, seed):
        """Small changes to the design, the same for the same design and seed."""
        if _lib.mn_design_mutate(self._handle, _seed(seed)) != 0:
            raise Error("mutate failed")
        return self

    def save(self, path):
        """Writes a .qvnoise file, or JSON when the name ends in ".json"."""
        err = _error_buffer()
        if _lib.mn_design_save(self._handle, _path(path), err, _ERR_SIZE) != 0:
            raise Error(_text(err))

    def to_json(self):
        pointer = _lib.mn_design_to_json(self._handle)
        if not pointer:
            raise Error("out of memory")
        try:
            return ctypes.string_at(pointer).decode("utf-8")
        finally:
            _lib.mn_string_free(pointer)

    @property
    def sample_count(self):
        """The length in samples at 44100 Hz."""
        return _lib.mn_design_sample_count(self._handle)

    def frames(self, rate=44100):
        """Frames a render at this rate gives."""
        return _lib.mn_render_frames(self._handle, rate)

    def render(self, channels=2, rate=44100, bits=16):
        """The sound as interleaved frames: bytes for 8 bits (unsigned) and 16 bits (signed
        little-endian), an array('f') of floats in [-1, 1] for bits=32."""
        fmt = _Format(channels, rate, bits)
        size = _lib.mn_render_size(self._handle, fmt)
        if bits == 32:
            out = array.array("f", bytes(size))
            address = out.buffer_info()[0] if size else None
        else:
            out = ctypes.create_string_buffer(size) if size else None
            address = ctypes.addressof(out) if size else None
        err = _error_buffer()
        if _lib.mn_render_checked(self._handle, fmt, address, size, err, _ERR_SIZE) != 0:
            raise Error(_text(err))
        if bits == 32:
            return out
        return out.raw if size else b""


from .match import MatchResult, match, match_many  # noqa: E402,F401  (sound matching)
