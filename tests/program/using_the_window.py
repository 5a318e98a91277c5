"""Using a program's window as a person would: shared by the program's tests
under Wine (program_test.py) and natively on GTK (program_native_test.py).

A test names what it tests in a Program and the helpers it runs in Tools,
reads the windows through a Probe (window_probe.exe under Wine, native_probe
natively; both print the lines template_report.h describes), and runs in a
Session: a virtual display, a null sink of its own and the program's
process. Everything awaited (a window, a box, a move, an exit) is watched
for, with TIME_LIMIT as the limit; what must not happen is watched for
QUIET_TIME.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIME_LIMIT = 10.0
QUIET_TIME = 1.0
POLL = 0.05
INFO_BUTTON, CLOSE_BUTTON = 1002, 1003  # resources/resource_ids.h
OPACITY = 204                           # of 255, the dialog's constant opacity
SECONDS_HEARD = 10                      # the capture must equal the render for at least this long
# Pauses of this machine can leave a gap between the player's device and the
# recorder (under Wine, its feed of the sound server runs dry): a gap of up
# to half a second, and the capture going on with the render after it, is
# allowed this many times.
GAPS_ALLOWED = 2
SECONDS_RENDERED = 90
FRAME_BYTES, FRAMES_PER_SECOND = 4, 44100
SILENCE_AFTER_EXIT = 2                  # seconds recorded after the program ended
SECONDS_BEFORE_ALT_F4 = 4               # enough music for the capture to be recognised


@dataclass
class Program:
    """What is tested: how to start the program and what it shows and plays."""
    start: list       # the command that runs it
    title: str        # the window's title and the boxes' caption
    box_text: str     # the information box's text (its lines may end in LF or CR LF)
    banner: str       # the banner bitmap (24-bit BMP)
    song: str         # the song it plays


@dataclass
class Tools:
    render: str        # brantwell-render
    compare: str       # capture_compare
    banner_check: str  # banner_on_screen
    screenshot: str    # where the screenshot is kept


def program_arguments(description, extra=()):
    """The command line both tests take; extra names the test's own options."""
    parser = argparse.ArgumentParser(description=description)
    for name, text in [("--program", "the program to run"), ("--probe", "the window probe"),
                       ("--title", "the window's title"), ("--box-text", "a file with the box's text in UTF-8"),
                       ("--banner", "the banner bitmap"), ("--song", "the song the program plays"),
                       ("--render", "brantwell-render"), ("--compare", "capture_compare"),
                       ("--banner-check", "banner_on_screen"), ("--screenshot", "where to keep the screenshot")]:
        parser.add_argument(name, required=True, help=text)
    for name, text in extra:
        parser.add_argument(name, help=text)
    return parser.parse_args()


def program_and_tools(arguments, start):
    with open(arguments.box_text, encoding="utf-8", newline="") as text:
        box_text = text.read()
    program = Program(start, arguments.title, box_text, arguments.banner, arguments.song)
    return program, Tools(arguments.render, arguments.compare, arguments.banner_check, arguments.screenshot)


def watch(condition, limit=TIME_LIMIT):
    """True as soon as condition() is, False when it is not within limit seconds."""
    end = time.monotonic() + limit
    while True:
        if condition():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(POLL)


# What a probe sees ---------------------------------------------------------

def rect(words):
    return tuple(int(w) for w in words[:4])


@dataclass
class Control:
    id: int
    kind: str
    rect: tuple
    inside: tuple = None  # within its border, when the probe can see it


@dataclass
class Box:
    rect: tuple
    icons: int
    buttons: int
    button_rect: tuple
    button: str
    text: str = ""


@dataclass
class Seen:
    dialog: tuple = None
    client: tuple = None
    style: dict = field(default_factory=dict)
    opacity: dict = field(default_factory=dict)
    controls: list = field(default_factory=list)
    boxes: list = field(default_factory=list)

    def control(self, id, kind):
        return next((c for c in self.controls if c.id == id and c.kind == kind), None)


def unescape(text):
    """A probe's text with its \\r, \\n and \\\\ turned back into what they stand for."""
    return re.sub(r"\\(.)", lambda m: {"r": "\r", "n": "\n"}.get(m[1], m[1]), text)


