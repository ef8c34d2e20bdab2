#!/usr/bin/env python3
"""The chaos soak: parloo-cli and the GUI (on an Xvfb of its own, signed in through its window)
against `parloo-sim --chaos SEED:PER_MINUTE`, while a third account sends numbered messages to
both at a steady rate and in bursts. Counts what each client showed (parloo-cli's events, the
GUI's chat log): messages lost, shown twice, shown out of order; sessions re-established; RSS
growth per hour; the time each takes to exit at the end. Writes the figures into
bench/results.json (rows "soak: ..."), which `./dev bench` shows in its table.

    soak.py BUILD_DIR [--minutes M] [--seed S] [--per-minute P] [--out FILE] [--check]

--check exits 1 unless nothing was lost, shown twice or out of order (the harness's own test).
Everything the soak starts is ended when it ends, also on Ctrl+C."""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402  (its simulator, X server and sign-in helpers)
from run_bench import Screen, log, rss_mb  # noqa: E402

ROOT = run_bench.ROOT
CLI_EMAIL, CLI_PASSWORD, CLI_ID = "demo@example.com", "demo", "100000456789012"
GUI_EMAIL, GUI_PASSWORD, GUI_ID = "friend@example.com", "friend", "1000321"
SENDER = "573920001"  # Chloé Dubois, always online
RATE = 2.0  # steady messages a second
BURST = 150  # more than the channel's window of 100 events
BURST_EVERY = 45.0  # seconds
TAG = "soak"


class Counter:
    """The numbers a client showed, in the order shown."""

    def __init__(self):
        self.shown = []
        self.lock = threading.Lock()

    def add(self, n):
        with self.lock:
            self.shown.append(n)

    def numbers(self):
        with self.lock:
            return list(self.shown)


def tally(shown, sent):
    """(lost, twice, out of order) of the numbers 0 .. sent-1."""
    seen, twice, disorder, highest = set(), 0, 0, -1
    for n in shown:
        if n in seen:
            twice += 1
            continue
        seen.add(n)
        if n < highest:
            disorder += 1
        highest = max(highest, n)
    lost = sum(1 for n in range(sent) if n not in seen)
    return lost, twice, disorder


