#!/usr/bin/python3
"""What a screen reader reads of the program, screen by screen.

Starts the real program as the harness program (the same program, playing a song from the
start), its window on an X display with the toolkit's accessibility bridge on, over a temporary
data folder and a songs folder of a few tones, and reads its accessible tree from outside, as a
screen reader does, through AT-SPI. It visits every screen and every layer: the four tabs (Home, Search, Downloads, Settings, and the Settings page further down: the
profiles card, the accent colours, the background styles, the sliders and the cover-art switch,
each brought into view by moving the focus to it), Home's sort menu, the account page, the
new-playlist dialog, the playlist page with its rename dialog, delete confirmation, add-songs
sheet and a row's add-to-playlist sheet, a Downloads row's menu with its delete confirmation and
its add-to-playlist sheet, the full-screen player and its Up next list, the profiles card's
new-profile dialog and delete confirmation, and the account page's delete-account dialog once
signed up at the companion server. It drives the program through the controls' own accessible
actions (a tab's press, the move of the focus), or, where none is offered, through the window's
keys; each dialog is cancelled once read, except where acting on it leads to the next one.

On every screen it lists each control a person can use (buttons, toggles, check boxes,
sliders, list items, tabs, text fields, menu items) that has no name, and the controls the
screen must offer under their names ("Play" or "Pause", "Next song", "Previous song", ...) and
states (the chosen one of a group of choices, a slider's value). A dialog, sheet or menu must be
named and be all that is read while it is open. In the full-screen player each control must be
read once, in the order drawn (top to bottom, left to right).
It reports screen by screen and fails when a screen cannot be reached or misses anything.

Usage: screen_reader_test.py PROGRAM [COMPANION_SERVER]
The companion server, when given, is where the account page signs up (its delete-account dialog
is read only when signed in).
It starts an X display of its own (Xvfb: the offscreen platform exposes no accessible tree)
and uses the session bus it runs under (it starts one when there is none); the accessibility
bus is started through that bus's activation (at-spi-bus-launcher).
"""

import ctypes
import ctypes.util
import math
import os
import select
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import wave

import pyatspi

STEP_S = 15.0  # how long one step (a page sliding in, a dialog opening) may take to show
FIND_S = 5.0  # how long a control to press may take to show once its page is there
START_S = 60.0  # how long the program may take to appear on the accessibility bus
MAX_NODES = 4000  # a tree larger than this is a runaway list: the walk stops there

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON: "push button",
    pyatspi.ROLE_TOGGLE_BUTTON: "toggle button",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_RADIO_BUTTON: "radio button",
    pyatspi.ROLE_SLIDER: "slider",
    pyatspi.ROLE_SPIN_BUTTON: "spin button",
    pyatspi.ROLE_LIST_ITEM: "list item",
    pyatspi.ROLE_PAGE_TAB: "page tab",
    pyatspi.ROLE_ENTRY: "text field",
    pyatspi.ROLE_PASSWORD_TEXT: "password field",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_CHECK_MENU_ITEM: "menu item",
    pyatspi.ROLE_RADIO_MENU_ITEM: "menu item",
    pyatspi.ROLE_COMBO_BOX: "combo box",
    pyatspi.ROLE_LINK: "link",
}
TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT}
LAYER_ROLES = {pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_WINDOW, pyatspi.ROLE_POPUP_MENU}
BUTTONS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_LINK}

SONGS = ["Akdeniz", "Blue Hour", "Night Road"]
FIRST_PROFILE = "Varsayılan"  # the profile the program makes at its first start
PROFILE = "Guest"  # the profile the test makes, and its account's name


# --- The program and its folders ---

def write_tone(path, seconds, frequency):
    """A mono 16-bit WAV tone: a song the songs folder scan picks up."""
    rate = 8000
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = bytearray()
        for i in range(int(rate * seconds)):
            frames += struct.pack("<h", int(8000 * math.sin(2 * math.pi * frequency * i / rate)))
        out.writeframes(bytes(frames))


def start_display():
    """A virtual X display on a free number (the server picks it: no race with other tests)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as answer:
        while not number.endswith(b"\n"):
            chunk = answer.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        server.kill()
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return server


def choose_preferences(data, server):
    """The language and the server chosen as the user does it, in the preference store: English
    (the program starts in Turkish until one is chosen) and the companion server's address."""
    with sqlite3.connect(os.path.join(data, "preferences.sqlite")) as store:
        store.execute("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, "
                      "value) WITHOUT ROWID")
        store.execute("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES ('app_locale', 'text', 'en')")
        if server:
            store.execute("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES ('server_address', 'text', ?)",
                          (server,))
    store.close()


