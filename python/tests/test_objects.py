"""The module as Python objects: copying and pickling (also into other processes), equality
and repr, argument checks before anything reaches C, the exception classes, numpy arrays from
render(), voices, and the docstrings that help() shows."""

import concurrent.futures
import copy
import errno
import multiprocessing
import os
import pickle
import pydoc
import struct

import pytest

import murmelnoise
from murmelnoise import ArgumentError, Design, Error, FileError, FormatError, Voice

DATA = os.environ["MURMEL_TEST_DATA"]
try:
    import numpy
except ImportError:
    numpy = None
needs_numpy = pytest.mark.skipif(numpy is None, reason="needs numpy")


def plain_render(design, channels, rate, bits, monkeypatch):
    """render() as it is without numpy: bytes or array('f') of interleaved frames."""
    with monkeypatch.context() as m:
        m.setattr(murmelnoise, "_numpy", None)
        return design.render(channels, rate, bits)


def raw(pcm):
    """The bytes of a render, whichever type it came as."""
    return pcm.tobytes() if hasattr(pcm, "tobytes") else bytes(pcm)


# ---- copying, pickling, comparing ---------------------------------------------------------------


@pytest.mark.parametrize("make_copy", [copy.copy, copy.deepcopy, Design.copy,
                                       lambda d: pickle.loads(pickle.dumps(d))])
def test_copies_are_independent_and_outlive_the_original(make_copy):
    original = Design.random(1)
    original.workers = 1
    expected = raw(original.render(2, 22050, 16))
    duplicate = make_copy(original)
    assert duplicate is not original and duplicate == original
    assert duplicate.workers == 1
    del original  # the copy holds its own design: no use after free, no double free
    assert raw(duplicate.render(2, 22050, 16)) == expected
    other = make_copy(duplicate)
    other.mutate(3)
    assert other != duplicate and raw(duplicate.render(2, 22050, 16)) == expected


def _render_in_child(design):
    return raw(design.render(2, 44100, 16)), os.getpid()


def test_a_design_sent_to_a_process_pool_renders_there():
    designs = [Design.random(seed) for seed in range(4)]
    context = multiprocessing.get_context("spawn")  # a fresh interpreter loads the module
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as pool:
        results = list(pool.map(_render_in_child, designs))
    for design, (pcm, pid) in zip(designs, results):
        assert pid != os.getpid()
        assert pcm == raw(design.render(2, 44100, 16))


def test_equality_is_equal_json_and_repr_names_the_design():
    a, b = Design.random(7), Design.random(7)
    assert a == b and not a != b
    b.transpose(1)
    assert a != b
    assert a != a.to_json() and Design() == Design.new()
    with pytest.raises(TypeError):
        hash(a)
    assert repr(Design()) == "<murmelnoise.Design: 44100 samples (1.000 s), units on: 1>"
    assert repr(Voice(Design(), rate=48000)).startswith("<murmelnoise.Voice: 2 channels at 48000 Hz")


def test_mutate_and_transpose_change_the_design_in_place_and_return_none():
    design = Design.random(5)
    before = design.to_json()
    assert design.mutate(2) is None
    assert design.to_json() != before
    again = Design.random(5)
    again.mutate(2)
    assert again == design
    assert design.transpose(-3) is None and design != again


# ---- argument checks ----------------------------------------------------------------------------


@pytest.mark.parametrize("call,error", [
    (lambda: Design(12345), TypeError),
    (lambda: Design(None), TypeError),
    (lambda: Design().render(rate=2**32 + 8000), ArgumentError),
    (lambda: Design().render(rate=44100.0), TypeError),
    (lambda: Design().render(channels=2**32 + 1), ArgumentError),
    (lambda: Design().render(bits=24), ArgumentError),
    (lambda: Design().render(bits="16"), TypeError),
    (lambda: Design().frames(rate=2**32 + 8000), ArgumentError),
    (lambda: Design().mutate(1.5), TypeError),
    (lambda: Design().mutate("7"), TypeError),
    (lambda: Design().mutate(True), TypeError),
    (lambda: Design().mutate(2**64), ArgumentError),
    (lambda: Design.random(-1), ArgumentError),
    (lambda: Design.random(None), TypeError),
    (lambda: Design().transpose(129), ArgumentError),
    (lambda: Design().transpose(1.0), TypeError),
    (lambda: setattr(Design(), "workers", 2), ArgumentError),
    (lambda: Design.load(12345), TypeError),
    (lambda: Design.from_json(12345), TypeError),
    (lambda: Design.from_bytes("text"), TypeError),
    (lambda: Design().save(None), TypeError),
    (lambda: Voice(12345), TypeError),
    (lambda: Voice(Design(), semitones=2**32), ArgumentError),
    (lambda: Voice(Design(), rate=2**32 + 8000), ArgumentError),
    (lambda: Voice(Design(), channels=3), ArgumentError),
    (lambda: Voice(Design(), variation=-1), ArgumentError),
    (lambda: Voice(Design(), variation=0.5), TypeError),
    (lambda: Voice(Design()).render(1.5), TypeError),
    (lambda: Voice(Design()).render_into(bytearray(16)), TypeError),
])
def test_bad_arguments_raise_before_reaching_the_library(call, error):
    with pytest.raises(error):
        call()
    if error is ArgumentError:
        assert issubclass(error, ValueError) and issubclass(error, Error)


