"""The Python module over libmurmelnoise: every entry point, its errors, and its bytes against
the library's command-line twin where one exists."""

import array
import json
import os
import struct
import subprocess

import pytest

import murmelnoise
from murmelnoise import Design, Error

DATA = os.environ["MURMEL_TEST_DATA"]
CLI = os.environ.get("MURMEL_CLI")


@pytest.fixture(autouse=True)
def without_numpy(monkeypatch):
    """These tests read the types render() gives without numpy (bytes, array('f')); the numpy
    arrays are tested in test_objects.py."""
    monkeypatch.setattr(murmelnoise, "_numpy", None)


def test_version_names_library_and_program():
    assert murmelnoise.version().startswith("1.1.0 (murmel Noise ")


def test_new_is_the_editors_start_and_renders_its_known_first_frames():
    pcm = Design.new().render(channels=1, rate=44100, bits=16)
    assert len(pcm) == 44100 * 2
    assert struct.unpack_from("<5h", pcm) == (0, 466, 931, 1508, 1964)


@pytest.mark.parametrize(
    "channels,rate,bits,size",
    [(1, 11025, 8, 11025), (2, 22050, 16, 22050 * 4), (2, 48000, 16, 48000 * 4),
     (1, 8000, 8, 8000)])
def test_render_gives_frames_times_frame_bytes(channels, rate, bits, size):
    pcm = Design.new().render(channels=channels, rate=rate, bits=bits)
    assert isinstance(pcm, bytes) and len(pcm) == size


def test_float_render_is_an_array_within_one_step_of_16_bits():
    design = Design.random(11)
    floats = design.render(channels=2, rate=44100, bits=32)
    assert isinstance(floats, array.array) and floats.typecode == "f"
    pcm = design.render(channels=2, rate=44100, bits=16)
    ints = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
    assert len(floats) == len(ints)
    assert all(-1.0 <= f <= 1.0 for f in floats)
    assert max(abs(f * 32768 - i) for f, i in zip(floats, ints)) <= 1.0


def test_load_save_round_trip_keeps_the_bytes(tmp_path):
    source = os.path.join(DATA, "rich.qvnoise")
    design = Design.load(source)
    out = tmp_path / "copy.qvnoise"
    design.save(out)
    assert out.read_bytes() == open(source, "rb").read()
    assert Design.from_bytes(out.read_bytes()).to_json() == design.to_json()


def test_json_round_trip_and_json_files(tmp_path):
    design = Design.load(os.path.join(DATA, "rich.qvnoise"))
    text = design.to_json()
    assert json.loads(text)["format"] == "murmelnoise-design"
    again = Design.from_json(text)
    assert again.to_json() == text
    path = tmp_path / "rich.json"
    design.save(path)
    assert Design.load(path).render(2, 48000, 16) == design.render(2, 48000, 16)


def test_random_and_mutate_are_seeded():
    assert Design.random(5).to_json() == Design.random(5).to_json()
    assert Design.random(5).to_json() != Design.random(6).to_json()
    with pytest.raises(ValueError):
        Design.random(-1)
    with pytest.raises(ValueError):
        Design.random(5).mutate(1 << 64)
    a = Design.random(5)
    a.mutate(1)
    b = Design.random(5)
    b.mutate(1)
    assert a.to_json() == b.to_json()
    assert a.to_json() != Design.random(5).to_json()


@pytest.mark.skipif(not CLI, reason="needs murmelnoise-cli")
def test_random_saves_what_the_cli_writes(tmp_path):
    subprocess.run([CLI, "random", "--seed", "42", str(tmp_path / "cli.qvnoise")], check=True)
    Design.random(42).save(tmp_path / "lib.qvnoise")
    assert (tmp_path / "cli.qvnoise").read_bytes() == (tmp_path / "lib.qvnoise").read_bytes()


def test_missing_file_names_file_and_cause(tmp_path):
    missing = tmp_path / "missing.qvnoise"
    with pytest.raises(Error, match=r"missing\.qvnoise: No such file or directory"):
        Design.load(missing)


def test_newer_format_is_named(tmp_path):
    data = bytearray(open(os.path.join(DATA, "rich.qvnoise"), "rb").read())
    data[8:12] = struct.pack("<I", 20051029)
    path = tmp_path / "newer.qvnoise"
    path.write_bytes(bytes(data))
    with pytest.raises(Error, match=r"newer\.qvnoise: written by a newer version"):
        Design.load(path)


def test_bad_json_names_line_and_field():
    text = Design.new().to_json().replace('"sine"', '"sin"', 1)
    line = text[: text.index('"sin"')].count("\n") + 1
    with pytest.raises(Error) as caught:
        Design.from_json(text)
    assert "line %d: units[0].main_osc.type: unknown wave type 'sin'" % line in str(caught.value)
    with pytest.raises(Error, match="parse error at line 1"):
        Design.from_json("{")


def test_bad_format_and_unwritable_path(tmp_path):
    with pytest.raises(Error, match="unsupported format"):
        Design.new().render(channels=3)
    with pytest.raises(Error, match="unsupported format"):
        Design.new().render(rate=7999)
    with pytest.raises(Error, match=r"nowhere/x\.qvnoise: No such file or directory"):
        Design.new().save(tmp_path / "nowhere" / "x.qvnoise")


@pytest.mark.skipif(not CLI, reason="murmelnoise-cli was not built")
def test_presets_are_the_cli_presets(tmp_path):
    names = murmelnoise.presets()
    listed = subprocess.run([CLI, "preset", "--list"], check=True, capture_output=True, text=True)
    assert names == listed.stdout.split()
    assert "laser" in names
    for name in names:
        subprocess.run([CLI, "preset", name, str(tmp_path / "cli.qvnoise")], check=True)
        Design.preset(name).save(tmp_path / "lib.qvnoise")
        assert (tmp_path / "lib.qvnoise").read_bytes() == (tmp_path / "cli.qvnoise").read_bytes()
    assert Design.preset("Laser").to_json() == Design.preset("laser").to_json()


def test_unknown_preset_is_named():
    with pytest.raises(Error, match="nosuch: no such preset"):
        Design.preset("nosuch")