def start_program(program, work, server):
    music = os.path.join(work, "music")
    os.makedirs(os.path.join(work, "data"))
    os.makedirs(music)
    choose_preferences(os.path.join(work, "data"), server)
    for i, title in enumerate(SONGS):
        write_tone(os.path.join(music, title + ".wav"), 120.0, 330 + 110 * i)
    env = dict(os.environ)
    env.update({
        "VIREL_DATA_DIR": os.path.join(work, "data"),
        "VIREL_MUSIC_DIR": music,
        "VIREL_APP_DIR": os.path.join(work, "app"),
        "VIREL_AUDIO_OUTPUT": "null",
        # A song in play from the start: the mini player and the full-screen player have one.
        "VIREL_BENCH_PLAY": os.path.join(music, SONGS[0] + ".wav"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
    })
    env.pop("QT_LOGGING_RULES", None)
    return subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def start_server(path, work):
    """The companion server on a free loopback port, with accounts of its own: (process, address),
    the address None when it did not start."""
    server = subprocess.Popen([path, "--port", "0", "--data", os.path.join(work, "server"),
                               "--hash-rounds", "1000"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    end = time.monotonic() + STEP_S
    line = b""
    while time.monotonic() < end and server.poll() is None:
        ready, _, _ = select.select([server.stdout], [], [], 0.25)
        if ready:
            line = server.stdout.readline()
            if line.startswith(b"listening on "):
                return server, line[len(b"listening on "):].decode().strip()
    return server, None


# --- Keys, sent through the X display's test extension (a key press of the keyboard) ---

class WindowAttributes(ctypes.Structure):
    """Xlib's XWindowAttributes, up to the field read here."""
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("window_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int)]


class Keyboard:
    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display to send keys to (DISPLAY=%s)" % os.environ.get("DISPLAY"))

    def focus_program(self, pid):
        """Gives the keyboard to the program's shown window, as a window manager does when it
        comes up (the bare display has none). False when it has no shown window."""
        x11 = self.x11
        ulong, pointer = ctypes.c_ulong, ctypes.POINTER
        x11.XDefaultRootWindow.restype = ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ulong, pointer(ulong), pointer(ulong),
                                   pointer(pointer(ulong)), pointer(ctypes.c_uint)]
        x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ulong, ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                           ulong, pointer(ulong), pointer(ctypes.c_int), pointer(ulong),
                                           pointer(ulong), pointer(ctypes.c_void_p)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ulong, ctypes.c_void_p]
        x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ulong]
        x11.XFree.argtypes = [ctypes.c_void_p]
        root = x11.XDefaultRootWindow(self.display)
        wm_pid = x11.XInternAtom(self.display, b"_NET_WM_PID", 1)
        root_out, parent_out = ulong(), ulong()
        children, count = pointer(ulong)(), ctypes.c_uint()
        if not wm_pid or not x11.XQueryTree(self.display, root, ctypes.byref(root_out), ctypes.byref(parent_out),
                                            ctypes.byref(children), ctypes.byref(count)):
            return False
        found = False
        for i in range(count.value):
            window = children[i]
            kind, size, items, after = ulong(), ctypes.c_int(), ulong(), ulong()
            data = ctypes.c_void_p()
            if x11.XGetWindowProperty(self.display, window, wm_pid, 0, 1, 0, 6, ctypes.byref(kind),
                                      ctypes.byref(size), ctypes.byref(items), ctypes.byref(after),
                                      ctypes.byref(data)) != 0 or not data.value:
                continue
            owner = ctypes.cast(data, pointer(ulong))[0] if items.value else None
            x11.XFree(data)
            # XWindowAttributes: map_state is the int after colormap and map_installed.
            attributes = (ctypes.c_char * 256)()
            if owner != pid or not x11.XGetWindowAttributes(self.display, window, attributes):
                continue
            offset = WindowAttributes.map_state.offset
            if ctypes.c_int.from_buffer(attributes, offset).value == 2:  # IsViewable
                x11.XSetInputFocus(self.display, window, 1, 0)  # RevertToPointerRoot, CurrentTime
                found = True
        if children:
            x11.XFree(children)
        x11.XFlush(self.display)
        return found

    def press(self, combo, pause=0.15):
        """A key with its modifiers, e.g. "Control_L+1", "Escape", "Shift_L+F10"; then a pause for
        what it does to show."""
        codes = []
        for name in combo.split("+"):
            sym = self.x11.XStringToKeysym(name.encode())
            code = self.x11.XKeysymToKeycode(self.display, sym)
            if not code:
                raise RuntimeError("no key for %r" % name)
            codes.append(code)
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)
        time.sleep(pause)

    # The keys of a US keyboard (the virtual display's) that type these signs.
    SIGNS = {" ": "space", ".": "period", "/": "slash", ":": "Shift_L+semicolon", "@": "Shift_L+2", "-": "minus"}

    def type(self, text):
        for letter in text:
            # The display hands the program its keys in the order sent: no wait between letters.
            if letter in self.SIGNS:
                self.press(self.SIGNS[letter], pause=0.01)
            elif letter.isupper():
                self.press("Shift_L+" + letter.lower(), pause=0.01)
            else:
                self.press(letter, pause=0.01)
        time.sleep(0.15)


# --- Reading the tree ---

class Node:
    """One accessible as read at one moment: what a reader would say of it."""

    def __init__(self, acc, role, name, states, path):
        self.acc, self.role, self.name, self.states, self.path = acc, role, name, states, path

    def showing(self):
        return pyatspi.STATE_SHOWING in self.states

    def interactive(self):
        if self.role == pyatspi.ROLE_TEXT:
            return pyatspi.STATE_EDITABLE in self.states
        return self.role in INTERACTIVE

    def kind(self):
        if self.role == pyatspi.ROLE_TEXT:
            return "text field"
        return INTERACTIVE.get(self.role, pyatspi.Accessible.getRoleName(self.acc) if self.acc else "?")

    def where(self):
        """Its place in the tree and in the window, for finding it in the code."""
        place = ""
        try:
            place = " (x %d, y %d, %d x %d)" % extents(self) if extents(self) else ""
        except Exception:
            pass
        return (" > ".join(self.path) or "(window)") + place


def extents(node):
    """Where the node is drawn, on the screen: (x, y, width, height). The screen's coordinates, as
    the bridge's window coordinates give a wrong size. None when it tells no place."""
    try:
        box = node.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:  # no place of its own, or gone meanwhile
        return None
    return box.x, box.y, box.width, box.height


def read_tree(app):
    """Every accessible under the application, depth first (its windows included)."""
    nodes = []

    def visit(acc, path):
        if len(nodes) >= MAX_NODES or acc is None:
            return
        try:
            role = acc.getRole()
            name = (acc.name or "").strip()
            states = set(acc.getState().getStates())
            count = acc.childCount
        except Exception:  # it went away while being read (a closing popup)
            return
        nodes.append(Node(acc, role, name, states, path))
        label = name or acc.getRoleName()
        for i in range(count):
            try:
                child = acc.getChildAtIndex(i)
            except Exception:
                continue
            visit(child, path + [label])

    for i in range(app.childCount):
        visit(app.getChildAtIndex(i), [])
    return nodes