def pairs(words):
    return {words[k]: words[k + 1] for k in range(0, len(words) - 1, 2)}


def parse_windows(output):
    seen = Seen()
    for line in output.splitlines():
        key, _, rest = line.rstrip("\r").partition(" ")
        words = rest.split()
        if key == "dialog":
            seen.dialog = rect(words)
        elif key == "client":
            seen.client = rect(words)
        elif key == "style":
            seen.style = {"style": int(words[0], 16), "exstyle": int(words[1], 16), **pairs(words[2:])}
        elif key == "opacity":
            seen.opacity = {} if words == ["none"] else {"alpha": int(words[0]), **pairs(words[1:])}
        elif key == "control":
            inside = rect(words[7:11]) if len(words) >= 11 else None
            seen.controls.append(Control(int(words[0]), words[1], rect(words[2:6]), inside))
        elif key == "box":
            # box L T R B icons N buttons N button L T R B TEXT
            seen.boxes.append(Box(rect(words), int(words[5]), int(words[7]), rect(words[9:13]),
                                  " ".join(words[13:])))
        elif key == "text" and seen.boxes:
            seen.boxes[-1].text = unescape(line.rstrip("\r")[len("text "):])
    return seen


@dataclass
class Expected:
    """What the template implies: "key values" lines, and the controls' places in client pixels."""
    values: dict
    places: list

    def pair(self, key):
        return tuple(int(v) for v in self.values[key][:2])

    def place(self, id, kind):
        return next(c.rect for c in self.places if c.id == id and c.kind == kind)


def parse_expected(output):
    values, places = {}, []
    for line in output.splitlines():
        words = line.rstrip("\r").split()
        if words and words[0] == "place":
            places.append(Control(int(words[1]), words[2], rect(words[3:7])))
        elif words:
            values[words[0]] = words[1:]
    return Expected(values, places)


class Probe:
    """Runs a probe command: `expect SOURCE` and `windows TITLE`."""

    def __init__(self, command, title):
        self.command, self.title = command, title

    def run(self, *arguments):
        result = subprocess.run(self.command + list(arguments), capture_output=True, text=True)
        return result.stdout

    def expect(self, source):
        return parse_expected(self.run("expect", source))

    def windows(self):
        return parse_windows(self.run("windows", self.title))


# The screen, through the X server ------------------------------------------

class Screen:
    """The display as a person meets it: windows found by their title, the
    pointer and the keyboard (through XTEST)."""

    def __init__(self):
        self.x = xdisplay.Display()
        self.root = self.x.screen().root
        self.net_name = self.x.intern_atom("_NET_WM_NAME")

    def title_of(self, window):
        try:
            name = window.get_full_property(self.net_name, X.AnyPropertyType)
            if name is not None:
                value = name.value
                return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
            name = window.get_wm_name()
            return name.decode("latin-1") if isinstance(name, bytes) else name
        except Exception:  # the window went away meanwhile
            return None

    def windows_titled(self, title):
        found, pending = [], [self.root]
        while pending:
            window = pending.pop()
            try:
                children = window.query_tree().children
            except Exception:
                continue
            for child in children:
                try:
                    viewable = child.get_attributes().map_state == X.IsViewable
                except Exception:
                    continue
                if viewable and self.title_of(child) == title:
                    found.append(child.id)
                pending.append(child)
        return sorted(found)

    def window(self, id):
        return self.x.create_resource_object("window", id)

    def corner(self, id):
        """Where the window's corner lies on the screen."""
        place = self.root.translate_coords(self.window(id), 0, 0)
        return place.x, place.y

    def move_window(self, id, x, y):
        self.window(id).configure(x=x, y=y)
        self.x.sync()

    def cardinals(self, id, name):
        value = self.window(id).get_full_property(self.x.intern_atom(name), X.AnyPropertyType)
        return list(value.value) if value is not None else []

    def pointer_to(self, x, y):
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
        self.x.sync()

    def button(self, down):
        xtest.fake_input(self.x, X.ButtonPress if down else X.ButtonRelease, 1)
        self.x.sync()

    def click(self, x, y):
        self.pointer_to(x, y)
        self.button(True)
        self.button(False)

    def keys(self, *names):
        """Presses the keys in order and lets them go in the reverse order (a chord such as Alt+F4)."""
        codes = [self.x.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
        for code in codes:
            xtest.fake_input(self.x, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()

    def keyboard_grabbed(self):
        """Whether another client holds the keyboard (a window manager moving a window does)."""
        status = self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        if status == X.GrabSuccess:
            self.x.ungrab_keyboard(X.CurrentTime)
            self.x.sync()
        return status == X.AlreadyGrabbed

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], check=True)


