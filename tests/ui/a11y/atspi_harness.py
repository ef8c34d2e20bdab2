#!/usr/bin/env python3
"""Drives the real `parloo` program against parloo-sim through the accessibility bus only.

The harness starts its own Xvfb, a private session bus, at-spi2-core's bus launcher and
parloo-sim, then runs `parloo` on them and uses it as a screen-reader user would: every control
is found by its role and accessible name (never by position or object name), text is typed and
keys are pressed through the bus's keyboard (the device event controller), and buttons are
pressed through their accessible action. Along the way every window that opens is swept: no
showing control a user can reach may lack a name, every menu command must have a keyboard
path (a mnemonic or a shortcut), and Tab must go round the window in the order of its table.

    atspi_harness.py --bin BUILD/bin [--language English|French] [--langs DIR] [--keep]

PARLOO_HARNESS_SHOW_TAB=1 prints the Tab order found in each window.

The language is the program's language setting; every name the harness looks for comes from
that language's file in data/Langs (a caption's "&" marks its mnemonic, the key the harness
presses), so the same walk proves the program usable in each language.

Exits 0 when every step passed; on a failure it prints the step, what it looked for and the
tree of the window it searched. Every process it started is ended on the way out.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

DEADLINE = 20.0  # seconds any one condition may take to come true


class HarnessFailure(Exception):
    pass


def wait_for(what, condition, timeout=DEADLINE, interval=0.05):
    """Polls `condition` until it returns something true; fails after `timeout` seconds."""
    end = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < end:
        try:
            value = condition()
            if value:
                return value
        except HarnessFailure:
            raise
        except Exception as e:  # the bus answers errors while objects come and go
            last_error = e
        time.sleep(interval)
    raise HarnessFailure("timed out waiting for %s%s" %
                         (what, " (last error: %s)" % last_error if last_error else ""))


class Processes:
    """The processes the harness starts, each in a process group of its own, ended at exit."""

    def __init__(self):
        self.started = []

    def start(self, args, **kw):
        p = subprocess.Popen(args, start_new_session=True, **kw)
        self.started.append(p)
        return p

    def stop_all(self):
        for p in reversed(self.started):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.started):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()


def start_xvfb(procs):
    r, w = os.pipe()
    procs.start(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-noreset", "-nolisten",
                 "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    with os.fdopen(r, "rb") as f:
        while True:
            c = f.read(1)
            if not c or c == b"\n":
                break
            number += c
    if not number:
        raise HarnessFailure("Xvfb did not start (./dev setup installs it)")
    return ":" + number.decode()


def start_session_bus(procs, env):
    p = procs.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    address = p.stdout.readline().decode().strip()
    if not address:
        raise HarnessFailure("dbus-daemon did not start")
    return address


def find_bus_launcher():
    for path in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
        if os.access(path, os.X_OK):
            return path
    raise HarnessFailure("at-spi-bus-launcher not found (./dev setup installs at-spi2-core)")


class Texts:
    """The program's texts in one language, read from its language file by id."""

    # Texts of Qt's own (its translations of the standard buttons) by language.
    QT = {"English": {"No": "No"}, "French": {"No": "Non"}}

    def __init__(self, langs_dir, language):
        self.language = language
        root = ET.parse(os.path.join(langs_dir, language + ".lang")).getroot()
        self.captions = {child.tag: child.get("Caption") for child in root}
        self.qt = self.QT[language]
        # The English texts that this language words otherwise: one of them on a control of
        # a window in another language is a text the language file does not reach.
        self.foreign = set()
        if language != "English":
            english = ET.parse(os.path.join(langs_dir, "English.lang")).getroot()
            own = {self.strip(c) for c in self.captions.values()}
            self.foreign = {self.strip(c.get("Caption")) for c in english} - own

    def raw(self, key):
        if key not in self.captions:
            raise HarnessFailure("the %s language file has no \"%s\"" % (self.language, key))
        return self.captions[key]

    @staticmethod
    def strip(caption):
        return caption.replace("&&", "\0").replace("&", "").replace("\0", "&")

    def __call__(self, key, *args):
        """The text as shown and named on the bus: without its mnemonic marker."""
        text = self.strip(self.raw(key))
        for a in args:
            text = text.replace("%s", a, 1)
        return text

    def key(self, key):
        """The mnemonic of a caption: the letter after its "&", as a keysym."""
        text = self.raw(key).replace("&&", "")
        at = text.find("&")
        if at < 0 or at + 1 >= len(text):
            raise HarnessFailure("\"%s\" has no mnemonic" % text)
        return ord(text[at + 1].lower())

    def last_line(self, key):
        return [line.strip() for line in self.raw(key).splitlines() if line.strip()][-1]


# The friend list the harness edits and the online friend it adds to it (parloo-sim's demo
# world: "Family" holds Jürgen and Анна; Chloé is in "Work Café").
FRIEND_LIST = "Family"
NEW_MEMBER = "Chloé Dubois"


def write_profile(home, language):
    """A throw-away configuration: its own folders, nothing remembered, the given language,
    friend lists shown as groups of the tree."""
    config = os.path.join(home, "config")
    conf = os.path.join(config, "Parloo for Facebook")
    data = os.path.join(home, "data")
    run = os.path.join(home, "run")
    for d in (conf, data, run):
        os.makedirs(d, exist_ok=True)
    os.chmod(run, 0o700)
    with open(os.path.join(conf, "registry.reg"), "w", encoding="utf-8") as f:
        f.write("Windows Registry Editor Version 5.00\n\n"
                "[HKEY_CURRENT_USER\\Software\\Facebook Chat Client]\n"
                "\"ShowGroup\"=dword:00000001\n"
                "\"CurrentLang\"=\"%s.lang\"\n" % language)
    return config, data, run, conf


# ---------------------------------------------------------------------------------------------
# The bus side: finding accessibles by role and name.


