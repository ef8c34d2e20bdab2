#!/usr/bin/env python3
"""The benchmark report: runs the Google Benchmark programs, the program object against an
in-process parloo-sim (bench_program), and the real programs against parloo-sim (parloo-cli
headless, the GUI under Xvfb signed in through its own window), then prints one table and writes
bench/results.json: one entry per figure with its value, unit, goal and whether it is met.

    run_bench.py BUILD_DIR [--out bench/results.json]

Timings depend on the machine and its load; the ratios measured in one run are the robust
figures."""
import atexit
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib
import http.client
import ctypes
import ctypes.util
import select
import statistics

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BURST = 1000
# The burst comes at 2,000 messages/s. The channel keeps its last 100 events, so a client that
# pauses 50 ms in it loses messages. Throughput is measured apart, in lots of 100 that the
# channel keeps whole (see drain_rate).
BURST_RATE = 2000
LOT = 100
LOTS = 10
SPLASH_HOLD = 1.0  # the splash's timer, started when the update check has answered


def log(*args):
    print(*args, file=sys.stderr, flush=True)


class Figures:
    def __init__(self):
        self.rows = []

    def add(self, name, value, unit, goal, met, note=""):
        self.rows.append({"figure": name, "value": value, "unit": unit, "goal": goal,
                          "met": met, "note": note})