def shown(nodes):
    return [n for n in nodes if n.showing()]


def find(nodes, names, roles=None):
    """The first showing node named one of `names` (exactly, or starting with it and a comma)."""
    for n in shown(nodes):
        if roles is not None and n.role not in roles:
            continue
        for wanted in names:
            if n.name == wanted or n.name.startswith(wanted + ","):
                return n
    return None


def act(node, preferred=("Press", "press", "Toggle", "toggle", "click", "activate", "SetFocus")):
    """Runs the node's press (or its first) action; False when it offers none."""
    try:
        action = node.acc.queryAction()
    except NotImplementedError:
        return False
    names = [action.getName(i) for i in range(action.nActions)]
    if not names:
        return False
    for wanted in preferred:
        if wanted in names:
            return action.doAction(names.index(wanted))
    return action.doAction(0)


def menu_action(node):
    """Runs the node's menu action; False when it offers none (the toolkit gives a list item
    only its press, the focus and the actions the program adds)."""
    try:
        action = node.acc.queryAction()
    except NotImplementedError:
        return False
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("ShowMenu", "showMenu", "menu"):
        if wanted in names:
            return action.doAction(names.index(wanted))
    return False


def inside(nodes, node):
    """The nodes within `node` (its children, theirs, ...)."""
    return [n for n in nodes if n.path[:len(node.path) + 1] == node.path + [node.name]]


# --- The test ---

class Reader:
    def __init__(self, app, keys):
        self.app, self.keys = app, keys
        self.reports = []  # (screen, reached, lines, seconds since the start)
        self.started = time.monotonic()

    def tree(self):
        return read_tree(self.app)

    def wait(self, ready, seconds=STEP_S):
        """Reads the tree until `ready(nodes)` answers something; None when it never does."""
        end = time.monotonic() + seconds
        while True:
            nodes = self.tree()
            found = ready(nodes)
            if found:
                return found
            if time.monotonic() > end:
                return None
            time.sleep(0.25)

    def press(self, names, roles=None, key=None, then=None):
        """Presses the control named one of `names` through its action, or sends `key`.
        Returns how it was done, or None when neither worked (`then` never held)."""
        target = self.wait(lambda nodes: find(nodes, names, roles), seconds=2.0 if key else FIND_S)
        tried = []
        if target is not None and act(target):
            if then is None or self.wait(then):
                return 'the action of "%s" (%s)' % (target.name, target.kind())
            tried.append('its action did nothing')
        elif target is not None:
            tried.append('"%s" offers no action' % target.name)
        else:
            tried.append("no showing control named %s" % " or ".join('"%s"' % n for n in names))
        if key:
            self.keys.press(key)
            if then is None or self.wait(then):
                return "the key %s" % key
            tried.append("the key %s did nothing" % key)
        self.last_failure = "; ".join(tried)
        return None

    def choose_from_row_menu(self, title, entry, then):
        """Opens the menu of the song row `title` (its menu action where it has one, else its
        "More options" button) and presses the menu item `entry` (with no entry, only opens it),
        until `then` holds. None when it did; else what went wrong."""
        row = self.wait(lambda nodes: find(nodes, [title], {pyatspi.ROLE_LIST_ITEM}), seconds=3.0)
        if row is None:
            return 'no song row named "%s, ..." to open the menu of' % title
        more = find(inside(self.tree(), row), ["More options"], BUTTONS)
        if not menu_action(row) and not (more and act(more)):
            return 'the row "%s" offers no menu action and no "More options" button' % row.name
        if entry is None:
            return None if self.wait(then) else 'the row "%s"\'s menu did not open' % row.name
        item = self.wait(lambda nodes: find(nodes, [entry], {pyatspi.ROLE_MENU_ITEM}))
        if item is None:
            return 'the row\'s menu has no menu item "%s"' % entry
        if not act(item) or not self.wait(then):
            return 'the menu item "%s" did nothing' % entry
        return None

    def reach(self, names, roles=None):
        """Moves the focus to the control named one of `names` anywhere on the page, as a reader
        user does with the reader's own move (the page scrolls it into view), and waits until it
        is shown with the focus. Returns how, or None (see last_failure)."""
        def anywhere(nodes):
            for n in nodes:
                if (roles is None or n.role in roles) and any(n.name == w or n.name.startswith(w + ",")
                                                              for w in names):
                    return n
            return None
        target = self.wait(anywhere, seconds=FIND_S)
        if target is None:
            self.last_failure = "no control named %s on the page" % " or ".join('"%s"' % n for n in names)
            return None
        try:
            target.acc.queryComponent().grabFocus()
        except Exception as error:
            self.last_failure = 'the focus could not be moved to "%s" (%s)' % (target.name, error)
            return None
        there = self.wait(lambda nodes: (lambda n: n is not None and pyatspi.STATE_FOCUSED in n.states)(
            find(nodes, [target.name], {target.role})))
        if not there:
            self.last_failure = 'the focus moved to "%s" did not bring it into view' % target.name
            return None
        return 'the reader\'s move of the focus to "%s" (%s)' % (target.name, target.kind())

    def type_into(self, names, text):
        """Types `text` into the field named one of `names` once it has the focus (letters sent
        before the field has it are lost). False when it never gets it."""
        field = lambda nodes: (lambda f: f is not None and pyatspi.STATE_FOCUSED in f.states)(
            find(nodes, names, TEXT_ROLES | {pyatspi.ROLE_PASSWORD_TEXT}))
        nodes = self.tree()
        if not field(nodes):
            target = find(nodes, names, TEXT_ROLES | {pyatspi.ROLE_PASSWORD_TEXT})
            if target is None:
                return False
            target.acc.queryComponent().grabFocus()
            if not self.wait(field):
                return False
        self.keys.press("Control_L+a")
        self.keys.type(text)
        return True

    def read_layer(self, screen, names, roles, layer, expected):
        """Opens the dialog or sheet `layer` with the control named one of `names`, reads it as
        `screen` and cancels it. None when it did not open; else whether it closed again."""
        how = self.press(names, roles, then=lambda nodes: find(nodes, [layer], LAYER_ROLES))
        if how is None:
            self.unreached(screen, self.last_failure)
            return None
        self.check(screen, how, expected, layer=layer)
        return self.cancel(layer)

    def cancel(self, layer):
        """Closes the dialog or sheet `layer` by its Cancel button, or by Esc where it has none;
        True once it has gone."""
        gone = lambda nodes: not find(nodes, [layer], LAYER_ROLES)
        nodes = self.tree()
        dialog = find(nodes, [layer], LAYER_ROLES)
        if dialog is None:
            return True
        cancel = find(inside(nodes, dialog), ["Cancel"], BUTTONS)
        if cancel is None or not act(cancel):
            self.keys.press("Escape")
        return bool(self.wait(gone))

    def back_to_tabs(self):
        """Esc until no page, dialog or sheet is over the tabs."""
        for _ in range(4):
            if self.wait(lambda nodes: not layers(nodes) and find(nodes, ["Home"], {pyatspi.ROLE_PAGE_TAB}),
                         seconds=1.0):
                return
            self.keys.press("Escape")

    def check(self, screen, how, expected=(), layer=None, extra=None):
        """Reads the screen once what it must show is there (a sheet still filling on a busy
        machine is not read half made), and files its report."""
        if expected:
            self.wait(lambda ns: all(find(shown(ns), names, roles) for names, roles, _ in expected))
        nodes = self.tree()
        lines = ["reached through %s" % how]
        visible = shown(nodes)
        scope = visible
        if layer is not None:
            dialog = self.wait(lambda ns: find(ns, [layer], LAYER_ROLES), seconds=3.0)
            if dialog is None:
                lines.append('MISSING: a dialog or sheet named "%s" (the layer a reader is held in)' % layer)
            else:
                inside = [n for n in visible if n.path[:len(dialog.path) + 1] == dialog.path + [dialog.name]]
                behind = [n for n in visible if n.interactive() and n not in inside and n is not dialog]
                for n in behind[:10]:
                    lines.append('BEHIND THE LAYER: %s "%s" at %s is still read' % (n.kind(), n.name, n.where()))
                if len(behind) > 10:
                    lines.append("BEHIND THE LAYER: ... and %d more" % (len(behind) - 10))
                scope = inside
        for n in scope:
            if n.interactive() and not n.name:
                lines.append("UNNAMED: %s at %s" % (n.kind(), n.where()))
        for names, roles, what in expected:
            if not find(scope, names, roles):
                lines.append("MISSING: %s named %s" % (what, " or ".join('"%s"' % x for x in names)))
        if extra:
            lines.extend(extra(scope))
        controls = sum(1 for n in scope if n.interactive())
        lines.append("%d controls read" % controls)
        self.reports.append((screen, True, lines, time.monotonic() - self.started))

    def unreached(self, screen, why):
        self.reports.append((screen, False, ["NOT REACHED: " + why], time.monotonic() - self.started))


