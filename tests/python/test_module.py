"""The module against the batch line: the same heights, the same pictures,
the same files and the same messages."""
import gc
import os
import resource
import signal
import threading
import time

import numpy as np
import pytest

import zeltamar

SIDE = 257


def read_pcx(path):
    """(indices, palette) of an 8-bit run-length PCX file."""
    data = open(path, "rb").read()
    width = data[8] + 256 * data[9] + 1
    height = data[10] + 256 * data[11] + 1
    pixels = bytearray()
    i = 128
    while len(pixels) < width * height:
        c = data[i]
        i += 1
        if c >= 192:
            pixels += bytes([data[i]]) * (c - 192)
            i += 1
        else:
            pixels.append(c)
    assert data[-769] == 12
    palette = np.frombuffer(data[-768:], np.uint8).reshape(256, 3)
    return np.frombuffer(bytes(pixels), np.uint8).reshape(height, width), palette


def read_raw(path):
    """Rows and columns 0..256 of an exported raw grid (258 x 258, 16-bit little-endian)."""
    return np.fromfile(path, "<i2").reshape(258, 258)[:SIDE, :SIDE]


@pytest.mark.parametrize("number", [1, 12345, -7, 2147483647])
def test_generate_gives_the_batch_heights(batch, tmp_path, number):
    raw = tmp_path / "batch.raw"
    assert batch("--generate", number, "--save", tmp_path / "batch.dem", "--export", raw)[0] == 0
    p = zeltamar.Project()
    p.generate(number)
    h = p.heights
    assert h.dtype == np.int16 and h.shape == (SIDE, SIDE)
    assert np.array_equal(h, read_raw(raw))
    q = zeltamar.Project()
    q.load(tmp_path / "batch.dem")
    assert np.array_equal(q.heights, h)
    h[0, 0] += 1  # a copy
    assert not np.array_equal(p.heights, h)


RENDERS = [
    ("320x200", 12345, {}),
    ("320x200", 77, {"poly_step": 1, "texture": "M", "draw_trees": True}),
    ("1024x768", 12345, {"poly_step": 1, "texture": "H"}),
    ("1024x768", 5, {"poly_step": 2, "lens": "zoom", "shadows": True}),
]


def set_steps(settings):
    steps = []
    for name, value in settings.items():
        steps += ["--set", f"{name}={'on' if value is True else value}"]
    return steps


@pytest.mark.parametrize("mode,number,settings", RENDERS)
def test_render_gives_the_batch_picture(batch, tmp_path, mode, number, settings):
    steps = ["--generate", number, *set_steps(settings), "--mode", mode]
    assert batch(*steps, "--render", tmp_path / "batch.pcx", "--render", tmp_path / "batch.png")[0] == 0
    p = zeltamar.Project()
    p.generate(number)
    p.set(**settings)
    pic = p.render(mode=mode)
    width, height = map(int, mode.split("x"))
    assert pic.indices.shape == (height, width) and pic.indices.dtype == np.uint8
    indices, palette = read_pcx(tmp_path / "batch.pcx")
    assert np.array_equal(pic.indices, indices)
    assert np.array_equal(pic.dac.astype(np.uint16) * 4, palette)
    dac = pic.dac.astype(np.uint16)
    assert np.array_equal(pic.palette, (dac << 2) | (dac >> 4))
    assert np.array_equal(pic.rgb(), pic.palette[pic.indices])
    # the second render of the batch run came after the first: render again too
    pic.save(tmp_path / "module.pcx")
    assert (tmp_path / "module.pcx").read_bytes() == (tmp_path / "batch.pcx").read_bytes()
    again = p.render()
    again.save(tmp_path / "module.png")
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "batch.png").read_bytes()


KEYS = "Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n" + "".join(
    f"{1000 + 500 * k:5d},  2000,  {1200 - 100 * k:4d},    0,   {10 * k:2d},  -10,\n" for k in range(3))