class Cli:
    def __init__(self, build, sim, home):
        config = os.path.join(home, "cli-config")
        os.makedirs(config, exist_ok=True)
        shutil.copy(sim.endpoints, os.path.join(config, "endpoints.ini"))
        env = dict(os.environ, PARLOO_PASSWORD=CLI_PASSWORD, HOME=home)
        self.proc = subprocess.Popen(
            [os.path.join(build, "bin", "parloo-cli"), "--config-dir", config, "--data-dir",
             os.path.join(home, "cli-data"), "--json", "--retry", "--email", CLI_EMAIL],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=env)
        self.counter = Counter()
        self.sign_ins = 0
        self.ready = threading.Event()
        self.pattern = re.compile(r"^%s (\d+)$" % TAG)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                ev = json.loads(line)
            except ValueError:
                continue
            kind = ev.get("event")
            if kind == "SignedIn":
                self.sign_ins += 1
            elif kind == "BuddyListReady":
                self.ready.set()
            elif kind == "MessageArrived" and ev.get("from") == SENDER:
                m = self.pattern.match(str(ev.get("text", "")))
                if m:
                    self.counter.add(int(m.group(1)))

    def quit(self):
        """Seconds from /quit to the process's end."""
        t0 = time.monotonic()
        try:
            self.proc.stdin.write("/quit\n")
            self.proc.stdin.flush()
            self.proc.wait(30)
        except (OSError, subprocess.TimeoutExpired):
            return None
        return time.monotonic() - t0

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Gui:
    """The GUI on an X server of its own with a session bus of its own, its chat log with the
    sender read as it grows."""

    def __init__(self, build, sim, home):
        self.screen = Screen()
        self.proc = self.bus = None
        self.ok = False
        if not self.screen.display:
            log("Xvfb did not start")
            return
        env = run_bench.gui_environment(self.screen, sim, home)
        config = os.path.join(env["XDG_CONFIG_HOME"], "Parloo for Facebook")
        # Signs in again by itself after a lost session (the fields keep what was typed).
        with open(os.path.join(config, "registry.reg"), "w") as f:
            f.write('Windows Registry Editor Version 5.00\n\n'
                    '[HKEY_CURRENT_USER\\Software\\Facebook Chat Client]\n'
                    '"Version"="1.42"\n"ShowGroup"=dword:00000000\n'
                    '"isSoundMessage"=dword:00000000\n"Remember signin"=dword:00000001\n'
                    '"Auto signin"=dword:00000001\n"%s"=dword:00000000\n' % GUI_EMAIL)
        self.bus = run_bench.session_bus(env)
        self.log_path = os.path.join(env["XDG_DATA_HOME"], "Parloo For FaceBook",
                                     GUI_ID + SENDER + ".htm")
        self.offset = 0
        self.tail = ""
        self.questions = 0
        self.counter = Counter()
        seen = len(sim.requests())
        artefacts = os.path.join(build, "soak-artefacts")
        os.makedirs(artefacts, exist_ok=True)
        self.stderr = open(os.path.join(artefacts, "gui-stderr-%s.txt" % os.path.basename(home)),
                           "w")
        self.proc = subprocess.Popen([os.path.join(build, "bin", "parloo")], env=env,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr)
        found = run_bench.main_window(self.screen, self.proc, 60)
        if not found:
            log("the GUI's main window did not appear (code %s); its messages: %s"
                % (self.proc.poll(), self.stderr.name))
            return
        self.main = found[0]
        time.sleep(1.0)
        run_bench.EMAIL, run_bench.PASSWORD = GUI_EMAIL, GUI_PASSWORD
        if not run_bench.sign_in_through_window(self.screen, found[0], found[1], sim, seen):
            log("the GUI's login form was not posted")
            return
        self.ok = True

    def answer_questions(self):
        """Answers Yes, as the person at the desk would, to a question box of the program: after
        the fourth expired session in a row the automatic retry asks before it signs in."""
        for wid in self.screen.xdo("search", "--onlyvisible", "--name",
                                   "^Parloo for Facebook$").split():
            m = re.search(r"Geometry: (\d+)x(\d+)", self.screen.xdo("getwindowgeometry", wid))
            if m and 50 < int(m.group(2)) < 400:  # the box, not the main window
                self.screen.xdo("windowfocus", "--sync", wid)
                self.screen.xdo("key", "Return")
                self.questions += 1

    def read_log(self):
        """Adds the numbers the chat log gained since the last look."""
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self.offset)
                added = f.read()
        except OSError:
            return
        added = added[:len(added) - len(added) % 2]  # whole UTF-16 units only
        self.offset += len(added)
        text = self.tail + added.decode("utf-16-le", "replace")
        lines = text.split("\r\n")
        self.tail = lines.pop()  # a line not yet ended
        for line in lines:
            for m in re.finditer(r"\b%s (\d+)\b" % TAG, line):
                self.counter.add(int(m.group(1)))

    def quit(self):
        """Seconds from its menu's Exit to the process's end (None when it did not end)."""
        if not self.proc or self.proc.poll() is not None:
            return None
        # Messenger, the first menu at the window's top left; its last item is Exit.
        self.screen.xdo("windowraise", self.main)
        self.screen.click(self.main, 30, 10)
        time.sleep(0.5)
        self.screen.xdo("key", "Up")
        t0 = time.monotonic()
        self.screen.xdo("key", "Return")
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            log("the GUI did not end by its menu's Exit")
            return None
        return time.monotonic() - t0

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.bus:
            self.bus.terminate()
            self.bus.wait(10)
        self.screen.stop()


def rss_slope(samples):
    """MB per hour of the least-squares line through (seconds, MB) samples."""
    if len(samples) < 3:
        return None
    n = len(samples)
    mx = sum(t for t, _ in samples) / n
    my = sum(v for _, v in samples) / n
    sxx = sum((t - mx) ** 2 for t, _ in samples)
    if sxx <= 0:
        return None
    return sum((t - mx) * (v - my) for t, v in samples) / sxx * 3600


