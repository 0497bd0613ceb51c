#!/usr/bin/env python3
"""Whole-process measurements: reading a full drawing and taking a shot against hp2xx,
exporting full tables to PDF, EPS and SVG against hp2xx's EPS and to PNG against hp2xx's PNG,
start to first frame against a minimal SDL2 window, input to changed pixels in the window
against a bare Xlib window, idle CPU and peak memory; and for large files, a million records of
the program's own and a circuit board's plot of 800 000 segments read and shown against hp2xx,
a million segments saved, and exported to each format against hp2xx.

compare.py BUILD [TARGET...]: the targets are read, write, export, png, window and large (all of
them when none is named); BOARD_PLOT names the board_plot program when BUILD has none."""
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build-release"
ZERIK = os.path.abspath(os.path.join(BUILD, "zerik"))
MINIMAL = os.path.abspath(os.path.join(BUILD, "bench", "minimal_window"))
PROBE = os.path.abspath(os.path.join(BUILD, "bench", "input_to_pixels"))
ROUNDS = int(os.environ.get("ROUNDS", "10"))
LARGE_ROUNDS = int(os.environ.get("LARGE_ROUNDS", "3"))
BOARD_PLOT = os.environ.get("BOARD_PLOT", os.path.abspath(os.path.join(BUILD, "bench", "board_plot")))
TARGETS = sys.argv[2:] or ["read", "write", "export", "png", "window", "large"]
work = tempfile.mkdtemp(prefix="zerik-bench-")


def full_file(path, texts=False, pen=False):
    """8000 segments crossing the drawing area; with texts, 1000 Russian labels; with pen, the
    SP1; that hp2xx needs to draw anything."""
    with open(path, "wb") as f:
        f.write(b"IN;" + (b"SP1;" if pen else b"") + b"SC356,1987,50,1492;SR1.2,3.0;\r\n")
        for i in range(8000):
            y = 50 + (i * 7) % 1440
            f.write(b"LT;PU;PA%d,%d;PD;PA%d,%d;\r\n" % (356, y, 1987, 1492 - (y - 50)))
        for i in range(1000 if texts else 0):
            f.write(b"PU;PA%d,%d;LB\x92\xa5\xaa\xe1\xe2 %d\x03;\r\n" % (400 + i, 60 + i, i))


def run_timed(cmd, **kw):
    start = time.perf_counter()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return time.perf_counter() - start, p.returncode, after.ru_maxrss


def read_and_shot():
    plt = os.path.join(work, "full.plt")
    full_file(plt)
    sp = os.path.join(work, "full-sp.plt")
    full_file(sp, pen=True)
    script = os.path.join(work, "read.zs")
    # Read into the empty drawing (so nothing is modified), take a shot, leave.
    with open(script, "w") as f:
        f.write("key x\npixel 50 8\npress\nrelease\ntype full.plt\nkey Enter\nshot full.png\npixel 50 56\npress\nrelease\n")
    zerik, hp2xx = [], []
    peak = 0
    for _ in range(ROUNDS):
        t, rc, rss = run_timed([ZERIK, "--script", script], cwd=work)
        assert rc == 0, rc
        zerik.append(t)
        peak = max(peak, rss)
        t, rc, _ = run_timed(["hp2xx", "-q", "-m", "png", "-f", os.path.join(work, "out.png"), sp], cwd=work)
        assert rc == 0, rc
        hp2xx.append(t)
    z, h = statistics.median(zerik), statistics.median(hp2xx)
    # Each round runs both programs back to back, so the ratio of a round sees one load.
    paired = statistics.median(b / a for a, b in zip(zerik, hp2xx))
    print(f"read 8000 segments + shot: zerik {z*1000:.1f} ms, hp2xx -m png {h*1000:.1f} ms, "
          f"paired ratio {paired:.1f} (median of {ROUNDS} rounds)")
    print(f"peak resident memory of the full-table session: {peak} KiB")