FILE_STEPS = [
    ("save", lambda p, d: p.save(d / "out.dem"), ["--save", "{d}/out.dem"], ["out.dem"]),
    ("export", lambda p, d: p.export(d / "out.tif"), ["--export", "{d}/out.tif"], ["out.tif"]),
    ("cmap", lambda p, d: p.save_cmap(d / "out.map"), ["--save-cmap", "{d}/out.map"], ["out.map"]),
    ("orbit", lambda p, d: p.orbit(8, d / "orbit.scr", angle=90), ["--orbit", "8,90", "{d}/orbit.scr"], ["orbit.scr"]),
    ("smooth_path", lambda p, d: p.smooth_path(2, d / "keys.scr", d / "path.scr"),
     ["--smooth-path", "2", "{d}/keys.scr", "{d}/path.scr"], ["path.scr"]),
    ("script", lambda p, d: p.run_script(d / "keys.scr", d / "F"), ["--script", "{d}/keys.scr", "--frames", "{d}/F"],
     ["F00000.PCX", "F00001.PCX", "F00002.PCX"]),
    ("film", lambda p, d: (p.fps(10), p.run_script(d / "keys.scr", d / "film.gif")),
     ["--fps", "10", "--script", "{d}/keys.scr", "--frames", "{d}/film.gif"], ["film.gif"]),
    ("sheet", lambda p, d: p.contact_sheet(40, 4, d / "sheet.png"), ["--contact-sheet", "40,4", "{d}/sheet.png"],
     ["sheet.png"]),
]


@pytest.mark.parametrize("name,call,steps,files", FILE_STEPS, ids=[c[0] for c in FILE_STEPS])
def test_steps_write_the_batch_files(batch, tmp_path, name, call, steps, files):
    for side in ("batch", "module"):
        (tmp_path / side).mkdir()
        (tmp_path / side / "keys.scr").write_text(KEYS)
    start = ["--generate", 321, "--set", "poly_step=4", "--river", "128,128"]
    code, message = batch(*start, *[s.replace("{d}", str(tmp_path / "batch")) for s in steps])
    assert code == 0, message
    p = zeltamar.Project()
    p.generate(321)
    p.set(poly_step=4)
    p.river(128, 128)
    call(p, tmp_path / "module")
    for f in files:
        assert (tmp_path / "module" / f).read_bytes() == (tmp_path / "batch" / f).read_bytes(), f


@pytest.mark.parametrize("dtype", [np.int16, np.int64, np.float64, np.uint8])
def test_heights_set_saved_and_loaded_by_the_batch_line(batch, tmp_path, dtype):
    rng = np.random.default_rng(4)
    top = 250 if dtype == np.uint8 else 3000
    wanted = rng.integers(0 if dtype == np.uint8 else -500, top, size=(SIDE, SIDE)).astype(dtype)
    p = zeltamar.Project()
    p.heights = wanted
    assert np.array_equal(p.heights, wanted.astype(np.int16))
    p.save(tmp_path / "set.dem")
    assert batch("--load", tmp_path / "set.dem", "--export", tmp_path / "back.raw")[0] == 0
    assert np.array_equal(read_raw(tmp_path / "back.raw"), wanted.astype(np.int16))


def test_float_heights_are_rounded():
    p = zeltamar.Project()
    a = np.full((SIDE, SIDE), 10.4)
    a[5, 6] = -2.6
    p.heights = a
    assert p.heights[0, 0] == 10 and p.heights[5, 6] == -3