def layers(nodes):
    return [n for n in shown(nodes) if n.role in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_POPUP_MENU)]


def selected_tab(nodes, name):
    """Whether the tab `name` is read as selected; also true when no tab of that name is read at
    all (its page is then told apart by what it shows)."""
    tab_node = find(nodes, [name], {pyatspi.ROLE_PAGE_TAB})
    return tab_node is None or pyatspi.STATE_SELECTED in tab_node.states


def tab_selected(name):
    def check(scope):
        tab_node = find(scope, [name], {pyatspi.ROLE_PAGE_TAB})
        if tab_node is not None and pyatspi.STATE_SELECTED not in tab_node.states:
            return ['NOT SELECTED: the tab "%s" of the page shown is not read as selected' % name]
        return []
    return check


def tab(name):
    return ([name], {pyatspi.ROLE_PAGE_TAB}, "a page tab")


def button(*names):
    return (list(names), BUTTONS, "a button")


def slider_reads(prefix):
    """A slider that says what it sets and its value: "Volume, 90 %"."""
    def check(scope):
        for n in scope:
            if n.role == pyatspi.ROLE_SLIDER and n.name.startswith(prefix):
                try:
                    n.acc.queryValue()
                except NotImplementedError:
                    return ['NO VALUE: the slider "%s" tells no value' % n.name]
                return []
        return ['MISSING: a slider named "%s, ..."' % prefix]
    return check


def mini_player_opens(scope):
    """The mini player: a button "Now playing: title, artist" that tells it opens the player."""
    mini = find(scope, ["Now playing: " + SONGS[0]], BUTTONS)
    if mini is None:
        return ['MISSING: the mini player as a button named "Now playing: %s, ..."' % SONGS[0]]
    if "player" not in (mini.acc.description or ""):
        return ['NOT TOLD: the mini player "%s" does not tell that it opens the player (description "%s")'
                % (mini.name, mini.acc.description or "")]
    return []


def one_chosen(*names, roles=frozenset({pyatspi.ROLE_RADIO_BUTTON})):
    """A group of choices (radio buttons unless told), each read by its name, one of them checked."""
    def check(scope):
        found = [find(scope, [name], roles) for name in names]
        lines = ['MISSING: a choice named "%s"' % name for name, n in zip(names, found) if n is None]
        chosen = [n.name for n in found if n is not None and pyatspi.STATE_CHECKED in n.states]
        if not lines and len(chosen) != 1:
            lines.append("NO STATE: of the choices %s, %d are read as checked (%s), not one"
                         % (", ".join(names), len(chosen), ", ".join(chosen) or "none"))
        return lines
    return check