def run_gbench(path, extra=()):
    if not os.path.exists(path):
        return []
    with tempfile.NamedTemporaryFile(suffix=".json") as tmp:
        out = subprocess.run([path, "--benchmark_out=" + tmp.name,
                              "--benchmark_out_format=json", *extra], capture_output=True,
                             text=True, timeout=1800, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        try:
            with open(tmp.name) as fh:
                return json.load(fh)["benchmarks"]
        except (ValueError, KeyError):
            log(out.stderr[-2000:])
            return []


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Sim:
    """parloo-sim (by default with 5,000 friends) on a port of its own; control through
    /_sim/."""

    def __init__(self, binary, workdir, args=("--world", "large:5000", "--hold", "25")):
        self.endpoints = os.path.join(workdir, "endpoints.ini")
        self.proc = subprocess.Popen(
            [binary, *args, "--endpoints-out", self.endpoints],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.port = None
        for line in self.proc.stdout:
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
            if m:
                self.port = int(m.group(1))
            if line.startswith("control:"):
                break
        threading.Thread(target=lambda: [None for _ in self.proc.stdout], daemon=True).start()
        # endpoints.ini is written after the control line is printed.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not self._endpoints_written():
            time.sleep(0.02)
        self.host = "www.service.localhost:%d" % self.port
        self.conn = None
        self.get("/_sim/update?version=1.42&required=0&announce=0")

    def _endpoints_written(self):
        try:
            with open(self.endpoints) as fh:
                text = fh.read()  # its last line names the second address service
            return "\nsecond=" in text and text.endswith("\n")
        except OSError:
            return False

    def get(self, path):
        for _ in range(3):
            try:
                if self.conn is None:
                    self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
                self.conn.request("GET", path, headers={"Host": self.host})
                r = self.conn.getresponse()
                return r.read().decode("utf-8", "replace")
            except (OSError, http.client.HTTPException):
                self.conn = None
        return ""

    def requests(self):
        """Every request the simulator has answered, oldest first."""
        out = []
        for line in self.get("/_sim/requests").splitlines():
            try:
                out.append(json.loads(line))
            except ValueError:
                pass
        return out

    def message(self, frm, to, text):
        return self.get("/_sim/message?" + urllib.parse.urlencode(
            {"from": frm, "to": to, "text": text}))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


ME = "100000900000000"
EMAIL = "big@example.com"
PASSWORD = "secret"


def friend(i):
    return str(200000000000 + i)


def burst(sim, sender, count, tag, rate=BURST_RATE):
    """Injects `count` messages at `rate` a second (the simulator permitting); returns
    (start, end)."""
    start = time.monotonic()
    group = 10  # a few messages at a time, with a sleep between: a spinning wait takes a core
    for i in range(count):
        if i % group == 0:
            wait = start + i / rate - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        sim.message(sender, ME, "%s %d" % (tag, i))
    return start, time.monotonic()


def drain_rate(sim, sender, tag, taken):
    """Messages/s a client takes in when it has work waiting: LOTS lots of LOT messages, each
    injected as fast as the simulator takes them and all taken in before the next, so that the
    channel's window of 100 events loses none. `taken()` counts what has arrived so far.
    Returns (the median lot's messages/s, messages that never came): one lot slowed by another
    program on the machine does not decide the figure. A first message opens the conversation."""
    before = taken()
    sim.message(sender, ME, "%s first" % tag)
    deadline = time.monotonic() + 10
    while taken() <= before and time.monotonic() < deadline:
        time.sleep(0.01)
    rates, missing = [], 0
    for lot in range(LOTS):
        before = taken()
        start = time.monotonic()
        for i in range(LOT):
            sim.message(sender, ME, "%s %d %d" % (tag, lot, i))
        deadline = time.monotonic() + 10
        while taken() < before + LOT and time.monotonic() < deadline:
            time.sleep(0.0005)
        got = min(taken() - before, LOT)
        rates.append(got / max(time.monotonic() - start, 1e-6))
        missing += LOT - got
    rates.sort()
    return rates[len(rates) // 2], missing


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    """Voluntary context switches so far of each thread of the process, by thread name."""
    by_name = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            name = fields["Name"].strip()
            by_name[name] = by_name.get(name, 0) + int(fields["voluntary_ctxt_switches"])
        except (OSError, KeyError, ValueError):
            pass
    return by_name


def wakeup_note(before, after, seconds):
    """The threads that woke up over an interval, busiest first: "name 4.1/s, ..."."""
    rates = sorted(((after[n] - before.get(n, 0)) / seconds, n) for n in after)
    rates = [(r, n) for r, n in reversed(rates) if r >= 0.05]
    return "wake-ups: " + (", ".join("%s %.1f/s" % (n, r) for r, n in rates[:4]) or "none")


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def cli_run(build, sim, home):
    """parloo-cli: messages/s and messages lost in a burst."""
    config = os.path.join(home, "cli-config")
    os.makedirs(config, exist_ok=True)
    shutil.copy(sim.endpoints, os.path.join(config, "endpoints.ini"))
    env = dict(os.environ, PARLOO_PASSWORD=PASSWORD, HOME=home)
    proc = subprocess.Popen(
        [os.path.join(build, "bin", "parloo-cli"), "--config-dir", config, "--data-dir",
         os.path.join(home, "cli-data"), "--json", "--email", EMAIL],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
        env=env)
    arrivals, lots = [], []
    ready = threading.Event()

    def reader():
        for line in proc.stdout:
            try:
                ev = json.loads(line)
            except ValueError:
                continue
            if ev.get("event") == "BuddyListReady":
                ready.set()
            if ev.get("event") == "MessageArrived":
                text = str(ev.get("text", ""))
                if text.startswith("cli "):
                    arrivals.append(time.monotonic())
                elif text.startswith("cli-lot "):
                    lots.append(text)

    threading.Thread(target=reader, daemon=True).start()
    if not ready.wait(120):
        proc.kill()
        return None
    time.sleep(2)  # the channel's first poll is held
    burst(sim, friend(1), BURST, "cli")
    deadline = time.monotonic() + 30
    while len(arrivals) < BURST and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(1)
    got = len(arrivals)
    rate, _ = drain_rate(sim, friend(2), "cli-lot", lambda: len(lots))
    try:
        proc.stdin.write("/quit\n")
        proc.stdin.flush()
        proc.wait(20)
    except (OSError, subprocess.TimeoutExpired):
        proc.kill()
    return {"rate": rate, "lost": BURST - got}


LOG_LINE_END = b"\r\x00\n\x00"  # the chat log is UTF-16


class LogLineCounter:
    """Counts a growing chat log's lines by reading only what was added since the last call:
    polled every half millisecond, reading the whole file each time took the Python process a
    good part of a core, which the GUI being measured then lacked."""

    def __init__(self, path):
        self.path, self.offset, self.lines, self.tail = path, 0, 0, b""

    def __call__(self):
        try:
            with open(self.path, "rb") as f:
                if os.fstat(f.fileno()).st_size < self.offset:  # written anew: count again
                    self.offset, self.lines, self.tail = 0, 0, b""
                f.seek(self.offset)
                added = f.read()
        except OSError:
            return self.lines
        self.offset += len(added)
        # A line end cut in two by the last read is whole in the kept tail plus what follows.
        text = self.tail + added
        self.lines += text.count(LOG_LINE_END)
        self.tail = text[-(len(LOG_LINE_END) - 1):]
        return self.lines


def session_bus(env):
    """A session bus of its own (dbus-daemon), its address put into `env`; None without
    dbus-daemon. The caller ends it."""
    if not shutil.which("dbus-daemon"):
        return None
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if address:
        env["DBUS_SESSION_BUS_ADDRESS"] = address
    return bus


def xlib():
    """The X client library through ctypes, with the calls used here declared."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def takes_clients(display):
    """Whether the X server of `display` accepts a connection."""
    x = xlib()
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        return False
    x.XCloseDisplay(dpy)
    return True


class Screen:
    """Xvfb on a display of its own (no window manager): windows found with xdotool, pictures
    of them read with xwd, pointer and keys sent through the XTEST extension. A window gets the
    keyboard focus when it is clicked, so every field is clicked before it is typed into."""

    def __init__(self):
        # A server that names its display but takes no client (one of the same number was
        # ending on the machine as it started) is replaced by another.
        for _ in range(3):
            read, write = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
                 "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as fh:
                number = fh.readline().strip()
            self.display = ":" + number if number else None
            if self.display and takes_clients(self.display):
                return
            self.stop()
        self.display = None

    def env(self):
        return dict(os.environ, DISPLAY=self.display or "")

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                              env=self.env()).stdout

    def windows(self, name):
        """(id, width, height) of each visible window whose title contains `name`."""
        found = []
        for wid in self.xdo("search", "--onlyvisible", "--name", name).split():
            m = re.search(r"Geometry: (\d+)x(\d+)", self.xdo("getwindowgeometry", wid))
            if m:
                found.append((wid, int(m.group(1)), int(m.group(2))))
        return found

    def picture(self, wid):
        """The window's pixels: (width, height, pixel(x, y) -> (r, g, b)), or None."""
        raw = subprocess.run(["xwd", "-silent", "-id", wid], capture_output=True,
                             env=self.env()).stdout
        if len(raw) < 100:
            return None
        h = struct.unpack(">25I", raw[:100])
        size, width, height, order, bpl = h[0], h[4], h[5], h[7], h[12]
        masks, ncolours = h[14:17], h[19]
        step = bpl // width if width else 0  # true colour, 3 or 4 bytes a pixel
        if step not in (3, 4):
            return None
        pixels = raw[size + 12 * ncolours:]
        endian = "little" if order == 0 else "big"

        def channel(value, mask):
            shift = (mask & -mask).bit_length() - 1
            return (value & mask) >> shift

        def pixel(x, y):
            o = y * bpl + step * x
            v = int.from_bytes(pixels[o:o + step], endian)
            return tuple(channel(v, m) for m in masks)

        return width, height, pixel

    def save_png(self, wid, path):
        """A picture of the window as PNG, for looking at what the run saw."""
        pic = self.picture(wid)
        if not pic:
            return
        width, height, pixel = pic
        rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y))
                        for y in range(height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(b"\x89PNG\r\n\x1a\n" +
                     chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

    def click(self, wid, x, y):
        self.xdo("mousemove", "--window", wid, str(x), str(y), "click", "1")

    def stop(self):
        self.xvfb.terminate()
        self.xvfb.wait(10)


class MapWatcher:
    """When each top-level window is mapped on an X server without a window manager: the root
    window's MapNotify events, read through Xlib on a thread of its own. `maps` holds
    (time.monotonic(), width, height) per window, in order."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display):
        self.maps = []
        self._stop = False
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(display,), daemon=True)
        self._thread.start()
        self._ready.wait(5)

    def _run(self, display):
        x = xlib()
        dpy = x.XOpenDisplay(display.encode())
        if not dpy:
            self._ready.set()
            return
        x.XSelectInput(dpy, x.XDefaultRootWindow(dpy), self.SUBSTRUCTURE_NOTIFY_MASK)
        x.XFlush(dpy)
        self._ready.set()
        fd = x.XConnectionNumber(dpy)
        event = (ctypes.c_long * 24)()
        while not self._stop:
            if not x.XPending(dpy):
                select.select([fd], [], [], 0.05)
                continue
            x.XNextEvent(dpy, event)
            when = time.monotonic()
            if ctypes.c_int.from_buffer(event).value != self.MAP_NOTIFY:
                continue
            window = ctypes.c_ulong.from_buffer(event, 40).value  # XMapEvent.window
            root, pos_x, pos_y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
            width, height = ctypes.c_uint(), ctypes.c_uint()
            border, depth = ctypes.c_uint(), ctypes.c_uint()
            x.XGetGeometry(dpy, window, ctypes.byref(root), ctypes.byref(pos_x),
                           ctypes.byref(pos_y), ctypes.byref(width), ctypes.byref(height),
                           ctypes.byref(border), ctypes.byref(depth))
            self.maps.append((when, width.value, height.value))
        x.XCloseDisplay(dpy)

    def first(self, since, tall=0, seconds=20):
        """Seconds from `since` to the first map of a window at least `tall` high, or None."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for when, _, height in list(self.maps):
                if height >= tall:
                    return when - since
            time.sleep(0.005)
        return None

    def stop(self):
        self._stop = True
        self._thread.join(5)


def timed_start(screen, argv, env, tall):
    """Starts `argv` on `screen`; (seconds to its first window, seconds to its first window at
    least `tall` high, RSS in MB a second after that) or None when it did not show."""
    watcher = MapWatcher(screen.display)
    try:
        t0 = time.monotonic()
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            first = watcher.first(t0)
            page = watcher.first(t0, tall) if first is not None else None
            if page is None:
                return None
            time.sleep(1.0)  # settled: laid out, painted, the start-up work done
            return first, page, rss_mb(proc.pid)
        finally:
            proc.kill()
            proc.wait()
    finally:
        watcher.stop()


def start_figures(build, sim, home, runs=7):
    """parloo's start beside a bare Qt window's, interleaved on X servers of their own, each
    with a session bus of its own: medians of the time to the first window (the splash), to the
    sign-in page, and of RSS once shown."""
    bare, splash, page, page_rss, bare_rss = [], [], [], [], []
    for n in range(runs):
        screen = Screen()
        if not screen.display:
            continue
        env = gui_environment(screen, sim, os.path.join(home, "start-%d" % n))
        bus = session_bus(env)
        try:
            b = timed_start(screen, [os.path.join(build, "bin", "bench_bare_window")], env, 0)
            p = timed_start(screen, [os.path.join(build, "bin", "parloo")], env, 400)
        finally:
            if bus:
                bus.terminate()
                bus.wait(10)
            screen.stop()
        if b and p:
            bare.append(b[0])
            bare_rss.append(b[2])
            splash.append(p[0])
            page.append(p[1] - SPLASH_HOLD)
            page_rss.append(p[2])
    if not bare:
        return {}
    med = statistics.median
    return {"bare": med(bare), "bare_rss": med(bare_rss), "splash": med(splash),
            "page": med(page), "rss": med(page_rss), "runs": len(bare)}


def wide_controls(width, height, pixel):
    """The vertical centres of the wide controls down the middle of a window, top to bottom:
    runs of at least 12 rows where the middle and 40 pixels either side of it all differ from
    the background at the row's left edge (text fields, buttons; not text, not the logo)."""
    def differs(a, b):
        return sum(abs(p - q) for p, q in zip(a, b)) > 60

    cx = width // 2
    centres, run = [], 0
    for y in range(height + 1):
        hit = False
        if y < height:
            bg = pixel(4, y)
            hit = all(differs(pixel(x, y), bg) for x in (cx - 40, cx, cx + 40))
        if hit:
            run += 1
            continue
        if run >= 12:
            centres.append(y - run // 2 - 1)
        run = 0
    return centres


def typed_text_shows(pic, y):
    """Whether the text field across row y shows typed text (dark glyphs or password dots,
    more than a blinking caret)."""
    width, height, pixel = pic
    dark = sum(1 for yy in range(max(0, y - 2), min(height, y + 3))
               for x in range(4, width - 4) if sum(pixel(x, yy)) < 240)
    return dark > 20


def sign_in_through_window(screen, main, width, sim, seen):
    """Clicks the e-mail field, types the address, clicks the password field, types the
    password and clicks "Sign in", as a person does; each field is typed into again until its
    text shows. True once the login form was posted (requests after the first `seen`)."""
    pic = screen.picture(main)
    if not pic:
        return False
    controls = wide_controls(*pic)
    if len(controls) < 3:
        log("the sign-in form's fields were not found: controls at", controls)
        return False
    email_y, password_y, button_y = controls[:3]
    cx = width // 2
    # The first click makes the window the X input focus; keys go where the focus is.
    screen.click(main, cx, email_y)
    deadline = time.monotonic() + 5
    while screen.xdo("getwindowfocus").strip() != str(int(main, 0)) and time.monotonic() < deadline:
        time.sleep(0.05)
    for y, text in ((email_y, EMAIL), (password_y, PASSWORD)):
        for _ in range(3):
            screen.click(main, cx, y)
            time.sleep(0.2)
            # End, then Shift+Home selects the field's text (Ctrl+A is the About hotkey)
            screen.xdo("key", "--clearmodifiers", "End", "shift+Home", "BackSpace")
            screen.xdo("type", "--delay", "5", text)
            time.sleep(0.3)
            pic = screen.picture(main)
            if pic and typed_text_shows(pic, y):
                break
    screen.click(main, cx, button_y)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if any(r.get("method") == "POST" and r.get("path") == "/login.php"
               for r in sim.requests()[seen:]):
            return True
        time.sleep(0.2)
    return False


_runtime_folders = []


def runtime_folder(home):
    """The session's runtime folder (single-instance lock and socket): on a RAM file system, as
    logind makes /run/user/UID on a desktop, when /dev/shm is there; removed at exit."""
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        folder = tempfile.mkdtemp(prefix="parloo-bench-run-", dir="/dev/shm")
        if not _runtime_folders:
            atexit.register(lambda: [shutil.rmtree(f, ignore_errors=True) for f in _runtime_folders])
        _runtime_folders.append(folder)
    else:
        folder = os.path.join(home, "run")
        os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o700)
    return folder


def gui_environment(screen, sim, home):
    """A home of the GUI's own under `home`, set up for the simulator, and the environment that
    points the GUI at it and at `screen`; no session bus."""
    config = os.path.join(home, "config", "Parloo for Facebook")
    data = os.path.join(home, "data")
    for d in (config, data):
        os.makedirs(d, exist_ok=True)
    runtime = runtime_folder(home)
    shutil.copy(sim.endpoints, os.path.join(config, "endpoints.ini"))
    # The installed version is the one offered (no update prompt); the account has answered
    # the question about telling friends (no question at sign-in).
    with open(os.path.join(config, "registry.reg"), "w") as f:
        f.write('Windows Registry Editor Version 5.00\n\n'
                '[HKEY_CURRENT_USER\\Software\\Facebook Chat Client]\n'
                '"Version"="1.42"\n"ShowLastMsg"=dword:00000000\n"ShowGroup"=dword:00000000\n'
                '"isSoundMessage"=dword:00000000\n"%s"=dword:00000000\n' % EMAIL)
    env = dict(screen.env(), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, HOME=home, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


def main_window(screen, proc, seconds):
    """(window id, width) of the GUI's main window once it shows, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and proc.poll() is None:
        for wid, width, height in screen.windows("Parloo"):
            if height >= 400:  # the main window, not the splash
                return wid, width
        time.sleep(0.005)
    return None


def starts_without_bus(build, sim, home, count=5):
    """Seconds from process start to the sign-in page, `count` starts, each on an X server of
    its own with no session bus: the keyring and the accessibility bridge then start one on
    demand, as on a desktop session without D-Bus."""
    times = []
    for n in range(count):
        screen = Screen()
        if not screen.display:
            continue
        env = gui_environment(screen, sim, os.path.join(home, "no-bus-%d" % n))
        t0 = time.monotonic()
        proc = subprocess.Popen([os.path.join(build, "bin", "parloo")], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if main_window(screen, proc, 20):
            times.append(time.monotonic() - t0)
        proc.kill()
        proc.wait()
        screen.stop()  # the bus started on demand ends with its X server
    return times


def gui_run(build, sim, home):
    """The GUI under Xvfb, signed in through its own window: start-up, messages/s and losses
    in a burst, idle CPU, memory with 20 pages of 1,000 messages."""
    if not all(shutil.which(p) for p in ("Xvfb", "xdotool", "xwd")):
        log("Xvfb, xdotool and xwd are needed for the GUI figures (./dev setup installs them)")
        return {"why": "Xvfb, xdotool or xwd missing"}
    screen = Screen()
    if not screen.display:
        log("Xvfb did not start")
        return {"why": "Xvfb did not start"}
    env = gui_environment(screen, sim, home)
    data = env["XDG_DATA_HOME"]
    # A session bus of its own, as on a desktop; starts without one are measured apart.
    bus = session_bus(env)
    artefacts = os.path.join(build, "bench-artefacts")
    seen = len(sim.requests())  # parloo-cli's requests came before
    t0 = time.monotonic()
    os.makedirs(artefacts, exist_ok=True)
    errors = os.path.join(artefacts, "gui-stderr.txt")
    with open(errors, "w") as err:
        proc = subprocess.Popen([os.path.join(build, "bin", "parloo")], env=env,
                                stdout=subprocess.DEVNULL, stderr=err)
    result = {}
    try:
        main = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and main is None and proc.poll() is None:
            for wid, width, height in screen.windows("Parloo"):
                if height >= 400:  # the main window, not the splash
                    main, main_w = wid, width
                elif "splash" not in result:
                    result["splash"] = time.monotonic() - t0
            if main is None:
                time.sleep(0.005)
        if main is None and proc.poll() is not None:
            # Most often the X server went away under it (another one ending on the machine).
            with open(errors, errors="replace") as fh:
                last = (fh.read().strip().splitlines() or ["no message"])[0]
            log("the GUI ended at start (code %s): %s" % (proc.returncode, last))
            result["why"] = "the GUI ended at start: " + last
            result["retry"] = True
            return result
        if main is None:
            log("the GUI's main window did not appear")
            result["why"] = "the GUI's main window did not appear"
            return result
        result["start"] = time.monotonic() - t0
        time.sleep(1.0)  # the form is laid out and drawn
        if not sign_in_through_window(screen, main, main_w, sim, seen):
            screen.save_png(main, os.path.join(artefacts, "gui-sign-in.png"))
            log("the GUI's login form was not posted; its window: %s/gui-sign-in.png" % artefacts)
            result["why"] = "the GUI's login form was not posted"
            return result
        # Signed in once the channel's poll is held (the buddy list is shown before it starts).
        deadline = time.monotonic() + 120
        signed_in = False
        while time.monotonic() < deadline and not signed_in:
            signed_in = any(r.get("role") == "channel" and ME in r.get("path", "")
                            for r in sim.requests()[seen:])
            time.sleep(0.5)
        if not signed_in:
            screen.save_png(main, os.path.join(artefacts, "gui-sign-in.png"))
            log("the GUI did not sign in; its window: %s/gui-sign-in.png" % artefacts)
            result["why"] = "the GUI did not sign in"
            return result
        time.sleep(2)
        logs = os.path.join(data, "Parloo For FaceBook")

        counters = {}

        def logged(i):
            """Lines in the chat log of friend i so far."""
            if i not in counters:
                counters[i] = LogLineCounter(os.path.join(logs, ME + friend(i) + ".htm"))
            return counters[i]()

        # Senders of their own: parloo-cli, signed in to the same account minutes before, had
        # friends 1 and 2, and what the GUI reads back from a conversation's history after the
        # channel skipped events can hold their messages too.
        burst(sim, friend(3), BURST, "gui")
        last = None
        deadline = time.monotonic() + 60
        seen = 0
        while time.monotonic() < deadline:
            n = logged(3)
            if n != seen:
                seen, last = n, time.monotonic()
            if n >= BURST or (last and time.monotonic() - last > 5):
                break
            time.sleep(0.02)
        result["lost"] = BURST - seen
        time.sleep(1)
        result["rate"], _ = drain_rate(sim, friend(4), "gui-lot", lambda: logged(4))

        # Idle while the channel request is held.
        time.sleep(3)
        c0, s0, w0 = cpu_seconds(proc.pid), wakeups(proc.pid), time.monotonic()
        time.sleep(20)
        elapsed = time.monotonic() - w0
        result["idle"] = 100.0 * (cpu_seconds(proc.pid) - c0) / elapsed
        result["wakeups"] = wakeup_note(s0, wakeups(proc.pid), elapsed)

        # 20 pages of 1,000 messages each. The channel keeps the last 100 events only, so the
        # pages are filled 50 messages at a time, each lot taken in before the next: memory is
        # measured with every message on its page, whatever the GUI's speed. The burst's page
        # is topped up after it.
        for i in range(1, 21):
            n = logged(i)
            while n < 1000:
                lot = min(50, 1000 - n)
                for k in range(lot):
                    sim.message(friend(i), ME, "page %d" % (n + k))
                deadline = time.monotonic() + 10
                while logged(i) < n + lot and time.monotonic() < deadline:
                    time.sleep(0.02)
                if logged(i) <= n:
                    break  # nothing taken in: the page is left as it is
                n = logged(i)
        time.sleep(2)
        result["rss"] = rss_mb(proc.pid)
        result["pages"] = sum(1 for i in range(1, 21) if logged(i) >= 1000)
        # Pictures of the windows as they are now, to look at after the run.
        for n, (wid, _, _) in enumerate(screen.windows("")):
            screen.save_png(wid, os.path.join(artefacts, "gui-window-%d.png" % n))
        return result
    finally:
        proc.terminate()
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
        if bus:
            bus.terminate()
            bus.wait(10)
        screen.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    out = os.path.join(ROOT, "bench", "results.json")
    if "--out" in sys.argv:
        out = sys.argv[sys.argv.index("--out") + 1]
    bin_ = os.path.join(build, "bin")
    f = Figures()

    # The tree at 5,000 friends (without friend lists; with them in the note).
    # Each tree benchmark runs five times: the median of the runs (one run slowed by another
    # program on the machine does not decide the figure).
    tree = {b["run_name"].split("/repeats:")[0]: b
            for b in run_gbench(os.path.join(bin_, "bench_buddytree"))
            if b.get("aggregate_name") == "median"}
    for name, key, goal in (("BuildBuddyTree, 5,000 friends", "BM_BuildBuddyTree", 5.0),
                            ("UpdateBuddyTree, 5,000 friends, 10 % churn", "BM_UpdateBuddyTree",
                             1.0)):
        plain, groups = tree.get(key + "/0"), tree.get(key + "/1")
        if plain:
            v = plain["ui_cpu_ms"]
            note = "with friend lists: %.2f ms" % groups["ui_cpu_ms"] if groups else ""
            f.add(name, round(v, 3), "ms", "<= %g ms" % goal, v <= goal, note)

    # The conversation append ratio.
    conv = {b["name"].split("/iterations")[0]: b
            for b in run_gbench(os.path.join(bin_, "bench_conversation"))}
    first, last = conv.get("BM_AppendMessage/10"), conv.get("BM_AppendMessage/10000")
    if first and last:
        v = last["cpu_time"] / first["cpu_time"]
        f.add("conversation: cost of message 10,000 / message 10", round(v, 3), "x", "< 2",
              v < 2)

    # The conversation display widget: showing a message in a long conversation.
    disp = {b["name"].split("/iterations")[0]: b
            for b in run_gbench(os.path.join(bin_, "bench_display"))}
    first, last = disp.get("BM_ShowMessage/10"), disp.get("BM_ShowMessage/10000")
    if first and last:
        v = last["real_time"] / first["real_time"]  # manual time: the thread's CPU time
        f.add("conversation display: cost of message 10,000 / message 10", round(v, 3), "x",
              "< 2", v < 2, "message 10,000: %.0f us" % last["real_time"])

    # The log viewer opening a chat log of 100 MB (it reads the last page only).
    opened = disp.get("BM_OpenChatLog/100")
    if opened:
        v = opened["real_time"]  # manual time: wall time, in ms
        f.add("chat log viewer: open a log of 100 MB", round(v, 1), "ms", "< 1000", v < 1000,
              "log of %.0f MB" % opened.get("log_MB", 0))

    # The search across the chat logs: 200 MB of generated logs.
    search = {b["name"].split("/iterations")[0]: b
              for b in run_gbench(os.path.join(bin_, "bench_logsearch"))}
    whole, stall = search.get("BM_SearchLogs"), search.get("BM_InterfaceStallDuringSearch")
    if whole:
        v = whole["real_time"]
        f.add("chat log search, %.0f MB of logs" % whole.get("MB", 0), round(v, 1), "ms",
              "< 1000 ms", v < 1000, "%d files" % whole.get("files", 0))
    if stall:
        v = stall["worst_turn_ms"]
        f.add("chat log search: longest interface-thread turn", round(v, 1), "ms", "<= 50 ms",
              v <= 50, "%d hits handed over" % stall.get("hits", 0))

    # The program object in-process: login post to buddies on screen, interface-thread cost.
    prog = os.path.join(bin_, "bench_program")
    inproc = {}
    if os.path.exists(prog):
        r = subprocess.run([prog], capture_output=True, text=True, timeout=900,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        for line in r.stdout.splitlines():
            try:
                d = json.loads(line)
                inproc[d["name"]] = d["value"]
            except ValueError:
                pass
    if "login_to_buddy_list" in inproc:
        v = inproc["login_to_buddy_list"]
        f.add("login post to online buddies shown, 5,000 friends", round(v, 3), "s", "<= 1 s",
              v <= 1.0)
    if "ui_ms_per_message" in inproc:
        v = inproc["ui_ms_per_message"]
        f.add("interface-thread time per incoming message", round(v, 4), "ms", "<= 0.25 ms",
              v <= 0.25)

    # The real programs against parloo-sim.
    home = tempfile.mkdtemp(prefix="parloo-bench-")
    sim = Sim(os.path.join(bin_, "parloo-sim"), home)
    start = {}
    try:
        cli = cli_run(build, sim, home)
        gui = gui_run(build, sim, home)
        if gui.get("retry"):
            gui = gui_run(build, sim, home)  # once more, on an X server of its own again
        no_bus = starts_without_bus(build, sim, home) if "start" in gui else []
        start = start_figures(build, sim, home)
    finally:
        sim.stop()
        shutil.rmtree(home, ignore_errors=True)
    if cli:
        f.add("parloo-cli messages/s, lots of 100", round(cli["rate"], 1), "messages/s", "", None)
        f.add("parloo-cli messages lost in a burst of 1,000 at 2,000/s", cli["lost"],
              "messages", "0", cli["lost"] == 0)
    if start:
        # Beside a bare Qt window (a QApplication and a label), started in turn on X servers of
        # their own: medians of the time from the process start to the window's map, and of the
        # memory held a second after.
        notes = "median of %d interleaved starts" % start["runs"]
        f.add("bare Qt window: process start to its window", round(start["bare"], 3), "s", "",
              None, notes)
        ratio = start["splash"] / start["bare"]
        f.add("process start to the splash / bare Qt window", round(ratio, 2), "x", "<= 1.5",
              ratio <= 1.5, "splash at %.3f s" % start["splash"])
        ratio = start["page"] / start["bare"]
        f.add("process start to the sign-in page, less the splash's 1 s hold / bare Qt window",
              round(ratio, 2), "x", "<= 1.5", ratio <= 1.5, "sign-in page at %.3f s + 1 s"
              % start["page"])
        ratio = start["rss"] / start["bare_rss"]
        f.add("RSS once the sign-in page shows / bare Qt window", round(ratio, 2), "x", "<= 1.6",
              ratio <= 1.6, "%.1f MB / %.1f MB" % (start["rss"], start["bare_rss"]))
    if no_bus:
        f.add("process start to the sign-in page without a session bus, slowest of %d"
              % len(no_bus), round(max(no_bus), 3), "s", "", None,
              "fastest %.3f s; includes the splash's 1 s hold" % min(no_bus))
    if "rate" not in gui:
        for name, unit, goal in (("GUI messages/s, lots of 100", "messages/s", ""),
                                 ("GUI messages/s / parloo-cli messages/s, same run", "x", ">= 0.8"),
                                 ("GUI messages lost in a burst of 1,000 at 2,000/s", "messages", "0"),
                                 ("idle CPU while long-polling (20 s)", "%", "<= 0.1 %"),
                                 ("RSS, 5,000 friends + 20 pages x 1,000 messages", "MB",
                                  "<= 100 MB")):
            f.add(name, None, unit, goal, None, "not measured: " + gui.get("why", "?"))
    else:
        f.add("GUI messages/s, lots of 100", round(gui["rate"], 1), "messages/s", "", None)
        if cli and cli["rate"]:
            ratio = gui["rate"] / cli["rate"]
            f.add("GUI messages/s / parloo-cli messages/s, same run", round(ratio, 3), "x",
                  ">= 0.8", ratio >= 0.8)
        else:
            f.add("GUI messages/s / parloo-cli messages/s, same run", None, "x", ">= 0.8", None,
                  "not measured: parloo-cli did not sign in")
        f.add("GUI messages lost in a burst of 1,000 at 2,000/s", gui["lost"], "messages", "0",
              gui["lost"] == 0)
        f.add("idle CPU while long-polling (20 s)", round(gui["idle"], 3), "%", "<= 0.1 %",
              gui["idle"] <= 0.1, gui["wakeups"])
        f.add("RSS, 5,000 friends + 20 pages x 1,000 messages", round(gui["rss"], 1), "MB",
              "<= 100 MB", gui["rss"] <= 100,
              "" if gui["pages"] == 20 else "only %d pages reached 1,000 messages" % gui["pages"])

    # The chaos soak's last figures (./dev soak) stay, and show in the table.
    try:
        with open(out) as fh:
            f.rows += [r for r in json.load(fh) if r["figure"].startswith("soak: ")]
    except (OSError, ValueError, KeyError):
        pass
    with open(out, "w") as fh:
        json.dump(f.rows, fh, indent=2)
        fh.write("\n")
    w = max(len(r["figure"]) for r in f.rows) if f.rows else 10
    print()
    print("%-*s %14s  %-12s %s" % (w, "figure", "value", "goal", "met"))
    for r in f.rows:
        met = "" if r["met"] is None else ("yes" if r["met"] else "NO")
        print("%-*s %10s %-3s  %-12s %s  %s" % (w, r["figure"], r["value"], r["unit"][:3],
                                                r["goal"], met, r["note"]))
    print("\nwritten: %s" % out)


if __name__ == "__main__":
    main()