def cut_landscape(tmp_path, batch):
    batch("--generate", 3, "--save", tmp_path / "whole.dem")
    data = (tmp_path / "whole.dem").read_bytes()
    (tmp_path / "cut.dem").write_bytes(data[: len(data) // 2])
    return tmp_path / "cut.dem"


@pytest.mark.parametrize("call,steps", [
    (lambda p, d: p.load(d / "cut.dem"), lambda d: ["--load", d / "cut.dem"]),
    (lambda p, d: p.load(d / "missing" / "x.dem"), lambda d: ["--load", d / "missing" / "x.dem"]),
    (lambda p, d: p.load(d / "plain.txt"), lambda d: ["--load", d / "plain.txt"]),
    (lambda p, d: p.load_cmap(d / "missing.map"), lambda d: ["--load-cmap", d / "missing.map"]),
    (lambda p, d: p.save(d), lambda d: ["--save", d]),
    (lambda p, d: p.run_script(d / "missing.scr", d / "F"), lambda d: ["--script", d / "missing.scr", "--frames", d / "F"]),
])
def test_failed_steps_raise_the_batch_message(batch, tmp_path, call, steps):
    cut_landscape(tmp_path, batch)
    (tmp_path / "plain.txt").write_text("not a landscape\n")
    code, message = batch(*steps(tmp_path))
    assert code == 1 and message
    p = zeltamar.Project()
    with pytest.raises(zeltamar.Error) as caught:
        call(p, tmp_path)
    assert str(caught.value) == message
    assert isinstance(caught.value, Exception)
    p.generate(9)  # the project goes on
    p.render()


def test_full_disk_on_save_keeps_the_old_file(tmp_path):
    p = zeltamar.Project()
    p.generate(11)
    target = tmp_path / "land.dem"
    p.save(target)
    old = target.read_bytes()
    p.generate(12)
    pic = p.render()
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    previous = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, hard))
    try:
        with pytest.raises(zeltamar.Error):
            p.save(target)
        with pytest.raises(zeltamar.Error, match="Error writing file!"):
            pic.save(tmp_path / "big.png")
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
        signal.signal(signal.SIGXFSZ, previous)
    assert target.read_bytes() == old
    assert sorted(os.listdir(tmp_path)) == ["land.dem"]


@pytest.mark.parametrize("call,error,words", [
    (lambda p: p.set(poly_step=3), ValueError, "poly_step"),
    (lambda p: p.set(texture="Q"), ValueError, "texture"),
    (lambda p: p.set(no_such_setting=1), ValueError, "no_such_setting"),
    (lambda p: p.set(poly_step=[1]), TypeError, "poly_step"),
    (lambda p: p.river(300, 5), ValueError, "river"),
    (lambda p: p.mode("1000x700"), ValueError, "mode"),
    (lambda p: p.render(mode="12x12"), ValueError, "mode"),
    (lambda p: setattr(p, "camera", (1, 2)), TypeError, "camera"),
    (lambda p: setattr(p, "heights", np.zeros((256, 256))), ValueError, "(256, 256)"),
    (lambda p: setattr(p, "heights", np.full((SIDE, SIDE), np.nan)), ValueError, "NaN"),
    (lambda p: setattr(p, "heights", np.full((SIDE, SIDE), 40000)), ValueError, "40000"),
    (lambda p: setattr(p, "heights", np.full((SIDE, SIDE), "a")), TypeError, "heights"),
])
def test_bad_arguments_name_themselves(call, error, words):
    p = zeltamar.Project()
    before = p.heights
    with pytest.raises(error) as caught:
        call(p)
    assert words in str(caught.value)
    assert np.array_equal(p.heights, before)  # nothing ran


def test_settings_are_checked_before_any_runs():
    p = zeltamar.Project()
    with pytest.raises(ValueError):
        p.set(landscape_number=5, poly_step=3)
    q = zeltamar.Project()
    assert np.array_equal(p.heights, q.heights)


def session(number, settings, mode, camera=None):
    """What one project gives alone: heights and two pictures."""
    p = zeltamar.Project()
    return p, [lambda: p.generate(number), lambda: p.set(**settings),
               lambda: camera and setattr(p, "camera", camera), lambda: p.heights,
               lambda: p.render(mode=mode).indices, lambda: p.smooth(), lambda: p.render().indices]


def results_alone(cases):
    out = []
    for case in cases:
        _, steps = session(*case)
        out.append([step() for step in steps])
    return out


CASES = [(12345, {"poly_step": 2, "texture": "L"}, "640x480", (2000, 3000, 1500)),
         (99, {"poly_step": 4, "lens": "zoom"}, "320x200", None)]


def same(a, b):
    return all(np.array_equal(x, y) if x is not None else y is None for x, y in zip(a, b))


