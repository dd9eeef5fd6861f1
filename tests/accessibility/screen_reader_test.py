#!/usr/bin/python3
"""What a screen reader reads of the program, screen by screen.

Starts the real program (its window on an X display, with the toolkit's accessibility bridge
on) over a temporary data folder and a songs folder of a few tones, and reads its accessible
tree from outside, as a screen reader does, through AT-SPI. It visits Home, Search, Downloads,
Settings, the account page, the new-playlist dialog, the playlist page, the add-to-playlist
sheet, the full-screen player and its Up next list, driving the program through the controls'
own accessible actions (a tab's press) or, where none is offered, through the window's keys.

On every screen it lists each control a person can use (buttons, toggles, check boxes,
sliders, list items, tabs, text fields, menu items) that has no name, and the controls the
screen must offer under their names ("Play" or "Pause", "Next song", "Previous song", ...).
It reports screen by screen and fails when a screen cannot be reached or misses anything.

Usage: screen_reader_test.py PROGRAM
It starts an X display of its own (Xvfb: the offscreen platform exposes no accessible tree)
and uses the session bus it runs under (it starts one when there is none); the accessibility
bus is started through that bus's activation (at-spi-bus-launcher).
"""

import ctypes
import ctypes.util
import math
import os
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
LAYER_ROLES = {pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_WINDOW}
BUTTONS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_LINK}

SONGS = ["Akdeniz", "Blue Hour", "Night Road"]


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


def choose_english(data):
    """The language chosen as the user does it: English in the preference store (the program
    starts in Turkish until one is chosen)."""
    with sqlite3.connect(os.path.join(data, "preferences.sqlite")) as store:
        store.execute("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, "
                      "value) WITHOUT ROWID")
        store.execute("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES ('app_locale', 'text', 'en')")
    store.close()


def start_program(program, work):
    music = os.path.join(work, "music")
    os.makedirs(os.path.join(work, "data"))
    os.makedirs(music)
    choose_english(os.path.join(work, "data"))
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

    def press(self, combo):
        """A key with its modifiers, e.g. "Control_L+1", "Escape", "Shift_L+F10"."""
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
        time.sleep(0.15)

    def type(self, text):
        for letter in text:
            if letter == " ":
                self.press("space")
            elif letter.isupper():
                self.press("Shift_L+" + letter.lower())
            else:
                self.press(letter)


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
            box = self.acc.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            place = " (x %d, y %d, %d x %d)" % (box.x, box.y, box.width, box.height)
        except Exception:
            pass
        return (" > ".join(self.path) or "(window)") + place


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
        self.reports = []  # (screen, reached, lines)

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
        "More options" button) and presses the menu item `entry`, until `then` holds. None when
        it did; else what went wrong."""
        row = self.wait(lambda nodes: find(nodes, [title], {pyatspi.ROLE_LIST_ITEM}), seconds=3.0)
        if row is None:
            return 'no song row named "%s, ..." to open the menu of' % title
        more = find(inside(self.tree(), row), ["More options"], BUTTONS)
        if not menu_action(row) and not (more and act(more)):
            return 'the row "%s" offers no menu action and no "More options" button' % row.name
        item = self.wait(lambda nodes: find(nodes, [entry], {pyatspi.ROLE_MENU_ITEM}))
        if item is None:
            return 'the row\'s menu has no menu item "%s"' % entry
        if not act(item) or not self.wait(then):
            return 'the menu item "%s" did nothing' % entry
        return None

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
        self.reports.append((screen, True, lines))

    def unreached(self, screen, why):
        self.reports.append((screen, False, ["NOT REACHED: " + why]))


def layers(nodes):
    return [n for n in shown(nodes) if n.role in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)]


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


def both(*checks):
    return lambda scope: [line for c in checks for line in c(scope)]


def song_rows(scope):
    rows = [n for n in scope if n.role == pyatspi.ROLE_LIST_ITEM]
    if not any(any(n.name.startswith(title + ",") for title in SONGS) for n in rows):
        return ['MISSING: song rows read as list items named "title, artist" (e.g. "%s, ...")' % SONGS[1]]
    return []


def run(reader):
    r = reader
    play = (["Play", "Pause"], BUTTONS, "the play control")
    tabs = [tab("Home"), tab("Search"), tab("Downloads"), tab("Settings")]

    # The tabs: each through its tab's action, or Ctrl+1 ... Ctrl+4.
    for index, (name, expected) in enumerate([
            ("Home", tabs + [play, button("Next song"), button("New Playlist")]),
            ("Search", [(["Search song or artist...", "Search songs, artists or videos…", "Search"],
                         TEXT_ROLES, "the search field")]),
            ("Downloads", []),
            ("Settings", [button("Sign In / Sign Up", "Manage Account")])]):
        how = r.press([name], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+%d" % (index + 1),
                      then=lambda nodes, name=name: selected_tab(nodes, name))
        time.sleep(0.5)
        if how is None:
            r.unreached(name, r.last_failure)
            continue
        checks = [tab_selected(name)] + ([song_rows] if name == "Downloads" else []) + \
            ([mini_player_opens] if name == "Home" else [])
        r.check(name, how, expected, extra=both(*checks))

    # The account page, from the Settings tab's account card.
    r.back_to_tabs()
    r.press(["Settings"], {pyatspi.ROLE_PAGE_TAB}, key="Control_L+4")
    how = r.press(["Sign In / Sign Up", "Manage Account"], BUTTONS,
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
        r.check("New playlist dialog", how, [(["Playlist name"], TEXT_ROLES, "the name field"),
                                             button("Create"), button("Cancel")], layer="New Playlist")
        # Typed once the field has the focus: on a busy machine the dialog may still be
        # handing it over, and letters sent before that are lost.
        r.wait(lambda nodes: (lambda field: field is not None and pyatspi.STATE_FOCUSED in field.states)(
            find(nodes, ["Playlist name"], TEXT_ROLES)))
        r.keys.type("Road")
        r.keys.press("Return")
    r.back_to_tabs()

    # The playlist page, from the playlist's card on Home.
    how = r.press(["Road"], BUTTONS | {pyatspi.ROLE_LIST_ITEM},
                  then=lambda nodes: not find(nodes, ["Home"], {pyatspi.ROLE_PAGE_TAB}))
    if how is None:
        r.unreached("Playlist page", r.last_failure + " (the playlist is made in the new-playlist dialog)")
    else:
        r.check("Playlist page", how, [button("Back", "Close")])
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
                 button("Up next"), button("Close player")],
                extra=both(slider_reads("Volume"), slider_reads("Position")))
        how = r.press(["Up next"], BUTTONS, then=lambda nodes: find(nodes, ["Close Up next"], BUTTONS))
        if how is None:
            r.unreached("Up next", r.last_failure)
        elif queued:
            r.unreached("Up next", "no second song was queued to remove: " + queued)
        else:
            r.check("Up next", how, [button("Remove from queue"), button("Close Up next"),
                                     ([SONGS[0]], {pyatspi.ROLE_LIST_ITEM}, "the song in play as a list item")])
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
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    display = start_display()
    work = tempfile.mkdtemp(prefix="virel-a11y-")
    process = start_program(program, work)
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
        run(reader)
        failed = 0
        for screen, reached, lines in reader.reports:
            bad = [l for l in lines if l.split(":")[0].isupper()]
            failed += 1 if bad else 0
            print("%s %s" % ("FAIL" if bad else "ok  ", screen))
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
        shutil.rmtree(work, ignore_errors=True)
        display.terminate()
        display.wait()


if __name__ == "__main__":
    sys.exit(main())