# The session ---------------------------------------------------------------

def shell(script, helper, *arguments, **options):
    """Runs a function of one of the tests' shell helpers."""
    return subprocess.Popen(["sh", "-c", f'. "$0"; {script}', os.path.join(TESTS, helper), *arguments],
                            stdout=subprocess.PIPE, text=True, **options)


class Session:
    """A test's scratch folder, virtual display, null sink and processes;
    failures are said under the test's name and counted."""

    def __init__(self, name):
        self.name = name
        self.work = tempfile.mkdtemp()
        self.failed = False
        self.program = None
        self.recorder = None
        self.others = []  # processes to end with the session

    def fail(self, message):
        print(f"{self.name}: {message}", file=sys.stderr)
        self.failed = True

    def check(self, condition, message):
        if not condition:
            self.fail(message)
        return condition

    def say(self, message):
        print(f"{self.name}: {message}")

    def __enter__(self):
        os.environ["work"] = self.work
        display = shell('start_virtual_display || exit 1; echo "$DISPLAY $xserver"; exec >&-; wait "$xserver"',
                        "virtual_display.sh")
        line = display.stdout.readline().split()
        if len(line) != 2:
            raise SystemExit(f"{self.name}: cannot start a virtual display")
        os.environ["DISPLAY"], self.xserver = line[0], int(line[1])
        self.others.append(display)
        sink = shell('start_null_sink || exit 1; echo "$HOME"; echo "$XDG_RUNTIME_DIR"', "null_sink.sh")
        home, runtime = sink.stdout.read().split("\n")[:2]
        if sink.wait() != 0:
            raise SystemExit(f"{self.name}: cannot start a sound server")
        os.environ["HOME"], os.environ["XDG_RUNTIME_DIR"] = home, runtime
        return self

    def __exit__(self, *failure):
        for process in [self.recorder, self.program] + self.others[::-1]:
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        shell("stop_null_sink", "null_sink.sh").wait()
        try:
            os.kill(self.xserver, 15)
        except OSError:
            pass
        if os.environ.get("KEEP"):
            print(f"kept {self.work}", file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def start_other(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.others.append(process)
        return process

    # Sound: what the sink hears, recorded from its monitor.
    def start_recording(self, name):
        path = os.path.join(self.work, name)
        self.recorder = shell('record_sink "$1"', "null_sink.sh", path)
        if not watch(lambda: os.path.exists(path) and os.path.getsize(path) > 0):
            self.fail("the sink's monitor records nothing")
        return path

    def heard(self, capture):
        """Seconds of the capture from its first sound on."""
        with open(capture, "rb") as file:
            data = file.read()
        first = len(data) - len(data.lstrip(b"\0"))
        return (len(data) - first) / (FRAME_BYTES * FRAMES_PER_SECOND) if first < len(data) else 0

    def let_play(self, capture, seconds):
        """Watches the capture until it holds `seconds` of music (and what followed it)."""
        if not watch(lambda: self.heard(capture) >= seconds, seconds + TIME_LIMIT):
            self.fail(f"the capture holds {self.heard(capture):.1f} s from its first sound, not {seconds} s")

    def stop_recording(self):
        self.recorder.terminate()
        self.recorder.wait()
        self.recorder = None

    def sink_inputs(self):
        result = subprocess.run(["pactl", "list", "short", "sink-inputs"], capture_output=True, text=True)
        return len(result.stdout.splitlines())

    # The program itself.
    def start(self, program, environment=None):
        log = open(os.path.join(self.work, "program.log"), "a")
        self.program = subprocess.Popen(program.start, cwd=self.work, stdout=log, stderr=subprocess.STDOUT,
                                        env={**os.environ, **(environment or {})})

    def ended(self, limit, what):
        """Whether the program ends within limit seconds with exit code 0; the time it took is said."""
        began = time.monotonic()
        try:
            code = self.program.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            self.program.kill()
            self.program.wait()
            self.program = None
            return self.fail(f"{what}: the program is still running {limit:g} s later")
        self.say(f"{what}: the program ended with exit code {code} after {time.monotonic() - began:.2f} s")
        self.program = None
        return self.check(code == 0, f"{what}: the program ended with exit code {code}")

    def running(self):
        return self.program is not None and self.program.poll() is None


# The window, used ----------------------------------------------------------

class Window:
    """The program's dialog on the screen: found through the X server and
    the probe, with the controls' places the template gives them. Where a
    window manager moves the window (`managed`), it takes the pointer and
    the keyboard only once the program has asked it to, and gives them back
    a moment after the button is let go: the drag's beginning is seen by
    nudging the pointer until the window follows, its end by the keyboard
    being free again, so that neither the drag's moves nor the keys after
    it are lost. (Trying the keyboard before the drag has begun could take
    it from under the window manager.)"""

    def __init__(self, session, screen, probe, program, expected, managed):
        self.session, self.screen, self.probe, self.program = session, screen, probe, program
        self.expected = expected
        self.managed = managed
        self.id = None
        self.offset = (0, 0)  # from the X window's corner to the client area's

    def wait_for(self, client_of):
        """Waits for the dialog; client_of(seen) gives its client area's corner on the screen."""
        if not watch(lambda: self.session.running() and self.screen.windows_titled(self.program.title)):
            return self.session.fail("the window does not appear")
        self.id = self.screen.windows_titled(self.program.title)[0]
        if not watch(lambda: self.probe.windows().control(CLOSE_BUTTON, "button") is not None):
            return self.session.fail("the probe does not see the dialog's buttons")
        seen = self.probe.windows()
        corner, client = self.screen.corner(self.id), client_of(seen)
        self.offset = (client[0] - corner[0], client[1] - corner[1])
        return seen

    def client(self):
        x, y = self.screen.corner(self.id)
        return x + self.offset[0], y + self.offset[1]

    def spot(self, place, fx=0.5, fy=0.5):
        """A point of a template place, as fractions of its width and height, on the screen."""
        (cx, cy), (l, t, r, b) = self.client(), place
        return cx + l + int((r - l) * fx), cy + t + int((b - t) * fy)

    def button_spot(self, id):
        return self.spot(self.expected.place(id, "button"))

    def free_spots(self):
        """A spot on the banner, and one on the empty frame below it: an
        eighth of the way from the frame's left to "?", half-way down from
        the banner to the buttons' bottom."""
        banner, frame = self.expected.place(-1, "picture"), self.expected.place(-1, "groupbox")
        question = self.expected.place(INFO_BUTTON, "button")
        (cx, cy) = self.client()
        empty = cx + frame[0] + (question[0] - frame[0]) // 8, cy + (banner[3] + question[3]) // 2
        return self.spot(banner, 0.4, 0.5), empty

    def boxes(self):
        return [id for id in self.screen.windows_titled(self.program.title) if id != self.id]

    def follows(self, start):
        """Nudges the pointer from start by a pixel and back until the window
        follows it; false when it does not within TIME_LIMIT."""
        before = self.screen.corner(self.id)
        nudged = (before[0] + 1, before[1])

        def nudge():
            self.screen.pointer_to(start[0] + 1, start[1])
            followed = watch(lambda: self.screen.corner(self.id) == nudged, QUIET_TIME / 4)
            self.screen.pointer_to(*start)
            return followed

        if not watch(nudge):
            return False
        return watch(lambda: self.screen.corner(self.id) == before)

    def press_and_release(self, start, meanwhile):
        """The left button pressed at start and let go after meanwhile();
        where a window manager moves the window, its drag's beginning and
        end are waited for."""
        self.screen.pointer_to(*start)
        self.screen.button(True)
        if self.managed and not self.follows(start):
            self.session.fail("the system's drag does not begin")
        meanwhile()
        self.screen.button(False)
        if self.managed:
            watch(lambda: not self.screen.keyboard_grabbed())

    def drag(self, start, by, moves):
        """Presses at start, moves the pointer by `by` in two steps and lets
        go; waits for the window to follow, or when it should not move
        watches that it stays. Gives how far the window moved."""
        before = self.screen.corner(self.id)
        target = (before[0] + by[0], before[1] + by[1])

        def move():
            self.screen.pointer_to(start[0] + by[0] // 2, start[1] + by[1] // 2)
            self.screen.pointer_to(start[0] + by[0], start[1] + by[1])
            if moves:
                watch(lambda: self.screen.corner(self.id) == target)

        if moves:
            self.press_and_release(start, move)
            watch(lambda: self.screen.corner(self.id) == target)
        else:
            self.screen.pointer_to(*start)
            self.screen.button(True)
            move()
            self.screen.button(False)
            watch(lambda: self.screen.corner(self.id) != before, QUIET_TIME)
        after = self.screen.corner(self.id)
        return after[0] - before[0], after[1] - before[1]

    def open_box(self):
        """Presses "?" and waits for one more box; gives the new box's X window."""
        known = set(self.boxes())
        self.screen.click(*self.button_spot(INFO_BUTTON))
        if not watch(lambda: len(self.boxes()) > len(known)):
            return self.session.fail('pressing "?" opens no box')
        return (set(self.boxes()) - known).pop()

    def box_to(self, box, x, y):
        """Moves a box's frame to x, y; its corner lands inside the frame the window manager gives it."""
        left, _, top, _ = self.screen.cardinals(box, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
        self.screen.move_window(box, x, y)
        watch(lambda: self.screen.corner(box) == (x + left, y + top))

    def focus(self):
        """A click on the banner: the dialog takes the keyboard (once the drag the press begins is over)."""
        self.press_and_release(self.free_spots()[0], lambda: None)

    def nothing_happens(self):
        """Watches QUIET_TIME that no box opens and the program goes on."""
        changed = watch(lambda: self.boxes() or not self.session.running(), QUIET_TIME)
        return not changed


def lines(text):
    """A text's lines, whether they end in CR LF (as the box joins them) or
    LF (as a text file's do, the last one too)."""
    return text.replace("\r\n", "\n").removesuffix("\n").split("\n")


def check_boxes(session, seen, program, count):
    session.check(len(seen.boxes) == count, f"{len(seen.boxes)} boxes are open, not {count}")
    for box in seen.boxes:
        session.check(box.icons == 1 and box.buttons == 1 and box.button == "OK",
                      f"a box shows {box.icons} icons and {box.buttons} buttons ({box.button}), "
                      "not the information icon and OK")
        session.check(lines(box.text) == lines(program.box_text),
                      f"a box's text is not the information text: {box.text!r}")


def check_places(session, seen, expected, client):
    """Every control of the template at its place in the client area at client."""
    for place in expected.places:
        live = seen.control(place.id, place.kind)
        want = tuple(v + client[k % 2] for k, v in enumerate(place.rect))
        session.check(live is not None and live.rect == want,
                      f"control {place.id} ({place.kind}) lies at {live.rect if live else 'nowhere'}, "
                      f"the template puts it at {want}")


def check_banner(session, tools, program, inside, frame_top):
    """The screenshot shows the banner centred and clipped inside the picture's border, above the frame."""
    screenshot = tools.screenshot
    os.makedirs(os.path.dirname(screenshot), exist_ok=True)
    Screen().screenshot(screenshot)
    ppm = os.path.join(session.work, "shot.ppm")
    subprocess.run(["convert", screenshot, ppm], check=True)
    result = subprocess.run([tools.banner_check, ppm, program.banner, *map(str, inside), str(frame_top)],
                            capture_output=True, text=True)
    session.say(result.stdout.strip())
    session.check(result.returncode == 0, "the screenshot does not show the banner where the template puts it")


def heard_the_song(session, tools, program, capture, at_least):
    render = os.path.join(session.work, "render.wav")
    if subprocess.run([tools.render, program.song, "-o", render, "--seconds", str(SECONDS_RENDERED)]).returncode:
        return session.fail("cannot render the song")
    result = subprocess.run([tools.compare, "--from-first-sound", "--at-least", str(at_least),
                             "--allow-gaps", str(GAPS_ALLOWED), capture, render])
    session.check(result.returncode == 0, "what the program played is not the song")


def recorded_after(session, capture, seconds):
    """Lets the recorder run on until it has `seconds` more of sound."""
    size = os.path.getsize(capture)
    watch(lambda: os.path.getsize(capture) >= size + seconds * FRAMES_PER_SECOND * FRAME_BYTES,
          TIME_LIMIT + seconds)


def use_the_window(session, window, capture, our_boxes):
    """With music playing: Escape and Enter, drags on the banner, the frame
    and "?", "?" pressed twice, with our_boxes (boxes of our own window
    layer) the first box dismissed, and "Close"."""
    screen = window.screen
    window.focus()
    screen.keys("Escape")
    screen.keys("Return")
    session.check(window.nothing_happens(), "Escape or Enter closed the window or opened a box")

    banner, frame = window.free_spots()
    session.check(window.drag(banner, (40, 30), True) == (40, 30),
                  "a drag on the banner does not move the window by 40, 30")
    banner, frame = window.free_spots()
    session.check(window.drag(frame, (-25, 20), True) == (-25, 20),
                  "a drag on the empty frame does not move the window by -25, 20")
    session.check(window.drag(window.button_spot(INFO_BUTTON), (60, -50), False) == (0, 0),
                  'a drag on the "?" button moves the window')
    session.check(not window.boxes(), 'a press on "?" released elsewhere opened a box')

    # "?" twice: two boxes, the dialog working while the first is open.
    first = window.open_box()
    if first:
        window.box_to(first, 0, 0)
    second = window.open_box()
    if second:
        window.box_to(second, 0, 0)
    check_boxes(session, window.probe.windows(), window.program, 2)
    if our_boxes and first and second:
        first_box_leaves_when_dismissed(session, window, first, second)

    # "Close" ends the program at once, music playing and boxes open.
    session.let_play(capture, SECONDS_HEARD + 1)
    screen.click(*window.button_spot(CLOSE_BUTTON))
    session.ended(TIME_LIMIT, '"Close"')


def first_box_leaves_when_dismissed(session, window, first, second):
    """The first of two boxes, dismissed with its OK while the second is
    open, leaves the screen at once: the second moves down out of its way,
    the first (the higher one) is pressed at its button."""
    window.box_to(second, 0, 420)
    boxes = sorted(window.probe.windows().boxes, key=lambda box: box.rect[1])
    if boxes:
        l, t, r, b = boxes[0].button_rect
        window.screen.click((l + r) // 2, (t + b) // 2)
    session.check(watch(lambda: window.boxes() == [second]),
                  "the first box, dismissed while the second is open, is still on the screen")


def close_with_boxes_by_alt_f4(session, window, capture):
    """Two boxes open, Alt+F4 on the dialog: the program ends with exit code 0
    at once, and the sink falls silent."""
    for _ in range(2):
        box = window.open_box()
        if box:
            window.box_to(box, 0, 0)
    check_boxes(session, window.probe.windows(), window.program, 2)
    session.let_play(capture, SECONDS_BEFORE_ALT_F4)
    window.focus()
    window.screen.keys("Alt_L", "F4")
    session.ended(TIME_LIMIT, "Alt+F4 with two boxes open")
    session.check(watch(lambda: session.sink_inputs() == 0), "something still plays into the sink")
    recorded_after(session, capture, SILENCE_AFTER_EXIT)


def close_silent_with_alt_f4(session, window):
    """The program, started without a sound device, works and ends with exit code 0 on Alt+F4."""
    window.focus()
    window.screen.keys("Alt_L", "F4")
    session.ended(TIME_LIMIT, "Alt+F4 without a sound device")


def close_with_space_tab_and_enter(session, window):
    """Space presses "?", which has the focus from the start, and Enter
    answers the box it opens; Tab from "?" to "Close" makes it the button
    Enter presses: the program ends with exit code 0."""
    window.focus()
    window.screen.keys("space")
    if not session.check(watch(lambda: window.boxes()), 'Space does not press "?", the button focused from the start'):
        return
    window.screen.keys("Return")
    session.check(watch(lambda: not window.boxes()), "Enter does not answer the box")
    window.focus()
    window.screen.keys("Tab")
    window.screen.keys("Return")
    session.ended(TIME_LIMIT, 'Enter after Tab to "Close"')