def save_cost(folder, plt, rounds):
    """Sessions that read the drawing file, and that read it and save it again, in turn: the
    medians of both; the saved copy must be the file."""
    read = "key x\npixel 50 8\npress\nrelease\ntype %s\nkey Enter\n" % os.path.basename(plt)
    leave = "pixel 50 56\npress\nrelease\n"
    write = "pixel 50 24\npress\nrelease\ntype copy.plt\nkey Enter\n"
    for name, text in (("r.zs", read + leave), ("rw.zs", read + write + leave)):
        open(os.path.join(folder, name), "w").write(text)
    r, rw = [], []
    for _ in range(rounds):
        if os.path.exists(os.path.join(folder, "copy.plt")):
            os.remove(os.path.join(folder, "copy.plt"))
        for name, times in (("r.zs", r), ("rw.zs", rw)):
            t, rc, _ = run_timed([ZERIK, "--script", name], cwd=folder)
            assert rc == 0, rc
            times.append(t)
    assert open(os.path.join(folder, "copy.plt"), "rb").read() == open(plt, "rb").read()
    return statistics.median(r), statistics.median(rw)


def write_full_tables():
    plt = os.path.join(work, "tables.plt")
    full_file(plt, texts=True)
    base, both = save_cost(work, plt, ROUNDS)
    print(f"full tables (8000 segments, 1000 texts, {os.path.getsize(plt)} bytes): session that reads them "
          f"{base*1000:.1f} ms; writing them adds {(both-base)*1000:.1f} ms (median of {ROUNDS})")


def paired_rounds(ours, peer, cwd, rounds=None):
    """Both commands in turn, round after round: the medians and the median of the rounds' own
    ratios (peer / ours), so that each ratio sees one load."""
    zerik, other = [], []
    for _ in range(rounds or ROUNDS):
        for cmd, times in ((ours, zerik), (peer, other)):
            t, rc, _ = run_timed(cmd, cwd=cwd)
            assert rc == 0, (cmd, rc)
            times.append(t)
    paired = statistics.median(b / a for a, b in zip(zerik, other))
    return statistics.median(zerik), statistics.median(other), paired


def export_full_tables():
    plt = os.path.join(work, "export.plt")
    full_file(plt, texts=True, pen=True)
    eps = os.path.join(work, "hp2xx.eps")
    for fmt in ("pdf", "eps", "svg"):
        out = os.path.join(work, "export." + fmt)
        z, h, paired = paired_rounds([ZERIK, "--export", plt, out], ["hp2xx", "-q", "-m", "eps", "-f", eps, plt], work)
        print(f"export of full tables (8000 segments, 1000 texts): zerik --export to {fmt.upper()} {z*1000:.1f} ms "
              f"({os.path.getsize(out)} bytes), hp2xx -m eps {h*1000:.1f} ms ({os.path.getsize(eps)} bytes), "
              f"paired ratio {paired:.2f} (median of {ROUNDS})")


def export_png():
    """Full tables to PNG at 300 dpi: zerik --export against hp2xx -m png -d 300, in turn."""
    folder = os.path.join(work, "png")
    os.makedirs(folder, exist_ok=True)
    plt, png, out = (os.path.join(folder, name) for name in ("tables.plt", "tables.png", "out.png"))
    full_file(plt, texts=True, pen=True)
    z, h, paired = paired_rounds([ZERIK, "--export", plt, png],
                                 ["hp2xx", "-q", "-m", "png", "-d", "300", "-f", out, plt], folder)
    print(f"export of full tables to PNG at 300 dpi: zerik --export {z*1000:.1f} ms ({os.path.getsize(png)} bytes), "
          f"hp2xx -m png -d 300 {h*1000:.1f} ms ({os.path.getsize(out)} bytes), paired ratio {paired:.1f} "
          f"(median of {ROUNDS} rounds)")


def xvfb(size="1280x1024"):
    for n in range(70, 99):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            p = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", size + "x24", "-nolisten", "tcp"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(200):
                if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                    return p, f":{n}"
                time.sleep(0.01)
            p.kill()
    raise SystemExit("cannot start Xvfb")


def first_frame(cmd, title, env):
    start = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if r.stdout.strip():
            break
        if time.perf_counter() - start > 20:
            raise SystemExit(f"{title}: no window")
    elapsed = time.perf_counter() - start
    return elapsed, p