@needs_numpy
def test_numpy_integers_are_integers():
    design = Design.random(numpy.int64(5))
    design.mutate(numpy.uint32(2))
    assert design.frames(numpy.int32(48000)) == design.sample_count * 48000 // 44100


# ---- exceptions ---------------------------------------------------------------------------------


def test_file_faults_are_os_errors_with_errno_and_filename(tmp_path):
    missing = tmp_path / "missing.qvnoise"
    with pytest.raises(FileNotFoundError) as caught:
        Design.load(missing)
    error = caught.value
    assert isinstance(error, FileError) and isinstance(error, Error)
    assert error.errno == errno.ENOENT and error.filename == str(missing)
    assert str(error) == "%s: No such file or directory" % missing
    folder = tmp_path / "folder.json"
    folder.mkdir()
    with pytest.raises(IsADirectoryError):
        Design.load(folder)
    fifo = tmp_path / "fifo.json"
    os.mkfifo(fifo)
    with pytest.raises(FileError) as caught:  # refused at once, never waits for a writer
        Design.load(fifo)
    assert "not a regular file" in str(caught.value) and caught.value.errno
    with pytest.raises(FileNotFoundError):
        Design().save(tmp_path / "nowhere" / "x.qvnoise")


def test_content_faults_are_value_errors_with_line_and_field(tmp_path):
    text = Design().to_json().replace('"sine"', '"sin"', 1)
    line = text[: text.index('"sin"')].count("\n") + 1
    with pytest.raises(FormatError) as caught:
        Design.from_json(text)
    error = caught.value
    assert isinstance(error, ValueError) and isinstance(error, Error)
    assert (error.line, error.field, error.newer) == (line, "units[0].main_osc.type", False)
    path = tmp_path / "bad.json"
    path.write_text(text)
    with pytest.raises(ValueError, match=r"bad\.json: line %d: " % line):
        Design.load(path)
    with pytest.raises(FormatError) as caught:
        Design.from_json(Design().to_json() + "\0garbage")
    assert caught.value.line is not None
    with pytest.raises(FormatError) as caught:
        Design.from_json("[" * 100000)
    data = bytearray(open(os.path.join(DATA, "rich.qvnoise"), "rb").read())
    data[8:12] = struct.pack("<I", 20051029)
    with pytest.raises(FormatError) as caught:
        Design.from_bytes(bytes(data))
    assert caught.value.newer and caught.value.line is None


def test_either_kind_is_read_by_content(tmp_path):
    rich = open(os.path.join(DATA, "rich.qvnoise"), "rb").read()
    named_json = tmp_path / "rich.json"
    named_json.write_bytes(rich)
    assert Design.load(named_json) == Design.from_bytes(rich)
    assert Design.from_bytes(Design.from_bytes(rich).to_json().encode()) == Design.from_bytes(rich)


# ---- numpy --------------------------------------------------------------------------------------


@needs_numpy
@pytest.mark.parametrize("channels,rate,bits,dtype", [
    (1, 8000, 8, "uint8"), (2, 22050, 16, "int16"), (2, 48000, 32, "float32"),
    (1, 44100, 16, "int16")])
def test_render_gives_numpy_frames_by_channels(channels, rate, bits, dtype, monkeypatch):
    design = Design.random(11)
    pcm = design.render(channels, rate, bits)
    assert isinstance(pcm, numpy.ndarray)
    assert pcm.shape == (design.frames(rate), channels) and pcm.dtype == numpy.dtype(dtype)
    assert pcm.tobytes() == raw(plain_render(design, channels, rate, bits, monkeypatch))


# ---- voices -------------------------------------------------------------------------------------


@pytest.mark.parametrize("semitones,variation,channels,rate,block", [
    (0, None, 2, 44100, 512), (7, None, 2, 48000, 100), (-12, 3, 1, 22050, 1000),
    (24, 0, 2, 96000, 4096)])