class Bus:
    def __init__(self, pyatspi, pid):
        self.a = pyatspi
        self.pid = pid
        self.events = []  # (type, source name, detail1, any_data) of the events listened to
        from gi.repository import GLib
        self.context = GLib.MainContext.default()

    def listen(self, *types):
        def record(event):
            try:
                data = event.any_data
                if event.type.startswith("object:property-change:accessible-description"):
                    data = event.source.description  # the bus names only the object
                self.events.append((event.type, event.source.name or "", event.detail1, data))
            except Exception:
                pass
        for t in types:
            self.a.Registry.registerEventListener(record, t)

    def pump(self):
        """Delivers the events waiting on the bus to the listeners."""
        while self.context.iteration(False):
            pass

    def saw(self, type_prefix, source_name, data_part=None):
        self.pump()
        for t, name, detail, data in self.events:
            if t.startswith(type_prefix) and name == source_name and (
                    data_part is None or data_part in str(data)):
                return True
        return False

    def app(self):
        desktop = self.a.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            try:
                if child is not None and child.get_process_id() == self.pid:
                    return child
            except Exception:
                continue
        return None

    def windows(self):
        app = self.app()
        if app is None:
            return []
        return [app.getChildAtIndex(i) for i in range(app.childCount)]

    def showing(self, acc):
        return acc.getState().contains(self.a.STATE_SHOWING)

    def walk(self, root, showing_only=True, depth=0, limit=400):
        """Every descendant of root (depth first), skipping hidden branches when asked."""
        if root is None or depth > 40:
            return
        yield root
        try:
            count = root.childCount
        except Exception:
            return
        for i in range(min(count, limit)):
            try:
                child = root.getChildAtIndex(i)
            except Exception:
                continue
            if child is None:
                continue
            if showing_only and not self.showing(child):
                continue
            yield from self.walk(child, showing_only, depth + 1, limit)

    def find(self, roles, name, root=None, showing_only=True, exact=True):
        roots = [root] if root is not None else self.windows()
        if not isinstance(roles, (list, tuple)):
            roles = [roles]
        for r in roots:
            for acc in self.walk(r, showing_only):
                try:
                    if acc.getRole() not in roles:
                        continue
                    n = acc.name or ""
                    if (n == name) if exact else (name in n):
                        return acc
                except Exception:
                    continue
        return None

    def window(self, name, exact=True):
        """A showing top-level window with that title."""
        for w in self.windows():
            try:
                if ((w.name == name) if exact else (name in (w.name or ""))) and self.showing(w):
                    return w
            except Exception:
                continue
        return None

    def wait_window(self, name, exact=True):
        return wait_for("the window \"%s\"" % name, lambda: self.window(name, exact))

    def wait_find(self, roles, name, root=None, exact=True, timeout=DEADLINE):
        def look():
            return self.find(roles, name, root, exact=exact)
        return wait_for("%s named \"%s\"" % (self.role_names(roles), name), look, timeout)

    def role_names(self, roles):
        if not isinstance(roles, (list, tuple)):
            roles = [roles]
        return "/".join(str(r) for r in roles)

    def do_action(self, acc, names=("press", "click", "activate", "toggle", "showMenu",
                                      "SetFocus")):
        action = acc.queryAction()
        available = [action.getName(i) for i in range(action.nActions)]
        for wanted in names:
            for i, n in enumerate(available):
                if n.lower() == wanted.lower():
                    action.doAction(i)
                    return n
        raise HarnessFailure("\"%s\" offers none of %s (it offers %s)" %
                             (acc.name, list(names), available))

    def activate(self, window):
        """Gives the window the keyboard focus, as a window manager does with a new window
        (Xvfb has none). The focus inside the window is left to the program."""
        def focused():
            if window.getState().contains(self.a.STATE_ACTIVE):
                return True
            # The X windows of the program with exactly that title (a search by title finds
            # windows whose title does not match it as well).
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid),
                                    "--name", "."], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL).stdout.decode().split()
            for x in found:
                name = subprocess.run(["xdotool", "getwindowname", x], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL).stdout
                if name.decode("utf-8", "replace").rstrip("\n") == window.name:
                    subprocess.run(["xdotool", "windowfocus", x], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
                    break
            return False
        wait_for("the window \"%s\" active" % window.name, focused, interval=0.2)

    def has_focus(self, acc):
        """The control has the focus, or one of its items has (a tree's current node)."""
        if acc.getState().contains(self.a.STATE_FOCUSED):
            return True
        return any(c.getState().contains(self.a.STATE_FOCUSED)
                   for c in (acc.getChildAtIndex(i) for i in range(min(acc.childCount, 200)))
                   if c is not None)

    def focused_item(self, acc):
        for i in range(min(acc.childCount, 500)):
            c = acc.getChildAtIndex(i)
            if c is not None and c.getState().contains(self.a.STATE_FOCUSED):
                return c
        return None

    def focus(self, acc):
        acc.queryComponent().grabFocus()
        wait_for("the focus on \"%s\"" % acc.name, lambda: self.has_focus(acc))

    def press_with_ctrl(self, keysym):
        self.press_with(4, keysym)  # the X server's ControlMask

    def press_with(self, mask, keysym):
        self.a.Registry.generateKeyboardEvent(mask, None, self.a.KEY_LOCKMODIFIERS)
        try:
            self.a.Registry.generateKeyboardEvent(keysym, None, self.a.KEY_SYM)
        finally:
            self.a.Registry.generateKeyboardEvent(mask, None, self.a.KEY_UNLOCKMODIFIERS)

    def press(self, keysym):
        self.a.Registry.generateKeyboardEvent(keysym, None, self.a.KEY_SYM)

    def type_text(self, text):
        self.a.Registry.generateKeyboardEvent(0, text, self.a.KEY_STRING)

    def text_of(self, acc):
        t = acc.queryText()
        return t.getText(0, -1)

    def dump(self, root, depth=0, out=None):
        out = out if out is not None else []
        if root is None or depth > 12:
            return out
        try:
            state = root.getState()
            out.append("%s%s \"%s\"%s%s" % ("  " * depth, root.getRoleName(), root.name,
                                            "" if self.showing(root) else " (hidden)",
                                            " (focused)" if state.contains(self.a.STATE_FOCUSED)
                                            else ""))
            for i in range(min(root.childCount, 60)):
                self.dump(root.getChildAtIndex(i), depth + 1, out)
        except Exception as e:
            out.append("%s<%s>" % ("  " * depth, e))
        return out


# Keysyms (X11) of the keys the harness presses.
XK_Return = 0xff0d
XK_Escape = 0xff1b
XK_Tab = 0xff09
XK_Down = 0xff54
XK_Up = 0xff52
XK_Left = 0xff51
XK_Right = 0xff53
XK_Home = 0xff50
XK_End = 0xff57
XK_space = 0x20
XK_F6 = 0xffc3
XK_F10 = 0xffc7
XK_Menu = 0xff67
SHIFT_MASK = 1  # the X server's ShiftMask
ALT_MASK = 8  # Mod1Mask


# ---------------------------------------------------------------------------------------------
# The sweep: names and keyboard paths in one window.

def sweep_window(bus, window, problems, foreign=frozenset()):
    """Reachable showing controls without a name, and showing names, descriptions and texts
    left in English (`foreign`) in a window of another language."""
    a = bus.a
    unnamed_ok = {a.ROLE_FILLER, a.ROLE_PANEL, a.ROLE_SCROLL_BAR, a.ROLE_SEPARATOR,
                  a.ROLE_SCROLL_PANE, a.ROLE_VIEWPORT, a.ROLE_LABEL, a.ROLE_STATIC,
                  a.ROLE_TABLE_CELL, a.ROLE_TREE_ITEM, a.ROLE_LIST_ITEM, a.ROLE_IMAGE,
                  a.ROLE_TOOL_BAR, a.ROLE_STATUS_BAR, a.ROLE_MENU_BAR, a.ROLE_PAGE_TAB_LIST,
                  a.ROLE_SPLIT_PANE, a.ROLE_WINDOW, a.ROLE_FRAME, a.ROLE_DIALOG,
                  a.ROLE_GROUPING, a.ROLE_COLUMN_HEADER, a.ROLE_ROW_HEADER,
                  a.ROLE_SECTION, a.ROLE_PARAGRAPH, a.ROLE_UNKNOWN, a.ROLE_REDUNDANT_OBJECT,
                  a.ROLE_PAGE_TAB}
    title = window.name
    for acc in bus.walk(window):
        try:
            role = acc.getRole()
            state = acc.getState()
            name = acc.name or ""
        except Exception:
            continue
        reachable = state.contains(a.STATE_FOCUSABLE) and state.contains(a.STATE_ENABLED)
        if reachable and role not in unnamed_ok and not name.strip():
            problems.append("%s: a %s without a name" % (title, acc.getRoleName()))
        if role == a.ROLE_IMAGE and name.strip() == "" and state.contains(a.STATE_FOCUSABLE):
            problems.append("%s: a focusable picture without a name" % title)
        if foreign:
            try:
                description = acc.description or ""
            except Exception:
                description = ""
            for text in (name, description):
                if text.strip() and text.strip() in foreign:
                    problems.append("%s: a %s still in English: \"%s\"" % (
                        title, acc.getRoleName(), text))


def sweep_menus(bus, window, problems):
    """Every menu command of the window, in the menu bar and its menus, hidden or shown."""
    a = bus.a
    title = window.name
    for acc in bus.walk(window, showing_only=False, limit=200):
        try:
            role = acc.getRole()
        except Exception:
            continue
        if role not in (a.ROLE_MENU_ITEM, a.ROLE_MENU, a.ROLE_CHECK_MENU_ITEM,
                        a.ROLE_RADIO_MENU_ITEM):
            continue
        name = (acc.name or "").strip()
        if not name:
            continue  # separators
        try:
            action = acc.queryAction()
            binding = action.getKeyBinding(0) if action.nActions else ""
        except Exception:
            binding = ""
        if not binding:
            problems.append("%s: the menu command \"%s\" has no keyboard path" % (title, name))


def sweep_buttons(bus, window, problems):
    """Every showing button of a dialog has a mnemonic (Alt and a letter)."""
    a = bus.a
    for acc in bus.walk(window):
        try:
            if acc.getRole() != a.ROLE_PUSH_BUTTON:
                continue
            action = acc.queryAction()
            binding = action.getKeyBinding(0) if action.nActions else ""
        except Exception:
            continue
        if not binding:
            problems.append("%s: the button \"%s\" has no mnemonic" % (window.name, acc.name))


# ---------------------------------------------------------------------------------------------
# The walk through the program.

class Harness:
    def __init__(self, args):
        self.args = args
        self.procs = Processes()
        self.problems = []
        self.swept = set()
        self.step_name = ""

    def step(self, name):
        self.step_name = name
        print("step: %s" % name, flush=True)

    def sweep(self, window):
        key = window.name
        if key in self.swept:
            return
        self.swept.add(key)
        sweep_window(self.bus, window, self.problems, self.t.foreign)
        if window.name.strip() in self.t.foreign:
            self.problems.append("a window titled in English: \"%s\"" % window.name)
        sweep_menus(self.bus, window, self.problems)

    def start(self):
        home = tempfile.mkdtemp(prefix="parloo-atspi-")
        self.home = home
        self.t = Texts(self.args.langs, self.args.language)
        config, data, run, conf = write_profile(home, self.args.language)
        display = start_xvfb(self.procs)
        wait_for("the X server on %s" % display, lambda: subprocess.run(
            ["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0)
        env = dict(os.environ)
        for k in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY",
                  "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"):
            env.pop(k, None)
        env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=config, XDG_DATA_HOME=data,
                   XDG_RUNTIME_DIR=run, NO_AT_BRIDGE="0", GTK_A11Y="atspi",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(self.procs, env)
        self.procs.start([find_bus_launcher(), "--launch-immediately"], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The harness itself talks to the same buses.
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                "XDG_RUNTIME_DIR")})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        endpoints = os.path.join(conf, "endpoints.ini")
        self.endpoints = endpoints
        self.sim = self.procs.start([os.path.join(self.args.bin, "parloo-sim"),
                                     "--endpoints-out", endpoints],
                                    env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        wait_for("parloo-sim's endpoints.ini",
                 lambda: os.path.exists(endpoints) and os.path.getsize(endpoints) > 0)
        wait_for("the accessibility bus", self.a11y_bus_up)
        import pyatspi  # after the environment names the private buses
        penv = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                    QT_ACCESSIBILITY="1")
        # Under AddressSanitizer the program's memory errors still end it, but its leaks are
        # left to the tests that run in one process: ended through the menu with the bridge
        # on, two small objects that Qt's GUI library made itself (each with a text) are
        # reported some runs and not others.
        if "ASAN_OPTIONS" in penv:
            penv["ASAN_OPTIONS"] += ":detect_leaks=0"
        log = open(os.path.join(home, "parloo.log"), "w")
        self.parloo = self.procs.start([os.path.join(self.args.bin, "parloo")], env=penv,
                                       stdout=log, stderr=subprocess.STDOUT)
        self.bus = Bus(pyatspi, self.parloo.pid)
        self.bus.listen("object:state-changed:enabled", "object:text-changed:insert",
                        "object:property-change:accessible-name",
                        "object:property-change:accessible-description")
        def on_bus():
            if self.parloo.poll() is not None:
                log.flush()
                with open(log.name, encoding="utf-8", errors="replace") as f:
                    raise HarnessFailure("parloo ended at the start:\n" + f.read()[-2000:])
            return self.bus.app()
        try:
            wait_for("parloo on the accessibility bus", on_bus, timeout=40)
        except Exception as e:  # the failure inside the condition is the one to report
            raise HarnessFailure(str(e))

    def a11y_bus_up(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return r.returncode == 0

    def stop(self):
        self.procs.stop_all()
        if not self.args.keep:
            shutil.rmtree(self.home, ignore_errors=True)
        else:
            print("kept: %s" % self.home)

    def find_alert(self, text):
        for w in self.bus.windows():
            if w.getRole() in (self.bus.a.ROLE_ALERT, self.bus.a.ROLE_DIALOG) and \
                    self.bus.showing(w) and self.bus.find(self.bus.a.ROLE_LABEL, text, w,
                                                          exact=False):
                return w
        return None

    def find_popup(self, item):
        """A showing pop-up menu among the application's children that holds the item."""
        for w in self.bus.windows():
            try:
                if w.getRole() in (self.bus.a.ROLE_MENU, self.bus.a.ROLE_POPUP_MENU) and \
                        self.bus.showing(w) and \
                        self.bus.find(self.bus.a.ROLE_MENU_ITEM, item, w):
                    return w
            except Exception:
                continue  # a menu that closed while it was read
        return None

    def closed(self, window):
        try:
            return not self.bus.showing(window)
        except Exception:
            return True  # gone from the bus

    def check_dialog(self, window, what, tab_order=None):
        """Names and keyboard paths, a mnemonic on every button, the Tab order, and Escape
        closes it."""
        self.sweep(window)
        sweep_buttons(self.bus, window, self.problems)
        self.tab_order(window, tab_order)
        self.bus.activate(window)
        self.bus.press(XK_Escape)
        wait_for("%s closed with Escape" % what, lambda: self.closed(window))

    def check_buddy_menu(self, key, mask=0):
        """The buddy menu opens from the key on the current node, shows on the bus as a menu of
        the application with a keyboard path for every command, and closes with Escape."""
        bus = self.bus
        t = self.t
        if mask:
            bus.press_with(mask, key)
        else:
            bus.press(key)
        menu = wait_for("the buddy menu on the bus",
                        lambda: self.find_popup(t("Sendmessage1")))
        sweep_menus(bus, menu, self.problems)
        for item in ("Sendmessage1", "ShowChatHistory1", "EditGroup1"):
            if bus.find(bus.a.ROLE_MENU_ITEM, t(item), menu, showing_only=False) is None:
                raise HarnessFailure("the buddy menu has no \"%s\"" % t(item))
        bus.press(XK_Escape)
        wait_for("the buddy menu closed", lambda: self.find_popup(t("Sendmessage1")) is None)

    def open_preferences(self, main):
        """Tools, Preferences: the menu command through its accessible action."""
        a = self.bus.a
        t = self.t
        tools = self.bus.find(a.ROLE_MENU_ITEM, t("Tools1"), main)
        if tools is None:
            raise HarnessFailure("no Tools menu")
        prefs = self.bus.find(a.ROLE_MENU_ITEM, t("Option1"), tools, showing_only=False)
        if prefs is None:
            raise HarnessFailure("no Preferences command in the Tools menu")
        self.bus.do_action(prefs)
        return self.bus.wait_window(t("OptionCaption"))

    def focused_in(self, window):
        """The control of the window that has the focus (a tree rather than its node)."""
        a = self.bus.a
        containers = (a.ROLE_TREE, a.ROLE_TREE_TABLE, a.ROLE_LIST, a.ROLE_TABLE, a.ROLE_LIST_BOX,
                      a.ROLE_PAGE_TAB_LIST)
        item_owner = control = None
        for acc in self.bus.walk(window):
            try:
                if acc is window or not acc.getState().contains(a.STATE_FOCUSED):
                    continue
                parent = acc.parent
                if parent is not None and parent.getRole() in containers:
                    # A view's current item can keep its focused state after the view lost
                    # the focus: a control that has it comes first.
                    item_owner = item_owner or parent
                    continue
                # A widget whose focus proxy has the focus says it has it too, and so does a
                # text box's viewport, whose proxy is the box: the control is the last one in
                # the walk that is not a bare container.
                if control is None or acc.getRole() != a.ROLE_FILLER:
                    control = acc
            except Exception:
                continue
        return control or item_owner

    def tab_order(self, window, expected=None, limit=40):
        """The controls Tab goes through, from the one that has the focus round to it again:
        (role, name) each. Every stop must be showing and named; with `expected`, a list of
        (role, name or None for any, optional), the round must be that one (an optional
        stop is one that is only there while its control is enabled)."""
        bus = self.bus
        bus.activate(window)

        def here():
            acc = self.focused_in(window)
            return (acc.getRoleName(), acc.name or "") if acc is not None else None
        start = wait_for("a control of \"%s\" with the focus" % window.name, here)
        order = [start]
        stays = 0
        for _ in range(limit):
            before = here()
            bus.press(XK_Tab)
            try:
                wait_for("the focus moved by Tab", lambda: here() != before, timeout=1)
                stays = 0
            except HarnessFailure:
                # Tab goes on inside the control (a page's links), or there is nothing else.
                stays += 1
                if stays == 4:
                    break
                continue
            now = here()
            if now == start:
                break
            # A control that is not showing: the focus where the user cannot see or hear it.
            order.append(now if now is not None else ("hidden", ""))
        wait_for("the focus back where it was after the round", lambda: here() == start,
                 timeout=5)
        if os.environ.get("PARLOO_HARNESS_SHOW_TAB"):
            print("Tab order of %s:\n  %s" % (window.name, "\n  ".join(map(str, order))))
        for role, name in order:
            if role == "hidden":
                self.problems.append("%s: Tab stops on a control that is not showing" %
                                     window.name)
            elif not name.strip():
                self.problems.append("%s: Tab stops on a %s without a name" % (window.name, role))
        if expected is not None:
            def fits(stop, want):
                return stop[0] == want[0] and (want[1] is None or stop[1] == want[1])
            optional = [w for w in expected if w[2]]
            seen = [stop for stop in order if not any(fits(stop, w) for w in optional)]
            wanted = [w for w in expected if not w[2]]
            if len(seen) != len(wanted) or not all(map(fits, seen, wanted)):
                self.problems.append("%s: the Tab order is\n    %s\n  instead of\n    %s" % (
                    window.name, "\n    ".join(map(str, order)),
                    "\n    ".join(str(w[:2]) + (" (while enabled)" if w[2] else "")
                                   for w in expected)))
        return order

    def sim_control(self, path):
        """parloo-sim's control interface (any of its hosts answers it)."""
        import configparser
        import urllib.request
        ini = configparser.ConfigParser()
        ini.read(self.endpoints)
        port = ini["service"]["web_host"].rsplit(":", 1)[1]
        with urllib.request.urlopen("http://127.0.0.1:%s/_sim/%s" % (port, path),
                                    timeout=10) as r:
            return r.read().decode()

    def reach_presence_popup(self, chat):
        """A buddy signs in while the user types: the pop-up leaves the typing alone, F6 reaches
        it, Escape closes it and the typing goes on where it was."""
        a = self.bus.a
        bus = self.bus
        t = self.t
        self.step("a presence pop-up while typing, reached with F6 and closed with Escape")
        bus.activate(chat)
        bus.press_with_ctrl(ord("1"))
        box = bus.wait_find(a.ROLE_TEXT, t("accMessageTo", "Parloo Bot"), chat)
        wait_for("the focus in the message box", lambda: bus.has_focus(box))
        bus.type_text("one ")
        # Jürgen Groß, offline until now, writes: he is online from his message on (the tree's
        # presence poll comes only every few minutes).
        from urllib.parse import quote
        self.sim_control("message?from=1000321&to=100000456789012&text=" + quote("Hallo"))

        def popup_shown():
            for w in bus.windows():
                name = w.name or ""
                if name.startswith("Jürgen Groß") and name.endswith(
                        t("msgOnlinenotify").strip()) and bus.showing(w):
                    return w
            return None
        popup = wait_for("the pop-up saying Jürgen Groß is online", popup_shown)
        if popup.getRole() != a.ROLE_NOTIFICATION:
            raise HarnessFailure("the pop-up is a %s on the bus, not a notification" %
                                 popup.getRoleName())
        bus.type_text("two")
        wait_for("the typing kept in the message box", lambda: bus.text_of(box) == "one two")
        if popup.getState().contains(a.STATE_ACTIVE) or not bus.has_focus(box):
            raise HarnessFailure("the pop-up took the focus")
        bus.press(XK_F6)
        wait_for("the pop-up active", lambda: popup.getState().contains(a.STATE_ACTIVE))
        bus.press(XK_Escape)
        wait_for("the pop-up closed with Escape", lambda: self.closed(popup))
        wait_for("the focus back in the message box", lambda: bus.has_focus(box))
        bus.type_text("!")
        wait_for("the typing going on", lambda: bus.text_of(box) == "one two!")

    def write_to_friend(self, go_to):
        """A private message from the composer: the text where the composer opens, a subject,
        Send, the service gets it, and OK closes the composer."""
        a = self.bus.a
        bus = self.bus
        t = self.t
        self.step("writing to a friend from the composer")
        go_to("Parloo Bot")
        bus.press_with(SHIFT_MASK, XK_F10)
        wait_for("the buddy menu", lambda: self.find_popup(t("Sendmessage1")))
        bus.press(t.key("Sendmail1"))
        composer = bus.wait_window(t("msgDlgCaption"))
        bus.activate(composer)
        text = bus.wait_find(a.ROLE_TEXT, t("accComposerText"), composer)
        wait_for("the focus in the composer's text", lambda: bus.has_focus(text))
        bus.type_text("A letter from the bus")
        wait_for("the letter typed", lambda: bus.text_of(text) == "A letter from the bus")
        subject = bus.wait_find(a.ROLE_TEXT, t("lbSubject"), composer)
        bus.focus(subject)
        bus.type_text("Keyboard only")
        wait_for("the subject typed", lambda: bus.text_of(subject) == "Keyboard only")
        bus.do_action(bus.wait_find(a.ROLE_PUSH_BUTTON, t("msgDlgSend"), composer))
        wait_for("the composer done", lambda: bus.find(a.ROLE_LABEL, t("msgDone"), composer))
        wait_for("the message at the service",
                 lambda: "A letter from the bus" in self.sim_control("actions"))
        bus.do_action(bus.wait_find(a.ROLE_PUSH_BUTTON, t("msgDlgCloseBtn"), composer))
        wait_for("the composer closed", lambda: self.closed(composer))

    def edit_friend_list(self, main, tree, go_to):
        """The friend-list editor from the buddy menu's Edit Group on a friend-list group: a
        friend checked through the bus's toggle action, saved, and the tree shows the move."""
        a = self.bus.a
        bus = self.bus
        t = self.t
        self.step("the friend-list editor from the buddy menu on a friend list")
        go_to(FRIEND_LIST)
        bus.press_with(SHIFT_MASK, XK_F10)
        wait_for("the buddy menu", lambda: self.find_popup(t("EditGroup1")))
        bus.press(t.key("EditGroup1"))
        editor = bus.wait_window(FRIEND_LIST)
        self.sweep(editor)
        sweep_buttons(bus, editor, self.problems)
        self.tab_order(editor, [("text", t("accListName"), False),
                                ("list", t("accListMembers"), False),
                                ("push button", t("OKBtn"), False),
                                ("push button", t("CancelBtn"), False)])
        friend = bus.wait_find(a.ROLE_CHECK_BOX, NEW_MEMBER, editor)
        if friend.getState().contains(a.STATE_CHECKED):
            raise HarnessFailure("%s is already in %s" % (NEW_MEMBER, FRIEND_LIST))
        self.step("checking a friend with the toggle action and saving")
        bus.do_action(friend, ("toggle",))
        wait_for("%s checked" % NEW_MEMBER,
                 lambda: friend.getState().contains(a.STATE_CHECKED))
        bus.do_action(bus.wait_find(a.ROLE_PUSH_BUTTON, t("OKBtn"), editor))
        wait_for("the editor closed", lambda: self.closed(editor))
        self.step("the new member in the friend list's group of the tree")

        def member_under_list():
            # The tree's rows in order: the member's row comes after the list's group and
            # before the next group (a row that expands).
            rows = [c for c in (tree.getChildAtIndex(i) for i in range(tree.childCount))
                    if c is not None and c.getRole() == a.ROLE_TABLE_CELL]
            group = None
            for row in rows:
                if row.getState().contains(a.STATE_EXPANDABLE):
                    group = row.name
                elif row.name == NEW_MEMBER:
                    return group == FRIEND_LIST
            return False
        wait_for("%s in %s in the tree" % (NEW_MEMBER, FRIEND_LIST), member_under_list)
        bus.activate(main)

    def run(self):
        a = self.bus.a
        bus = self.bus
        t = self.t
        self.step("the announcement at the start, closed with Escape")
        # parloo-sim announces the program's own version: a window with a Close button.
        notice = bus.wait_window(t("AnnCaption"))
        self.sweep(notice)
        bus.wait_find(a.ROLE_PUSH_BUTTON, t("BtnAnnouceClose"), notice)
        self.tab_order(notice, [("label", t("accAnnouncement"), False),
                                ("check box", t("chkShowAnncounce"), False),
                                ("push button", t("BtnAnnouceClose"), False)])
        bus.activate(notice)
        bus.press(XK_Escape)
        wait_for("the announcement closed with Escape", lambda: self.closed(notice))
        self.step("the sign-in page")
        main = bus.wait_window("Parloo for Facebook", exact=True)
        email = bus.wait_find(a.ROLE_TEXT, t("txtEmail"), main)
        self.sweep(main)
        self.step("typing the e-mail and password")
        # The e-mail field has the focus when the window opens.
        bus.activate(main)
        wait_for("the focus on the e-mail field",
                 lambda: email.getState().contains(a.STATE_FOCUSED))
        self.tab_order(main, [("text", t("txtEmail"), False),
                              ("password text", t("txtPassword"), False),
                              ("check box", t("chkremember"), False),
                              ("check box", t("chkAuto"), True),
                              ("link", t("lbForgotPassword"), False),
                              ("push button", t("btnSignin"), False),
                              ("push button", t("accBanner"), False)])
        bus.type_text("demo@example.com")
        wait_for("the e-mail typed", lambda: bus.text_of(email) == "demo@example.com")
        password = bus.wait_find(a.ROLE_PASSWORD_TEXT, t("txtPassword"), main)
        bus.press(XK_Tab)
        wait_for("the focus on the password field",
                 lambda: password.getState().contains(a.STATE_FOCUSED))
        bus.type_text("demo")
        self.step("signing in with Enter")
        bus.press(XK_Return)
        # On a first sign-in the program asks whether to tell friends about it.
        self.step("answering the question about telling friends")
        question = wait_for("the question after signing in", lambda: self.find_alert(
            t.last_line("msgPromote")), timeout=40)
        self.sweep(question)
        no = bus.wait_find(a.ROLE_PUSH_BUTTON, t.qt["No"], question)
        bus.focus(no)
        bus.press(XK_Return)
        wait_for("the question closed", lambda: not bus.showing(question))
        tree = bus.wait_find(a.ROLE_TREE, t("accBuddyTree"), main, timeout=40)
        bot = bus.wait_find([a.ROLE_TREE_ITEM, a.ROLE_TABLE_CELL], "Parloo Bot", tree, exact=False)
        self.swept.clear()
        self.sweep(main)

        self.step("the tree's groups close and open with Left and Right")
        bus.activate(main)  # a window manager gives the focus back when the question closes
        bus.focus(tree)
        # From the tree the round follows the window down and starts again at the top.
        self.tab_order(main, [("tree", t("accBuddyTree"), False),
                              ("link", t("accCloseRecommend"), False),
                              ("link", t("lbSendMail"), True),
                              ("link", t("lbSendWall"), True),
                              ("push button", t("accBanner"), False),
                              ("link", t("lbSignOut"), False),
                              ("text", t("accStatusBox"), False),
                              ("push button", t("btnSetStatus"), False),
                              ("push button", t("accMusicButton"), False)])
        bus.focus(tree)
        offline = bus.wait_find(a.ROLE_TABLE_CELL, t("OfflineCaption"), tree, exact=False)
        if bus.find(a.ROLE_TABLE_CELL, "Jürgen Groß", tree).description != t("accOffline"):
            raise HarnessFailure("an offline buddy's description does not say offline")
        if bot.description != t("accOnline"):
            raise HarnessFailure("an online buddy's description does not say online")
        bus.press(XK_End)
        wait_for("the last node current", lambda: bus.focused_item(tree) is not None and
                 bus.focused_item(tree).name == "Seán O'Brien")
        bus.press(XK_Left)  # to the group
        wait_for("the Offline group current",
                 lambda: bus.focused_item(tree).name == offline.name)
        bus.press(XK_Left)
        wait_for("the Offline group closed",
                 lambda: not offline.getState().contains(a.STATE_EXPANDED))
        bus.press(XK_Right)
        wait_for("the Offline group open again",
                 lambda: offline.getState().contains(a.STATE_EXPANDED))

        def current_name():
            current = bus.focused_item(tree)
            return current.name if current is not None else None

        def go_to(name_part):
            """Home, then Down until the node is current: the keyboard's way along the tree."""
            bus.activate(main)
            bus.focus(tree)
            bus.press(XK_Home)
            for _ in range(tree.childCount):
                name = current_name()
                if name_part in (name or ""):
                    return
                bus.press(XK_Down)
                wait_for("the next node current after Down", lambda: current_name() != name)
            if name_part not in (current_name() or ""):
                raise HarnessFailure("the arrow keys never reached %s" % name_part)

        self.step("opening a conversation from the tree with the keyboard")
        go_to("Parloo Bot")
        self.step("the buddy menu from Shift+F10 and the Menu key")
        self.check_buddy_menu(XK_F10, SHIFT_MASK)
        self.check_buddy_menu(XK_Menu)
        self.step("the composer from the buddy menu's Send mail")
        bus.press_with(SHIFT_MASK, XK_F10)
        wait_for("the buddy menu", lambda: self.find_popup(t("Sendmessage1")))
        bus.press(t.key("Sendmail1"))
        composer = bus.wait_window(t("msgDlgCaption"))
        # From the text, where the composer opens, down the window and round to the top.
        self.check_dialog(composer, "the composer", [
            ("text", t("accComposerText"), False), ("push button", t("msgDlgSend"), False),
            ("push button", t("CancelBtn"), False), ("text", t("lbSendto"), False),
            ("text", t("lbSubject"), False)])
        bus.activate(main)
        bus.focus(tree)
        if "Parloo Bot" not in (current_name() or ""):
            raise HarnessFailure("the tree lost its current node to the composer")
        bus.press(XK_Return)
        chat = bus.wait_window("Parloo Bot", exact=False)
        bus.activate(chat)
        box = bus.wait_find(a.ROLE_TEXT, t("accMessageTo", "Parloo Bot"), chat)
        wait_for("the focus in the message box",
                 lambda: box.getState().contains(a.STATE_FOCUSED))
        self.sweep(chat)
        # From the message box: the conversation to read, Send, the formatting buttons, the
        # pages' tabs and the page's links.
        self.tab_order(chat, [("text", t("accMessageTo", "Parloo Bot"), False),
                              ("label", t("accConversationWith", "Parloo Bot"), False),
                              ("push button", t("SendButtonCaption"), False),
                              ("push button", t("msgBoldToolTip"), False),
                              ("push button", t("msgUnderlineToolTip"), False),
                              ("push button", t("msgEmoticonTooltip"), False),
                              ("page tab list", "Parloo Bot", False),
                              ("link", t("Chatlog"), False),
                              ("link", t("SaveChatCaption"), True),
                              ("link", t("ClearHistoryCaption"), False)])

        self.step("sending a message and reading the answer")
        bus.type_text("Hello from the bus")
        bus.press(XK_Return)
        display = bus.wait_find([a.ROLE_TEXT, a.ROLE_LABEL, a.ROLE_DOCUMENT_TEXT],
                                t("accConversationWith", "Parloo Bot"), chat)
        wait_for("the message in the conversation",
                 lambda: "Hello from the bus" in bus.text_of(display))
        wait_for("the bot's answer", lambda: "Parloo Bot" in bus.text_of(display).split(
            "Hello from the bus", 1)[-1])

        self.step("a message arriving in a page the user is not reading is announced")
        go_to("Chloé Dubois")
        bus.press(XK_Return)
        wait_for("Chloé's page",
                 lambda: bus.find(a.ROLE_TEXT, t("accMessageTo", "Chloé Dubois"), chat))
        bus.activate(chat)
        bus.press_with_ctrl(ord("1"))  # back to the bot's page
        wait_for("the bot's page in front", lambda: bus.has_focus(box))
        bus.events.clear()
        bus.type_text("Are you there?")
        bus.press(XK_Return)
        bus.press_with_ctrl(ord("2"))  # the answer will come while Chloé's page is read
        wait_for("the announcement of the bot's answer", lambda: bus.saw(
            "object:property-change:accessible-description",
            t("accConversationWith", "Parloo Bot"), t("accNewMessage", "Parloo Bot")))
        bus.activate(main)

        self.step("the chat log viewer from the buddy menu's Show Chat History")
        go_to("Parloo Bot")
        bus.press_with(SHIFT_MASK, XK_F10)
        wait_for("the buddy menu", lambda: self.find_popup(t("Sendmessage1")))
        bus.press(t.key("ShowChatHistory1"))
        history = t("msgChatHistoryCaption", "Parloo Bot")
        self.check_dialog(bus.wait_window(history), "the chat log viewer", [
            ("text", t("accLogSearch"), False), ("check box", t("accLogSearchAll"), False),
            ("push button", t("accLogSearchButton"), False), ("label", history, False)])
        bus.activate(main)

        self.step("setting a status")
        status = bus.wait_find(a.ROLE_TEXT, t("accStatusBox"), main)
        bus.focus(status)
        bus.type_text("reading the bus")
        wait_for("the status typed", lambda: bus.text_of(status) == "reading the bus")
        bus.events.clear()
        bus.do_action(bus.wait_find(a.ROLE_PUSH_BUTTON, t("btnSetStatus"), main))
        # The field is greyed while the status goes out and comes back when it is done.
        wait_for("the status sent", lambda: bus.saw("object:state-changed:enabled",
                                                    t("accStatusBox"))
                 and status.getState().contains(a.STATE_ENABLED))
        if self.find_alert(t("msgSetStatusFail")):
            raise HarnessFailure("setting the status failed")

        self.write_to_friend(go_to)
        self.edit_friend_list(main, tree, go_to)
        self.reach_presence_popup(chat)

        self.step("preferences from the Tools menu")
        dlg = self.open_preferences(main)
        self.sweep(dlg)
        order = self.tab_order(dlg)
        ends = [("tree", t("accPreferencePages")), ("push button", t("btnDefault")),
                ("push button", t("PreferencesOKBtn")),
                ("push button", t("PreferencesCancelBtn"))]
        if order[:1] + order[-3:] != ends:
            self.problems.append("Preferences: the Tab order does not start at the pages and "
                                 "end with the buttons: %s" % order)
        box = bus.wait_find(a.ROLE_CHECK_BOX, t("chkShowLastMsg"), dlg)
        before = box.getState().contains(a.STATE_CHECKED)
        bus.focus(box)
        bus.press(XK_space)
        wait_for("the check box toggled with Space",
                 lambda: box.getState().contains(a.STATE_CHECKED) != before)
        bus.do_action(bus.wait_find(a.ROLE_PUSH_BUTTON, t("PreferencesOKBtn"), dlg))
        wait_for("Preferences closed", lambda: not bus.showing(dlg))
        self.step("the changed setting kept; Escape closes Preferences")
        dlg = self.open_preferences(main)
        box = bus.wait_find(a.ROLE_CHECK_BOX, t("chkShowLastMsg"), dlg)
        if box.getState().contains(a.STATE_CHECKED) == before:
            raise HarnessFailure("the changed setting was not kept")
        bus.activate(dlg)
        bus.press(XK_Escape)
        wait_for("Preferences closed with Escape", lambda: not bus.showing(dlg))
        bus.activate(main)

        self.step("the font dialog from Preferences")
        dlg = self.open_preferences(main)
        bus.do_action(bus.find(a.ROLE_PUSH_BUTTON, t("lbSendMessage"), dlg,
                               showing_only=False))
        # The boxes are edited in their text fields, named after their labels.
        self.check_dialog(bus.wait_window(t("FontCaption")), "the font dialog", [
            ("text", t("lbFontName"), False), ("text", t("lbFontSize"), False),
            ("push button", t("Shape1"), False),
            ("text", t("accFontSample"), False), ("push button", t("OKBtn"), False),
            ("push button", t("CancelBtn"), False)])
        if not self.closed(dlg):
            bus.do_action(bus.wait_find(a.ROLE_PUSH_BUTTON, t("PreferencesCancelBtn"), dlg))
            wait_for("Preferences closed", lambda: self.closed(dlg))

        self.step("About from the Help menu with its mnemonics")
        bus.activate(main)
        bus.press_with(ALT_MASK, t.key("Help1"))
        wait_for("the Help menu open", lambda: bus.find(a.ROLE_MENU_ITEM, t("About1"), main))
        bus.press(t.key("About1"))
        self.check_dialog(bus.wait_window(t("AboutCaption")), "About",
                          [("push button", t("AboutOKButton"), False)])
        bus.activate(main)

        self.step("signing out")
        bus.do_action(bus.wait_find([a.ROLE_LINK, a.ROLE_PUSH_BUTTON], t("lbSignOut"), main))
        bus.wait_find(a.ROLE_TEXT, t("txtEmail"), main)
        self.step("the sweep of every window")
        if self.problems:
            unique = list(dict.fromkeys(self.problems))
            raise HarnessFailure("accessibility problems:\n  " + "\n  ".join(unique))

        self.step("leaving the program from the Messenger menu with its mnemonics")
        bus.activate(main)
        bus.press_with(ALT_MASK, t.key("Messenger1"))
        wait_for("the Messenger menu open", lambda: bus.find(a.ROLE_MENU_ITEM, t("Exit1"), main))
        bus.press(t.key("Exit1"))
        code = wait_for("parloo ended", lambda: self.parloo.poll() is not None and
                        (self.parloo.returncode,))
        if code[0] != 0:
            with open(os.path.join(self.home, "parloo.log"), encoding="utf-8",
                      errors="replace") as f:
                raise HarnessFailure("parloo ended with %s:\n%s" % (code[0], f.read()[-4000:]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of parloo and parloo-sim")
    parser.add_argument("--keep", action="store_true", help="keep the profile folder")
    parser.add_argument("--language", default="English", choices=sorted(Texts.QT),
                        help="the program's language setting")
    parser.add_argument("--langs", default=os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "..", "..", "..", "data", "Langs"),
        help="the folder of the language files")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdpyinfo", "dbus-daemon", "dbus-send", "xdotool"):
        if shutil.which(tool) is None:
            print("%s is missing (./dev setup installs it)" % tool)
            return 1
    h = Harness(args)
    try:
        h.start()
        h.run()
        print("all steps passed")
        return 0
    except Exception as e:
        print("FAILED at step \"%s\": %s" % (h.step_name, e))
        try:
            print("last events on the bus:")
            for ev in h.bus.events[-15:]:
                print("  %s" % (ev,))
            for w in h.bus.windows():
                print("\n".join(h.bus.dump(w)))
        except Exception:
            pass
        return 1
    finally:
        h.stop()


if __name__ == "__main__":
    sys.exit(main())