def pin(pid, cpu):
    """The process and each of its threads on one core, when a core is given."""
    if cpu is None:
        return
    for task in os.listdir(f"/proc/{pid}/task"):
        os.sched_setaffinity(int(task), {cpu})


def probe_windows(window, peer, env, cpu):
    """input_to_pixels against the window and its peer in turn, both patterns: its lines and the
    median of each pattern in each window."""
    cmd = [PROBE, f"{window},{peer}", "200"]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, text=True).stdout
    medians = {}
    for line in out.splitlines():
        m = re.match(r"(window|peer): (small moves|jumps across the drawing) .*median ([0-9.]+) ms", line)
        if m:
            medians[m.group(1), m.group(2)] = float(m.group(3))
    return out, medians


def window_figures(editor=ZERIK):
    # CPUS="a,b,c" pins Xvfb, the window's program and the probe to those cores.
    cpus = [int(c) for c in os.environ["CPUS"].split(",")] if os.environ.get("CPUS") else [None] * 3
    # Room for the editor's window at its opening size and the bare window beside it.
    server, display = xvfb("2560x1024")
    pin(server.pid, cpus[0])
    env = dict(os.environ, DISPLAY=display)
    try:
        zs, ms = [], []
        for _ in range(ROUNDS):
            t, p = first_frame([editor], "ZERIK", env)
            zs.append(t)
            p.kill(); p.wait()
            t, p = first_frame([MINIMAL], "minimal", env)
            ms.append(t)
            p.kill(); p.wait()
        z, m = statistics.median(zs), statistics.median(ms)
        print(f"start to first frame under Xvfb: zerik {z*1000:.1f} ms, minimal SDL2 window {m*1000:.1f} ms, "
              f"ratio {z/m:.2f} (median of {ROUNDS})")
        t, p = first_frame([editor], "ZERIK", env)
        subprocess.run(["xdotool", "search", "--name", "ZERIK", "windowfocus", "--sync", "key", "x"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

        def ticks():
            fields = open(f"/proc/{p.pid}/stat").read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        before = ticks()
        time.sleep(5)
        used = ticks() - before
        hz = os.sysconf("SC_CLK_TCK")
        print(f"idle CPU of the window over 5 s: {used} ticks of 1/{hz} s = {100.0*used/hz/5:.2f} %")
        # The pointer warped into the window by an X client, the marker's pixels polled; the bare
        # Xlib window of the same size beside it on the same server, probed in turn with it.
        r = subprocess.run(["xdotool", "search", "--name", "ZERIK"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
        window = r.stdout.split()[0]
        subprocess.run(["xdotool", "windowmove", "--sync", window, "0", "0"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
        size = dict(line.split("=", 1) for line in r.stdout.split())
        pin(p.pid, cpus[1])
        bare = subprocess.Popen([os.path.join(os.path.dirname(PROBE), "bare_window"), size["WIDTH"], size["HEIGHT"],
                                 size["WIDTH"], "0"], env=env, stdout=subprocess.PIPE, text=True)
        try:
            pin(bare.pid, cpus[1])
            out, medians = probe_windows(window, bare.stdout.readline().strip(), env, cpus[2])
        finally:
            bare.kill(); bare.wait()
        p.kill(); p.wait()
        for line in out.splitlines():
            print(line.replace("window: ", "zerik: ", 1).replace("peer: ", "bare Xlib window: ", 1))
        for pattern in ("small moves", "jumps across the drawing"):
            if ("window", pattern) in medians and ("peer", pattern) in medians:
                z, b = medians["window", pattern], medians["peer", pattern]
                print(f"input to changed pixels, {pattern}: zerik {z:.3f} ms, bare Xlib window {b:.3f} ms, "
                      f"ratio {z/b:.2f} (medians of 200 rounds each, ten at a time in turn)")
    finally:
        server.kill()

def million_file(path, strokes=False, pen=False):
    """A million segments as the program saves them: at random over the drawing area, or a
    board's tracks of six short strokes each; with pen, the SP1; that hp2xx needs to draw anything."""
    state = 7
    def below(n):
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (state >> 33) % n
    lines = [b"IN;" + (b"SP1;" if pen else b"") + b"SC356,1987,50,1492;SR1.2,3.0;\r\n"]
    x = y = 0
    while len(lines) <= 1000000:
        if strokes:
            if len(lines) % 6 == 1:
                x, y = 356 + below(1600), 50 + below(1400)
            nx, ny = x + below(9) - 4, y + below(9) - 4
            x1, y1, x2, y2, x, y = x, y, nx, ny, nx, ny
        else:
            x1, y1, x2, y2 = 356 + below(1600), 50 + below(1400), 356 + below(1600), 50 + below(1400)
        if (x1, y1) == (x2, y2):
            continue
        if (x1, y1) > (x2, y2):
            x1, y1, x2, y2 = x2, y2, x1, y1
        lines.append(b"LT;PU;PA%d,%d;PD;PA%d,%d;\r\n" % (x1, y1, x2, y2))
    with open(path, "wb") as f:
        f.write(b"".join(lines))


def large_files():
    """A million records of the program's own (at random, as strokes) and the board's plot of
    800 000 segments read and shown; a million segments saved; and exported to each format."""
    folder = os.path.join(work, "large")
    os.makedirs(folder, exist_ok=True)
    for shape in ("random", "strokes"):
        million_file(os.path.join(folder, shape + ".plt"), strokes=shape == "strokes")
        million_file(os.path.join(folder, shape + "-sp.plt"), strokes=shape == "strokes", pen=True)
    out = subprocess.run([BOARD_PLOT, "800000", os.path.join(folder, "board.plt")], stdout=subprocess.PIPE, text=True)
    assert out.returncode == 0, out.returncode
    board = int(out.stdout)
    menu = "key x\npixel 50 8\npress\nrelease\ntype %s\nkey Enter\nshot shown.png\n"
    leave = "pixel 50 56\npress\nrelease\n"
    reads = (("a million own records at random", "random.plt", "random-sp.plt", ""),
             ("a million own records as strokes", "strokes.plt", "strokes-sp.plt", ""),
             (f"the board's plot ({board} segments, {os.path.getsize(os.path.join(folder, 'board.plt'))} bytes)",
              "board.plt", "board.plt", "key n\n"))
    for what, plt, peer, answer in reads:
        script = os.path.join(folder, "read.zs")
        open(script, "w").write(menu % plt + leave + answer)
        z, h, paired = paired_rounds([ZERIK, "--script", script], ["hp2xx", "-q", "-m", "png", "-f", "out.png", peer],
                                     folder, LARGE_ROUNDS)
        print(f"read {what} + shot: zerik {z*1000:.1f} ms, hp2xx -m png {h*1000:.1f} ms, "
              f"paired ratio {paired:.1f} (median of {LARGE_ROUNDS} rounds)")
    for shape in ("random", "strokes"):
        base, both = save_cost(folder, os.path.join(folder, shape + ".plt"), LARGE_ROUNDS)
        print(f"a million segments ({shape}): the session that reads them {base*1000:.1f} ms; "
              f"saving them adds {(both-base)*1000:.1f} ms (median of {LARGE_ROUNDS})")
    for shape in ("random", "strokes"):
        plt = os.path.join(folder, shape + "-sp.plt")
        for fmt, peer in (("svg", "eps"), ("pdf", "eps"), ("eps", "eps"), ("png", "png")):
            target = os.path.join(folder, "export." + fmt)
            hp2xx = ["hp2xx", "-q", "-m", peer, "-f", os.path.join(folder, "hp2xx." + peer), plt]
            if peer == "png":
                hp2xx[4:4] = ["-d", "300"]
            z, h, paired = paired_rounds([ZERIK, "--export", plt, target], hp2xx, folder, LARGE_ROUNDS)
            print(f"export of a million segments ({shape}) to {fmt.upper()}: zerik {z*1000:.1f} ms "
                  f"({os.path.getsize(target)} bytes), hp2xx -m {peer}{' -d 300' if peer == 'png' else ''} "
                  f"{h*1000:.1f} ms, paired ratio {paired:.2f} (median of {LARGE_ROUNDS})")


for target, run in (("read", read_and_shot), ("write", write_full_tables), ("export", export_full_tables),
                    ("png", export_png), ("window", window_figures), ("large", large_files)):
    if target in TARGETS:
        run()
shutil.rmtree(work, ignore_errors=True)