def test_projects_in_turn_and_in_threads_give_what_each_gives_alone():
    alone = results_alone(CASES)
    # in turn, step by step
    sessions = [session(*case)[1] for case in CASES]
    in_turn = [[], []]
    for k in range(len(sessions[0])):
        for i, steps in enumerate(sessions):
            in_turn[i].append(steps[k]())
    assert all(same(a, b) for a, b in zip(alone, in_turn))
    # from two threads, several times over
    got = {}

    def run(i, rounds):
        got[i] = [[step() for step in session(*CASES[i % 2])[1]] for _ in range(rounds)]

    threads = [threading.Thread(target=run, args=(i, 3)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(2):
        assert all(same(alone[i % 2], r) for r in got[i])


def test_ctrl_c_stops_a_render_and_the_project_renders_after():
    p = zeltamar.Project()
    p.generate(12345)
    p.set(poly_step=1, texture="H", draw_trees=True, tree_density=200, tree_size=200)
    p.mode("1024x768")
    whole = p.render()
    started = time.monotonic()
    p.render()
    full = time.monotonic() - started
    sent = []

    def interrupt():
        time.sleep(full / 4)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    t = threading.Thread(target=interrupt)
    t.start()
    with pytest.raises(KeyboardInterrupt):
        p.render()
        time.sleep(1)  # a render that ended before the signal: the interrupt still comes
    caught = time.monotonic()
    t.join()
    assert caught - sent[0] < 0.2
    assert np.array_equal(p.render().indices, whole.indices)


def test_ctrl_c_stops_a_script(tmp_path):
    frames = "".join(f"{1000 + 40 * k:5d},  2000,  1200,    0,   {k % 90:2d},  -10,\n" for k in range(60))
    (tmp_path / "FLY.SCR").write_text("Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n" + frames)
    p = zeltamar.Project()
    p.generate(12345)
    p.set(poly_step=1, texture="H")
    p.mode("1024x768")
    threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        p.run_script(tmp_path / "FLY.SCR", tmp_path / "F")
    assert time.monotonic() - started < 0.5
    assert len(os.listdir(tmp_path)) < 30
    p.render()


def test_fatal_path_raises_and_ends_only_that_project():
    p, q = zeltamar.Project(), zeltamar.Project()
    q.generate(4)
    for name in os.listdir(p.temp_dir):
        os.remove(os.path.join(p.temp_dir, name))
    with pytest.raises(zeltamar.Error, match="temp file"):
        p.smooth()
        p.render()
    with pytest.raises(zeltamar.Error, match="This project has ended"):
        p.generate(1)
    q.render()


def test_temporary_files_go_with_the_project():
    p = zeltamar.Project()
    p.generate(1)
    p.render()
    where = p.temp_dir
    assert os.path.isdir(where) and os.listdir(where)
    del p
    gc.collect()
    assert not os.path.exists(where)


def test_the_module_reads_as_a_manual():
    assert "Project" in zeltamar.__doc__ and "zeltamar.Error" in zeltamar.__doc__
    for name in ["Project", "Picture", "Error"]:
        assert getattr(zeltamar, name).__doc__
    for name, member in vars(zeltamar.Project).items():
        if not name.startswith("_"):
            assert member.__doc__, name
    assert "poly_step" in zeltamar.settings_help()


def test_dask_sweep_gives_the_serial_files(tmp_path):
    import pathlib
    import subprocess
    import sys

    script = pathlib.Path(__file__).resolve().parents[2] / "examples" / "dask_sweep.py"
    common = [sys.executable, str(script), "--numbers", "0-31", "--settings", "plain"]
    for how, out in [(["--workers", "2"], "cluster"), (["--serial"], "serial")]:
        done = subprocess.run(common + how + ["--out", str(tmp_path / out)], capture_output=True, text=True,
                              timeout=240)
        assert done.returncode == 0, done.stderr
    names = sorted(os.listdir(tmp_path / "serial"))
    assert len(names) == 32 and names == sorted(os.listdir(tmp_path / "cluster"))
    for name in names:
        assert (tmp_path / "cluster" / name).read_bytes() == (tmp_path / "serial" / name).read_bytes(), name