def soak(build, minutes, seed, per_minute, with_gui=True):
    home = tempfile.mkdtemp(prefix="parloo-soak-")
    sim = run_bench.Sim(os.path.join(build, "bin", "parloo-sim"), home,
                        ["--world", "demo", "--hold", "25",
                         "--chaos", "%d:%d" % (seed, per_minute)])
    cli = gui = None
    result = {"minutes": minutes, "seed": seed, "per_minute": per_minute,
              "gui_why": "not run (no GUI built, Xvfb, xdotool or xwd missing, or --no-gui)"}
    try:
        cli = Cli(build, sim, home)
        if with_gui:
            gui = Gui(build, sim, os.path.join(home, "gui"))
            if not gui.ok:
                # Most often its X server went away under it: once more, on a new one.
                gui.kill()
                gui = Gui(build, sim, os.path.join(home, "gui-again"))
            result["gui_why"] = "" if gui.ok else "the GUI did not sign in"
        if not cli.ready.wait(120):
            result["cli_why"] = "parloo-cli did not sign in"
        time.sleep(2)
        targets = [CLI_ID] + ([GUI_ID] if gui and gui.ok else [])
        rss = {"cli": [], "gui": []}
        timeline = []
        sent = 0
        start = time.monotonic()
        end = start + minutes * 60
        next_burst = start + BURST_EVERY / 2
        next_sample = start
        while time.monotonic() < end:
            now = time.monotonic()
            if now >= next_burst:
                for _ in range(BURST):
                    for t in targets:
                        sim.message(SENDER, t, "%s %d" % (TAG, sent))
                    sent += 1
                next_burst += BURST_EVERY
            for t in targets:
                sim.message(SENDER, t, "%s %d" % (TAG, sent))
            sent += 1
            if now >= next_sample:
                timeline.append("%7.1f sent %d cli %d gui %d" % (
                    now - start, sent, len(cli.counter.numbers()),
                    len(gui.counter.numbers()) if gui and gui.ok else -1))
                # Memory after the first fifth of the run, once the pages hold some messages.
                if now - start >= minutes * 12:
                    if cli.proc.poll() is None:
                        rss["cli"].append((now - start, rss_mb(cli.proc.pid)))
                    if gui and gui.ok and gui.proc.poll() is None:
                        rss["gui"].append((now - start, rss_mb(gui.proc.pid)))
                next_sample += 10
            if gui and gui.ok:
                gui.read_log()
                if sent % 10 == 0:
                    gui.answer_questions()
            time.sleep(1 / RATE)
        # No more faults; what is still on its way arrives. After failures in a row the GUI's
        # automatic retry waits up to 5 minutes (parloo-cli's 30 s): the drain outlasts it.
        sim.get("/_sim/chaos?per_minute=0")
        faults = [l for l in sim.get("/_sim/chaos").splitlines() if l.strip()]
        deadline = time.monotonic() + 330
        while time.monotonic() < deadline:
            if gui and gui.ok:
                gui.read_log()
                gui.answer_questions()
            done = len(set(cli.counter.numbers())) >= sent and (
                not (gui and gui.ok) or len(set(gui.counter.numbers())) >= sent)
            if done:
                time.sleep(3)  # late duplicates, if any, come now
                if gui and gui.ok:
                    gui.read_log()
                break
            time.sleep(0.5)
        result["sent"] = sent
        # What the run did, for a look afterwards: the faults, the GUI's sign-ins and its window.
        artefacts = os.path.join(build, "soak-artefacts")
        os.makedirs(artefacts, exist_ok=True)
        with open(os.path.join(artefacts, "faults.txt"), "w") as fh:
            fh.write("".join(l + "\n" for l in faults))
        with open(os.path.join(artefacts, "timeline.txt"), "w") as fh:
            fh.write("".join(l + "\n" for l in timeline))
        with open(os.path.join(artefacts, "actions.txt"), "w") as fh:
            fh.write(sim.get("/_sim/actions"))
        if gui and gui.ok:
            gui.screen.save_png(gui.main, os.path.join(artefacts, "gui-at-end.png"))
        result["faults"] = len(faults)
        result["fault_kinds"] = sorted({l.split()[1] for l in faults if len(l.split()) > 1})
        result["cli"] = dict(zip(("lost", "twice", "disorder"),
                                 tally(cli.counter.numbers(), sent)))
        result["cli"]["sessions"] = max(cli.sign_ins - 1, 0)
        result["cli"]["rss_mb_per_hour"] = rss_slope(rss["cli"])
        if gui and gui.ok:
            result["gui"] = dict(zip(("lost", "twice", "disorder"),
                                     tally(gui.counter.numbers(), sent)))
            actions = [json.loads(l) for l in sim.get("/_sim/actions").splitlines() if l.strip()]
            result["gui"]["sessions"] = max(
                sum(1 for a in actions if a.get("kind") == "signin" and a.get("user") == GUI_ID)
                - 1, 0)
            result["gui"]["rss_mb_per_hour"] = rss_slope(rss["gui"])
        result["cli"]["exit_s"] = cli.quit()
        if gui and gui.ok:
            gui.answer_questions()
            result["gui"]["exit_s"] = gui.quit()
            result["gui"]["questions"] = gui.questions
        return result
    finally:
        if cli:
            cli.kill()
        if gui:
            gui.kill()
        sim.stop()
        shutil.rmtree(home, ignore_errors=True)