def checked(name, roles, on=True):
    """The control `name` is read as checked (or as not checked)."""
    def check(scope):
        n = find(scope, [name], roles)
        if n is None:
            return ['MISSING: a control named "%s"' % name]
        if (pyatspi.STATE_CHECKED in n.states) != on:
            return ['NO STATE: "%s" is %sread as checked' % (n.name, "not " if on else "")]
        return []
    return check


def drawn_before(a, b):
    """Whether the box `a` comes before the box `b` in the order a page is drawn and read: top to
    bottom, and left to right within a row (boxes side by side, their heights overlapping)."""
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    if min(ay + ah, by + bh) - max(ay, by) > 0:
        return ax + aw / 2.0 < bx + bw / 2.0
    return ay < by


def read_once_in_drawn_order(scope):
    """Each control is read once (no two controls read by the same role and name), and the
    controls are read in the order they are drawn."""
    controls = [n for n in scope if n.interactive()]
    lines = []
    seen = {}
    for n in controls:
        key = (n.role, n.name)
        if key in seen:
            lines.append('READ TWICE: %s "%s" at %s and at %s' % (n.kind(), n.name, seen[key].where(), n.where()))
        else:
            seen[key] = n
    boxes = [extents(n) for n in controls]
    for n, box in zip(controls, boxes):
        if box is None:
            lines.append('NO PLACE: %s "%s" at %s tells no place on the screen' % (n.kind(), n.name, n.where()))
    controls, boxes = [n for n, b in zip(controls, boxes) if b], [b for b in boxes if b]
    for i in range(len(controls)):
        for j in range(i + 1, len(controls)):
            if drawn_before(boxes[j], boxes[i]):
                lines.append('OUT OF ORDER: "%s" is read before "%s", but drawn after it (at %s and %s)'
                             % (controls[i].name, controls[j].name, controls[i].where(), controls[j].where()))
    if lines:
        lines.append("read: " + ", ".join('"%s"' % n.name for n in controls))
    return lines


TITLE_BAR = {"Minimise", "Maximise", "Restore", "Close"}


def alone_over_the_page(name):
    """The panel `name`, drawn over a page, is all of it that is read (the window's title bar
    aside): nothing of the page under it."""
    def check(scope):
        panel = find(scope, [name], {pyatspi.ROLE_PANEL, pyatspi.ROLE_FILLER})
        if panel is None:
            return ['MISSING: a panel named "%s"' % name]
        behind = [n for n in scope if n.interactive() and n.name not in TITLE_BAR and n not in inside(scope, panel)]
        return ['BEHIND THE LIST: %s "%s" at %s is still read' % (n.kind(), n.name, n.where()) for n in behind[:10]]
    return check


def both(*checks):
    return lambda scope: [line for c in checks for line in c(scope)]


def song_rows(scope):
    rows = [n for n in scope if n.role == pyatspi.ROLE_LIST_ITEM]
    if not any(any(n.name.startswith(title + ",") for title in SONGS) for n in rows):
        return ['MISSING: song rows read as list items named "title, artist" (e.g. "%s, ...")' % SONGS[1]]
    return []


def radio(name):
    return ([name], {pyatspi.ROLE_RADIO_BUTTON}, "a radio button")


def menu_item(name):
    return ([name], {pyatspi.ROLE_MENU_ITEM}, "a menu item")


def slider(name):
    return ([name], {pyatspi.ROLE_SLIDER}, "a slider")


def field(name):
    return ([name], TEXT_ROLES | {pyatspi.ROLE_PASSWORD_TEXT}, "a text field")