def test_voice_frames_are_the_render_of_the_varied_transposed_design(
        semitones, variation, channels, rate, block, monkeypatch):
    design = Design.random(4)
    expected = design.copy()
    if variation is not None:
        expected.mutate(variation)
    expected.transpose(semitones)
    whole = raw(plain_render(expected, channels, rate, 32, monkeypatch))
    voice = Voice(design, semitones=semitones, rate=rate, channels=channels, variation=variation)
    design.mutate(99)  # the voice has its own copy
    assert voice.frames_left == expected.frames(rate)
    for _ in range(2):
        pieces = []
        while True:
            part = voice.render(block)
            pieces.append(raw(part))
            if len(part) // (1 if numpy is not None else channels) < block:
                break
        assert b"".join(pieces) == whole and voice.frames_left == 0
        assert len(voice.render(16)) == 0
        voice.restart()


def test_voice_renders_into_the_callers_buffer():
    import array
    voice = Voice(Design.random(2), rate=48000)
    frames = voice.frames_left
    out = array.array("f", bytes(4 * 2 * 1000))
    total = 0
    while True:
        got = voice.render_into(out)
        total += got
        if got < 1000:
            break
    assert total == frames


# ---- documentation ------------------------------------------------------------------------------


def test_every_public_name_has_a_docstring_and_help_names_the_guide():
    for name in murmelnoise.__all__:
        value = getattr(murmelnoise, name)
        if callable(value):
            assert value.__doc__, name
        if isinstance(value, type):
            for member, attribute in vars(value).items():
                if not member.startswith("_") and (callable(attribute) or
                                                   isinstance(attribute, (property, classmethod))):
                    assert getattr(value, member).__doc__ or attribute.__doc__, name + "." + member
    text = pydoc.render_doc(murmelnoise, renderer=pydoc.plaintext)
    assert "share/doc/murmelnoise" in text and "doc/ in the source" in text
    assert os.path.exists(os.path.join(os.path.dirname(murmelnoise.__file__), "py.typed"))


def test_render_into_the_callers_buffer_gives_the_same_frames(monkeypatch):
    import array
    design = Design.random(6)
    frames = design.frames(48000)
    for bits, plain_buffer in [(8, bytearray(frames * 2 + 10)), (16, bytearray(frames * 4)),
                               (32, array.array("f", bytes(frames * 8 + 8)))]:
        expected = raw(plain_render(design, 2, 48000, bits, monkeypatch))
        part = design.render(2, 48000, bits, out=plain_buffer)
        assert bytes(part) == expected
        if numpy is not None:
            dtype = {8: numpy.uint8, 16: numpy.int16, 32: numpy.float32}[bits]
            big = numpy.zeros((frames + 5, 2), dtype)
            part = design.render(2, 48000, bits, out=big)
            assert part.shape == (frames, 2) and part.base is big and part.tobytes() == expected
    with pytest.raises(ArgumentError):
        design.render(2, 48000, 16, out=bytearray(frames * 4 - 1))
    with pytest.raises(TypeError):
        design.render(2, 48000, 16, out=bytes(frames * 4))
    if numpy is not None:
        with pytest.raises(TypeError):
            design.render(2, 48000, 16, out=numpy.zeros((frames, 2), numpy.float32))


def test_errors_pickle_with_their_details(tmp_path):
    with pytest.raises(FileNotFoundError) as caught:
        Design.load(tmp_path / "missing.json")
    with pytest.raises(FormatError) as bad:
        Design.from_json("{")
    for error in (caught.value, bad.value):
        again = pickle.loads(pickle.dumps(error))
        assert type(again) is type(error) and str(again) == str(error)
    again = pickle.loads(pickle.dumps(caught.value))
    assert isinstance(again, FileNotFoundError) and again.errno == errno.ENOENT
    assert again.filename == str(tmp_path / "missing.json")
    again = pickle.loads(pickle.dumps(bad.value))
    assert (again.line, again.field) == (bad.value.line, bad.value.field)


def test_without_numpy_the_module_gives_todays_types():
    import subprocess
    import sys
    script = (
        "import sys; sys.modules['numpy'] = None\n"
        "import array, murmelnoise\n"
        "d = murmelnoise.Design.random(2)\n"
        "assert murmelnoise._numpy is None\n"
        "assert isinstance(d.render(2, 48000, 16), bytes)\n"
        "assert isinstance(d.render(1, 8000, 8), bytes)\n"
        "floats = d.render(2, 48000, 32)\n"
        "assert isinstance(floats, array.array) and len(floats) == 2 * d.frames(48000)\n"
        "block = murmelnoise.Voice(d).render(100)\n"
        "assert isinstance(block, array.array) and len(block) == 200\n")
    subprocess.run([sys.executable, "-c", script], check=True)
