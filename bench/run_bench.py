#!/usr/bin/env python3
"""The benchmark report: runs the Google Benchmark programs, the program object against an
in-process parloo-sim (bench_program), and the real programs against parloo-sim (parloo-cli
headless, the GUI under Xvfb signed in through its own window), then prints one table and writes
bench/results.json: one entry per figure with its value, unit, goal and whether it is met.

    run_bench.py BUILD_DIR [--out bench/results.json]

Timings depend on the machine and its load; the ratios measured in one run are the robust
figures."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import http.client

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BURST = 1000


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
    """parloo-sim with 5,000 friends on a port of its own; control through /_sim/."""

    def __init__(self, binary, workdir):
        self.endpoints = os.path.join(workdir, "endpoints.ini")
        self.proc = subprocess.Popen(
            [binary, "--world", "large:5000", "--hold", "25", "--endpoints-out", self.endpoints],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.port = None
        for line in self.proc.stdout:
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
            if m:
                self.port = int(m.group(1))
            if line.startswith("control:"):
                break
        threading.Thread(target=lambda: [None for _ in self.proc.stdout], daemon=True).start()
        self.host = "www.service.localhost:%d" % self.port
        self.conn = None
        self.get("/_sim/update?version=1.42&required=0&announce=0")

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


def burst(sim, sender, count, tag):
    """Injects `count` messages as fast as the simulator takes them; returns (start, end)."""
    start = time.monotonic()
    for i in range(count):
        sim.message(sender, ME, "%s %d" % (tag, i))
    return start, time.monotonic()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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
    arrivals = []
    ready = threading.Event()

    def reader():
        for line in proc.stdout:
            try:
                ev = json.loads(line)
            except ValueError:
                continue
            if ev.get("event") == "BuddyListReady":
                ready.set()
            if ev.get("event") == "MessageArrived" and str(ev.get("text", "")).startswith("cli "):
                arrivals.append(time.monotonic())

    threading.Thread(target=reader, daemon=True).start()
    if not ready.wait(120):
        proc.kill()
        return None
    time.sleep(2)  # the channel's first poll is held
    start, _ = burst(sim, friend(1), BURST, "cli")
    deadline = time.monotonic() + 30
    while len(arrivals) < BURST and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(1)
    got = len(arrivals)
    rate = got / max(arrivals[-1] - start, 1e-6) if got else 0.0
    try:
        proc.stdin.write("/quit\n")
        proc.stdin.flush()
        proc.wait(20)
    except (OSError, subprocess.TimeoutExpired):
        proc.kill()
    return {"rate": rate, "lost": BURST - got}


def log_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\r\x00\n\x00")
    except OSError:
        return 0


def xdo(display, *args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout


def gui_run(build, sim, home):
    """The GUI under Xvfb: start-up, messages/s and losses in a burst, idle CPU, memory."""
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        log("Xvfb and xdotool are needed for the GUI figures")
        return None
    display = ":%d" % (90 + os.getpid() % 100)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    config = os.path.join(home, "config", "Parloo for Facebook")
    data = os.path.join(home, "data")
    runtime = os.path.join(home, "run")
    for d in (config, data, runtime):
        os.makedirs(d, exist_ok=True)
    os.chmod(runtime, 0o700)
    shutil.copy(sim.endpoints, os.path.join(config, "endpoints.ini"))
    with open(os.path.join(config, "registry.reg"), "w") as f:
        f.write('Windows Registry Editor Version 5.00\n\n'
                '[HKEY_CURRENT_USER\\Software\\Facebook Chat Client]\n'
                '"Version"="1.42"\n"ShowLastMsg"=dword:00000000\n"ShowGroup"=dword:00000000\n'
                '"isSoundMessage"=dword:00000000\n')
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, HOME=home, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    t0 = time.monotonic()
    proc = subprocess.Popen([os.path.join(build, "bin", "parloo")], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {}
    try:
        main = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and main is None:
            for wid in xdo(display, "search", "--onlyvisible", "--name", "Parloo").split():
                geo = xdo(display, "getwindowgeometry", wid)
                m = re.search(r"Geometry: (\d+)x(\d+)", geo)
                if m and int(m.group(2)) >= 400:  # the main window, not the splash
                    main = wid
            if main is None:
                time.sleep(0.005)
        if main is None:
            log("the GUI's main window did not appear")
            return None
        result["start"] = time.monotonic() - t0
        time.sleep(1.0)
        xdo(display, "windowfocus", "--sync", main)
        time.sleep(0.3)
        xdo(display, "key", "--clearmodifiers", "ctrl+a")
        xdo(display, "type", "--delay", "5", EMAIL)
        xdo(display, "key", "Tab")
        xdo(display, "type", "--delay", "5", PASSWORD)
        xdo(display, "key", "Return")
        # Signed in once the channel's poll is held (the buddy list is shown before it starts).
        deadline = time.monotonic() + 120
        signed_in = False
        while time.monotonic() < deadline:
            reqs = sim.get("/_sim/requests")
            if "/x/" in reqs and ME in reqs:
                signed_in = True
                break
            time.sleep(0.5)
        if not signed_in:
            log("the GUI did not sign in")
            return result
        time.sleep(2)
        logs = os.path.join(data, "Parloo For FaceBook")

        def logfile(i):
            return os.path.join(logs, ME + friend(i) + ".htm")

        start, _ = burst(sim, friend(1), BURST, "gui")
        last = None
        deadline = time.monotonic() + 60
        seen = 0
        while time.monotonic() < deadline:
            n = log_lines(logfile(1))
            if n != seen:
                seen, last = n, time.monotonic()
            if n >= BURST or (last and time.monotonic() - last > 5):
                break
            time.sleep(0.02)
        result["rate"] = seen / max((last or time.monotonic()) - start, 1e-6)
        result["lost"] = BURST - seen

        # Idle while the channel request is held.
        time.sleep(3)
        c0, w0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(20)
        result["idle"] = 100.0 * (cpu_seconds(proc.pid) - c0) / (time.monotonic() - w0)

        # 20 pages of 1,000 messages each (the first page has its burst already).
        for i in range(2, 21):
            burst(sim, friend(i), 1000, "page")
            deadline = time.monotonic() + 10
            while log_lines(logfile(i)) < 1000 and time.monotonic() < deadline:
                time.sleep(0.05)
        time.sleep(2)
        result["rss"] = rss_mb(proc.pid)
        return result
    finally:
        proc.terminate()
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
        xvfb.terminate()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    out = os.path.join(ROOT, "bench", "results.json")
    if "--out" in sys.argv:
        out = sys.argv[sys.argv.index("--out") + 1]
    bin_ = os.path.join(build, "bin")
    f = Figures()

    # The tree at 5,000 friends (without friend lists; with them in the note).
    tree = {b["name"]: b for b in run_gbench(os.path.join(bin_, "bench_buddytree"))}
    for name, key, goal in (("BuildBuddyTree, 5,000 friends", "BM_BuildBuddyTree", 5.0),
                            ("UpdateBuddyTree, 5,000 friends, 10 % churn", "BM_UpdateBuddyTree",
                             2.0)):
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
    try:
        cli = cli_run(build, sim, home)
        gui = gui_run(build, sim, home)
    finally:
        sim.stop()
        shutil.rmtree(home, ignore_errors=True)
    if cli:
        f.add("parloo-cli messages/s, burst of 1,000", round(cli["rate"], 1), "messages/s", "", None)
        f.add("parloo-cli messages lost in a burst of 1,000", cli["lost"], "messages", "0",
              cli["lost"] == 0)
    if gui and "start" in gui:
        f.add("process start to the sign-in page", round(gui["start"], 3), "s", "<= 0.25 s",
              gui["start"] <= 0.25)
    if gui and "rate" not in gui:
        for name, unit, goal in (("GUI messages lost in a burst of 1,000", "messages", "0"),
                                 ("GUI messages/s / parloo-cli messages/s, same run", "x", ">= 0.8"),
                                 ("idle CPU while long-polling (20 s)", "%", "<= 0.1 %"),
                                 ("RSS, 5,000 friends + 20 pages x 1,000 messages", "MB",
                                  "<= 100 MB")):
            f.add(name, None, unit, goal, None, "not measured: the GUI did not sign in")
    if gui and "rate" in gui:
        f.add("GUI messages/s, burst of 1,000", round(gui["rate"], 1), "messages/s", "", None)
        if cli and cli["rate"]:
            ratio = gui["rate"] / cli["rate"]
            f.add("GUI messages/s / parloo-cli messages/s, same run", round(ratio, 3), "x",
                  ">= 0.8", ratio >= 0.8)
        f.add("GUI messages lost in a burst of 1,000", gui["lost"], "messages", "0",
              gui["lost"] == 0)
        f.add("idle CPU while long-polling (20 s)", round(gui["idle"], 3), "%", "<= 0.1 %",
              gui["idle"] <= 0.1)
        f.add("RSS, 5,000 friends + 20 pages x 1,000 messages", round(gui["rss"], 1), "MB",
              "<= 100 MB", gui["rss"] <= 100)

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