def run(reader, server):
    r = reader
    play = (["Play", "Pause"], BUTTONS, "the play control")
    tabs = [tab("Home"), tab("Search"), tab("Downloads"), tab("Settings")]
    gone = lambda layer: (lambda nodes: not find(nodes, [layer], LAYER_ROLES))

    # The tabs: each through its tab's action, or Ctrl+1 ... Ctrl+4.
    for index, (name, expected) in enumerate([
            ("Home", tabs + [play, button("Next song"), button("New Playlist"), button("Import playlist")]),
            ("Search", [(["Search song or artist...", "Search songs, artists or videos…", "Search"],
                         TEXT_ROLES, "the search field")]),
            ("Downloads", []),
            ("Settings", [button("Sign In / Sign Up", "Manage Account"), radio("Türkçe"), radio("English")])]):
        how = r.press([name], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+%d" % (index + 1),
                      then=lambda nodes, name=name: selected_tab(nodes, name))
        time.sleep(0.5)
        if how is None:
            r.unreached(name, r.last_failure)
            continue
        checks = [tab_selected(name)] + ([song_rows] if name == "Downloads" else []) + \
            ([mini_player_opens] if name == "Home" else []) + \
            ([one_chosen("Türkçe", "English"), checked("English", {pyatspi.ROLE_RADIO_BUTTON})]
             if name == "Settings" else [])
        r.check(name, how, expected, extra=both(*checks))

    # The Settings page further down, each part brought into view by moving the focus to it:
    # the profiles card, the accent colours and background styles, the sliders and the cover art,
    # and the Desktop section's settings.
    r.back_to_tabs()
    r.press(["Settings"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+4")
    for screen, target, expected, extra in [
            ("Settings: profiles", radio(FIRST_PROFILE), [radio(FIRST_PROFILE), button("New Profile")],
             checked(FIRST_PROFILE, {pyatspi.ROLE_RADIO_BUTTON})),
            ("Settings: accent colour", radio("Accent colour 1"),
             [radio("Accent colour 1"), radio("Accent colour 16")],
             one_chosen(*["Accent colour %d" % i for i in range(1, 17)])),
            ("Settings: background style", radio("Gradient"),
             [radio("Classic"), radio("Pure Black"), radio("Gradient")],
             one_chosen("Classic", "Pure Black", "Gradient")),
            ("Settings: corner radius, scale and cover art", (["Cover art"], {pyatspi.ROLE_CHECK_BOX}, "a check box"),
             [slider("Corner radius"), slider("UI scale"), (["Cover art"], {pyatspi.ROLE_CHECK_BOX}, "a check box")],
             both(slider_reads("Corner radius"), slider_reads("UI scale"),
                  checked("Cover art", {pyatspi.ROLE_CHECK_BOX}))),
            # The Desktop section: without a tray on this bus the tray setting is read with why it
            # cannot be chosen; the song notifications are on by default.
            ("Settings: desktop", (["Song notifications"], {pyatspi.ROLE_CHECK_BOX}, "a check box"),
             [(["Keep playing in the tray when the window is closed"], {pyatspi.ROLE_CHECK_BOX}, "a check box"),
              (["Song notifications"], {pyatspi.ROLE_CHECK_BOX}, "a check box")],
             both(checked("Song notifications", {pyatspi.ROLE_CHECK_BOX}),
                  checked("Keep playing in the tray when the window is closed", {pyatspi.ROLE_CHECK_BOX}, on=False)))]:
        how = r.reach(target[0], target[1])
        if how is None:
            r.unreached(screen, r.last_failure)
        else:
            r.check(screen, how, expected, extra=extra)

    # The sort menu of Home's songs.
    r.back_to_tabs()
    r.press(["Home"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+1")
    how = r.press(["Sort songs"], BUTTONS, then=lambda nodes: find(nodes, ["Sort by"], LAYER_ROLES))
    if how is None:
        r.unreached("Sort menu", r.last_failure)
    else:
        r.check("Sort menu", how, [menu_item("Date added"), menu_item("Title"), menu_item("Artist"),
                                   menu_item("Album")], layer="Sort by",
                extra=both(one_chosen("Date added", "Title", "Artist", "Album", roles={pyatspi.ROLE_MENU_ITEM}),
                           checked("Date added", {pyatspi.ROLE_MENU_ITEM})))
    r.back_to_tabs()

    # The account page, from the Settings tab's account card (at the page's top, reached as the
    # other cards were).
    r.press(["Settings"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+4")
    how = r.reach(["Sign In / Sign Up", "Manage Account"], BUTTONS) and r.press(
        ["Sign In / Sign Up", "Manage Account"], BUTTONS,
        then=lambda nodes: not find(nodes, ["Settings"], {pyatspi.ROLE_PAGE_TAB}))
    if how is None:
        r.unreached("Account page", r.last_failure)
    else:
        r.check("Account page", how, [button("Back", "Close")])
    r.back_to_tabs()

    # The new-playlist dialog, from Home; a name typed and Enter make the playlist.
    r.press(["Home"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+1")
    how = r.press(["New Playlist"], BUTTONS, then=layers)
    if how is None:
        r.unreached("New playlist dialog", r.last_failure)
    else:
        r.check("New playlist dialog", how, [field("Playlist name"), button("Create"), button("Cancel")],
                layer="New Playlist")
        r.type_into(["Playlist name"], "Road")
        r.keys.press("Return")
    r.back_to_tabs()

    # The playlist page, from the playlist's card on Home, and its dialogs and sheets.
    how = r.press(["Road"], BUTTONS | {pyatspi.ROLE_LIST_ITEM},
                  then=lambda nodes: not find(nodes, ["Home"], {pyatspi.ROLE_PAGE_TAB}))
    if how is None:
        r.unreached("Playlist page", r.last_failure + " (the playlist is made in the new-playlist dialog)")
        for screen in ("Rename dialog", "Delete-playlist confirmation", "Add-songs sheet",
                       "Add-to-playlist sheet (playlist page)"):
            r.unreached(screen, "the playlist page was not reached")
    else:
        r.check("Playlist page", how, [button("Back", "Close"), button("Export playlist"), button("Rename"),
                                       button("Delete playlist")])
        for screen, opener, layer, expected in [
                ("Rename dialog", "Rename", "Rename", [field("Playlist name"), button("Cancel"), button("Save")]),
                ("Delete-playlist confirmation", "Delete playlist", "Delete playlist",
                 [button("Cancel"), button("Delete")])]:
            if r.read_layer(screen, [opener], BUTTONS, layer, expected) is False:
                r.unreached(screen + " closed", "its Cancel left it open")
        # The empty playlist's Add Song: the sheet ticks a song and adds it, for the row below.
        how = r.press(["Add Song"], BUTTONS, then=lambda nodes: find(nodes, ["Add Song"], LAYER_ROLES))
        if how is None:
            r.unreached("Add-songs sheet", r.last_failure)
        else:
            r.check("Add-songs sheet", how,
                    [([title], {pyatspi.ROLE_CHECK_BOX}, "a check box") for title in SONGS] + [button("Add Song (0)")],
                    layer="Add Song", extra=checked(SONGS[1], {pyatspi.ROLE_CHECK_BOX}, on=False))
            r.press([SONGS[1]], {pyatspi.ROLE_CHECK_BOX},
                    then=lambda nodes: find(nodes, ["Add Song (1)"], BUTTONS))
            r.press(["Add Song (1)"], BUTTONS, then=gone("Add Song"))
        # The add-to-playlist sheet from the playlist's row.
        row = r.wait(lambda nodes: find(nodes, [SONGS[1]], {pyatspi.ROLE_LIST_ITEM}))
        if row is not None and find(inside(r.tree(), row), ["Move " + SONGS[1]], BUTTONS) is None:
            r.unreached("Playlist row's move handle", 'the playlist\'s row "%s" has no "Move %s" button'
                        % (SONGS[1], SONGS[1]))
        add = find(inside(r.tree(), row), ["Add to playlist"], BUTTONS) if row is not None else None
        if add is None or not act(add) or not r.wait(lambda nodes: find(nodes, ["Add to playlist"], LAYER_ROLES)):
            r.unreached("Add-to-playlist sheet (playlist page)",
                        'the playlist\'s row "%s" has no working "Add to playlist" button' % SONGS[1])
        else:
            r.check("Add-to-playlist sheet (playlist page)", 'the row\'s "Add to playlist" button',
                    [button("New Playlist"), button("Road")], layer="Add to playlist")
            r.cancel("Add to playlist")
    r.back_to_tabs()

    # A song row's menu on Downloads, and its Delete's confirmation.
    r.press(["Downloads"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+3")
    menu_name = "Options for " + SONGS[1]
    why = r.choose_from_row_menu(SONGS[1], None, then=lambda nodes: find(nodes, [menu_name], LAYER_ROLES))
    if why:
        r.unreached("Song row menu", why)
    else:
        r.check("Song row menu", 'the row\'s "More options"',
                [menu_item("Add to playlist"), menu_item("Play next"), menu_item("Add to queue"), menu_item("Delete")],
                layer=menu_name)
        r.read_layer("Delete-song confirmation", ["Delete"], {pyatspi.ROLE_MENU_ITEM}, "Delete song",
                     [button("Cancel"), button("Delete")])
    r.back_to_tabs()

    # The add-to-playlist sheet, from a song row's menu on Downloads.
    r.press(["Downloads"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+3")
    why = r.choose_from_row_menu(SONGS[1], "Add to playlist", then=layers)
    if why:
        r.unreached("Add-to-playlist sheet", why)
    else:
        r.check("Add-to-playlist sheet", 'the row\'s "More options" and its menu item "Add to playlist"',
                [button("New Playlist")], layer="Add to playlist")
    r.back_to_tabs()

    # A second song in the queue, from its row's menu: Up next then has a song that can be removed.
    r.press(["Downloads"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+3")
    queued = r.choose_from_row_menu(SONGS[2], "Add to queue",
                                    then=lambda nodes: not find(nodes, ["Add to queue"], {pyatspi.ROLE_MENU_ITEM}))
    r.back_to_tabs()

    # The full-screen player, from the mini player; then its Up next list.
    r.press(["Home"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+1")
    # The mini player is a button named for the song in play, "Now playing: title, artist".
    how = r.press(["Now playing: " + SONGS[0]], BUTTONS, then=lambda nodes: find(nodes, ["Previous song"], BUTTONS))
    if how is None:
        r.unreached("Full-screen player", r.last_failure)
        r.unreached("Up next", "the full-screen player was not reached")
    else:
        r.check("Full-screen player", how,
                [play, button("Next song"), button("Previous song"), button("Like", "Unlike"),
                 button("Add to playlist"), button("Shuffle"), button("Up next"), button("Close player")],
                extra=both(slider_reads("Volume"), slider_reads("Position"), read_once_in_drawn_order))
        how = r.press(["Up next"], BUTTONS, then=lambda nodes: find(nodes, ["Close Up next"], BUTTONS))
        if how is None:
            r.unreached("Up next", r.last_failure)
        elif queued:
            r.unreached("Up next", "no second song was queued to remove: " + queued)
        else:
            r.check("Up next", how, [button("Remove from queue"), button("Close Up next"),
                                     ([SONGS[0]], {pyatspi.ROLE_LIST_ITEM}, "the song in play as a list item")],
                    extra=alone_over_the_page("Up next"))
    r.back_to_tabs()

    # Home's music views: the view menu; the albums view, first without the songs' details
    # (its hint and the button that turns them on), then with them; an album's page; the
    # artists view and an artist's page; the folders view. Home shows its songs again after.
    r.press(["Home"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+1")
    views = ["Songs", "Albums", "Artists", "Genres", "Folders"]
    item = {pyatspi.ROLE_MENU_ITEM}
    def choose_view(name, then):
        return r.press(["Show music as"], BUTTONS, then=lambda nodes: find(nodes, ["Show"], LAYER_ROLES)) and \
            r.press([name], item, then=then)
    how = r.press(["Show music as"], BUTTONS, then=lambda nodes: find(nodes, ["Show"], LAYER_ROLES))
    if how is None:
        r.unreached("Music view menu", r.last_failure)
    else:
        r.check("Music view menu", how, [menu_item(name) for name in views], layer="Show",
                extra=both(one_chosen(*views, roles=item), checked("Songs", item)))
        r.cancel("Show")
    album = "Unknown album by Unknown artist"  # the tones carry no tags
    how = choose_view("Albums", lambda nodes: find(nodes, ["Show song details"], BUTTONS))
    if how is None:
        r.unreached("Albums view without song details", r.last_failure)
    else:
        r.check("Albums view without song details", how, [button("Show song details")])
    how = r.press(["Show song details"], BUTTONS, then=lambda nodes: find(nodes, [album], BUTTONS))
    if how is None:
        r.unreached("Albums view", r.last_failure)
        r.unreached("Album page", "the albums view was not reached")
    else:
        r.check("Albums view", how, [([album], {pyatspi.ROLE_LIST_ITEM}, "the grid row as a list item"),
                                     ([album], BUTTONS, "the album's tile")])
        how = r.press([album], BUTTONS, then=lambda nodes: find(nodes, ["Shuffle"], BUTTONS))
        if how is None:
            r.unreached("Album page", r.last_failure)
        else:
            r.check("Album page", how, [button("Back"), button("Play"), button("Shuffle"), button("Add to queue"),
                                        button("Add to playlist")], extra=song_rows)
    r.back_to_tabs()
    how = choose_view("Artists", lambda nodes: find(nodes, ["Unknown artist"], {pyatspi.ROLE_LIST_ITEM}))
    if how is None:
        r.unreached("Artists view", r.last_failure)
        r.unreached("Artist page", "the artists view was not reached")
    else:
        r.check("Artists view", how, [(["Unknown artist"], {pyatspi.ROLE_LIST_ITEM}, "an artist's row")])
        how = r.press(["Unknown artist"], {pyatspi.ROLE_LIST_ITEM}, then=lambda nodes: find(nodes, ["Shuffle"], BUTTONS))
        if how is None:
            r.unreached("Artist page", r.last_failure)
        else:
            r.check("Artist page", how, [button("Back"), button("Play"), button("Shuffle"),
                                         ([album], BUTTONS, "the artist's album")], extra=song_rows)
    r.back_to_tabs()
    how = choose_view("Folders", lambda nodes: find(nodes, ["Play the folder Songs folder"], BUTTONS))
    if how is None:
        r.unreached("Folders view", r.last_failure)
    else:
        r.check("Folders view", how, [button("Play the folder Songs folder")], extra=song_rows)
    choose_view("Songs", lambda nodes: not find(nodes, ["Play the folder Songs folder"], BUTTONS))
    r.back_to_tabs()

    # The profiles card's dialogs: a new profile is made (it becomes the active one, so this comes
    # after the steps that read the first profile's playlist), then its delete is asked and
    # cancelled.
    r.press(["Settings"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+4")
    how = r.reach(["New Profile"], BUTTONS) and r.press(["New Profile"], BUTTONS,
                                                        then=lambda nodes: find(nodes, ["New Profile"], LAYER_ROLES))
    if how is None:
        r.unreached("New-profile dialog", r.last_failure)
    else:
        r.check("New-profile dialog", how, [field("Profile name"), button("Cancel"), button("Create")],
                layer="New Profile")
        r.type_into(["Profile name"], PROFILE)
        r.press(["Create"], BUTTONS, then=lambda nodes: not layers(nodes) and find(
            nodes, [PROFILE], {pyatspi.ROLE_RADIO_BUTTON}))
    delete = "Delete profile " + PROFILE
    how = r.reach([delete], BUTTONS)
    if how is None:
        r.unreached("Settings: two profiles", r.last_failure + " (the profile is made in the new-profile dialog)")
        r.unreached("Delete-profile confirmation", "the second profile's delete button was not reached")
    else:
        r.check("Settings: two profiles", how,
                [radio(FIRST_PROFILE), radio(PROFILE), button("Delete profile " + FIRST_PROFILE), button(delete),
                 button("New Profile")], extra=one_chosen(FIRST_PROFILE, PROFILE))
        r.read_layer("Delete-profile confirmation", [delete], BUTTONS, "Delete profile",
                     [button("Cancel"), button("Delete")])
    r.back_to_tabs()

    # The account page's delete-account dialog: an account is made on the companion server (its
    # address is the one chosen in the preferences) first, under the active profile's name
    # (signing in chooses the profile of that name).
    r.press(["Settings"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+4")
    how = r.reach(["Sign In / Sign Up"], BUTTONS) and r.press(
        ["Sign In / Sign Up"], BUTTONS, then=lambda nodes: not find(nodes, ["Settings"], {pyatspi.ROLE_PAGE_TAB}))
    signed_in = lambda nodes: find(nodes, ["Delete Account"], BUTTONS)
    if how is None:
        why = r.last_failure
    elif server is None:
        why = "no companion server was given to sign up at"
    else:
        r.press(["No account yet? Sign up"], BUTTONS, then=lambda nodes: find(nodes, ["Name"], TEXT_ROLES))
        typed = all(r.type_into([name], text) for name, text in [
            ("Name", PROFILE), ("Email", "guest@example.org"), ("Password", "road-test")])
        why = None if typed and r.press(["Sign Up"], BUTTONS, then=signed_in) else \
            "the account page did not sign up at the companion server (%s)" % (
                r.last_failure if typed else "a field could not be typed into")
    if why is None:
        how = r.reach(["Delete Account"], BUTTONS) and r.press(
            ["Delete Account"], BUTTONS, then=lambda nodes: find(nodes, ["Delete account"], LAYER_ROLES))
        why = None if how else r.last_failure
    if why:
        r.unreached("Delete-account dialog", why)
    else:
        r.check("Delete-account dialog", how, [field("Password"), button("Cancel"), button("Delete Forever")],
                layer="Delete account")
        r.cancel("Delete account")
    r.back_to_tabs()


def find_app(pid):
    end = time.monotonic() + START_S
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        time.sleep(0.5)
    return None


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    program = sys.argv[1]
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    display = start_display()
    work = tempfile.mkdtemp(prefix="virel-a11y-")
    server, address = start_server(sys.argv[2], work) if len(sys.argv) == 3 else (None, None)
    process = start_program(program, work, address)
    started = time.monotonic()
    try:
        app = find_app(process.pid)
        if app is None:
            print("FAIL: the program (pid %d) never appeared on the accessibility bus%s" %
                  (process.pid, "" if process.poll() is None else " (it ended with %s)" % process.returncode))
            return 1
        keys = Keyboard()
        end = time.monotonic() + STEP_S
        while not keys.focus_program(process.pid):
            if time.monotonic() > end:
                print("FAIL: the program shows no window on the display")
                return 1
            time.sleep(0.25)
        reader = Reader(app, keys)
        # The window has drawn and the tabs have loaded once the song rows are there.
        reader.wait(lambda nodes: any(n.name for n in nodes), seconds=STEP_S)
        time.sleep(1.0)
        run(reader, address)
        failed = 0
        for screen, reached, lines, at in reader.reports:
            bad = [l for l in lines if l.split(":")[0].isupper()]
            failed += 1 if bad else 0
            print("%s %s (at %.1f s)" % ("FAIL" if bad else "ok  ", screen, at))
            for line in lines:
                print("      " + line)
        print("%d of %d screens read as they must, in %.0f s" %
              (len(reader.reports) - failed, len(reader.reports), time.monotonic() - started))
        if process.poll() is not None:
            print("FAIL: the program ended during the test (exit %s)" % process.returncode)
            return 1
        return 1 if failed else 0
    finally:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        errors = process.stderr.read().decode(errors="replace").strip() if process.stderr else ""
        if errors:
            print("the program's own messages:\n" + "\n".join("  " + l for l in errors.splitlines()[-40:]))
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
        display.terminate()
        display.wait()


if __name__ == "__main__":
    sys.exit(main())