def rows(result):
    """The soak's rows for bench/results.json."""
    out = []
    note = "%s min, seed %s, %s faults a minute (%s injected), %s messages" % (
        result["minutes"], result["seed"], result["per_minute"], result.get("faults", "?"),
        result.get("sent", "?"))

    def add(name, value, unit, goal, met, extra=""):
        out.append({"figure": "soak: " + name, "value": value, "unit": unit, "goal": goal,
                    "met": met, "note": extra or note})

    for who in ("cli", "gui"):
        label = "parloo-cli" if who == "cli" else "GUI"
        r = result.get(who)
        if not r:
            add(label + " messages lost", None, "messages", "0", None,
                "not measured: " + result.get(who + "_why", "?"))
            continue
        add(label + " messages lost", r["lost"], "messages", "0", r["lost"] == 0)
        add(label + " messages shown twice", r["twice"], "messages", "0", r["twice"] == 0)
        add(label + " messages out of order", r["disorder"], "messages", "0", r["disorder"] == 0)
        add(label + " sessions re-established", r["sessions"], "sessions", "", None)
        g = r.get("rss_mb_per_hour")
        # Over a few minutes the slope is the warm-up's (pages, caches), not a leak's.
        judged = g is not None and result["minutes"] >= 10
        add(label + " RSS growth", None if g is None else round(g, 2), "MB/h", "< 5 MB/h",
            g < 5 if judged else None, "" if judged else note + "; too short a run to judge")
        e = r.get("exit_s")
        add(label + " exit at the end", None if e is None else round(e, 3), "s", "< 2 s",
            None if e is None else e < 2)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    ap.add_argument("--per-minute", type=int, default=6)
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "results.json"))
    ap.add_argument("--no-gui", action="store_true")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    with_gui = (not args.no_gui and os.path.exists(os.path.join(build, "bin", "parloo")) and
                all(shutil.which(p) for p in ("Xvfb", "xdotool", "xwd")))
    # A Ctrl+C or a kill ends the run through the clean-up above.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    result = soak(build, args.minutes, args.seed, args.per_minute, with_gui)
    new = rows(result)
    try:
        with open(args.out) as fh:
            kept = [r for r in json.load(fh) if not r["figure"].startswith("soak: ")]
    except (OSError, ValueError):
        kept = []
    with open(args.out, "w") as fh:
        json.dump(kept + new, fh, indent=2)
        fh.write("\n")
    w = max(len(r["figure"]) for r in new)
    print()
    for r in new:
        met = "" if r["met"] is None else ("yes" if r["met"] else "NO")
        print("%-*s %10s %-9s %-10s %-3s %s" % (w, r["figure"], r["value"], r["unit"],
                                                r["goal"], met, r["note"]))
    print("faults injected: %s" % ", ".join(result.get("fault_kinds", [])))
    print("written: %s" % args.out)
    if args.check:
        bad = [r for r in new if r["unit"] == "messages" and r["value"] != 0
               and not r["note"].startswith("not measured: not run")]
        sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
