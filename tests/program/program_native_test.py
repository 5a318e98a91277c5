#!/usr/bin/python3
"""Uses the native program on a virtual display with a window manager
(openbox) as a person would, and makes the checks of the test under Wine:
looks at it (its geometry against what its dialog template implies in the
font the program finds, and with Wine's Tahoma installed against the
figures of the Windows program under Wine; the banner's pixels, the
opacity, the icon), presses keys, drags it by the banner, the frame and a
button, opens the information box twice and closes it with "Close"; in
further runs closes it with Alt+F4 with two boxes open, with Alt+F4 without
any sound device, and with Space, Tab and Enter. The windows and their texts
are read from beside the program through assistive technology (AT-SPI), as
a screen reader reads them. What the runs play through ALSA to a null sink
of the test's own is compared with the offline render of the song. The
screenshot is kept."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from using_the_window import (OPACITY, SECONDS_HEARD, Probe, Screen, Session, Window, check_banner, check_places,
                              close_silent_with_alt_f4, close_with_boxes_by_alt_f4, close_with_space_tab_and_enter,
                              heard_the_song, parse_expected, program_and_tools, program_arguments, use_the_window,
                              watch)

WINE_TAHOMA = "/usr/share/wine/fonts/tahoma.ttf"  # Debian's fonts-wine, which the program uses when present
ICON_SIZE = 64
X_OPACITY = OPACITY * 0x01010101  # _NET_WM_WINDOW_OPACITY runs to 0xFFFFFFFF
PICTURE_BORDER = 1  # the window layer draws a picture's border one pixel wide, inside the control
NO_SOUND_DEVICE = "pcm.!default { type hw card 31 }\nctl.!default { type hw card 31 }\n"


def frame_of(seen, expected):
    """The client area lies inside an even frame: its width on each side."""
    l, t, r, b = seen.dialog
    cw, ch = expected.pair("client")
    return (r - l - cw) // 2, (b - t - ch) // 2


def look_at_the_window(session, window, seen, expected, tools, program, wine_expected):
    (left, top, right, bottom), (cw, ch) = seen.dialog, expected.pair("client")
    width, height, (fx, fy) = right - left, bottom - top, frame_of(seen, expected)
    sw, sh = expected.pair("screen")
    session.say(f"the template's font {' '.join(expected.values['font'][:2])} is {' '.join(expected.values['found'])} "
                f"here, units {' × '.join(expected.values['units'])}, window {width} × {height}")
    session.check(width - cw == 2 * fx and height - ch == 2 * fy and fx == fy and fx >= 1,
                  f"the window is {width} × {height}, the template implies {cw} × {ch} inside a frame of even width")
    session.check(abs(left - (sw - width) // 2) <= 1 and abs(top - (sh - height) // 2) <= 1,
                  f"the window at {left}, {top} is not centred on the {sw} × {sh} screen")
    if wine_expected is None:
        session.say("Wine's Tahoma or the Windows build is not here: the geometry is checked against the template alone")
    else:
        session.say(f"compared with the Windows program under Wine: units {' × '.join(wine_expected.values.get('units', []))}, "
                    f"window {' × '.join(wine_expected.values.get('window', []))}")
        for key in ("units", "client", "window"):
            session.check(key in wine_expected.values and
                          (wine_expected.pair(key) == (expected.pair(key) if key != "window" else (width, height))),
                          f"the {key} are {expected.values.get(key) if key != 'window' else (width, height)} "
                          f"here and {wine_expected.values.get(key)} under Wine")
        session.check(wine_expected.places == expected.places, "the controls lie elsewhere than under Wine")
    extents = window.screen.cardinals(window.id, "_NET_FRAME_EXTENTS")
    session.check(extents == [0, 0, 0, 0], f"the window manager gives the window a frame or caption ({extents})")
    opacity = window.screen.cardinals(window.id, "_NET_WM_WINDOW_OPACITY")
    session.check(opacity == [X_OPACITY], f"the X server sees an opacity of {opacity}, not {OPACITY}/255")
    session.check(window.screen.cardinals(window.id, "_NET_WM_ICON")[:2] == [ICON_SIZE, ICON_SIZE],
                  f"the window does not carry the program's {ICON_SIZE} × {ICON_SIZE} icon")
    client = left + fx, top + fy
    check_places(session, seen, expected, client)
    picture = seen.control(-1, "picture")
    if picture:
        l, t, r, b = picture.rect
        inside = l + PICTURE_BORDER, t + PICTURE_BORDER, r - PICTURE_BORDER, b - PICTURE_BORDER
        check_banner(session, tools, program, inside, client[1] + expected.place(-1, "groupbox")[1])


def start_desktop(session):
    """A window manager and a session bus of the test's own; the
    accessibility bus starts on the session bus when asked."""
    os.environ["XDG_CONFIG_HOME"] = os.path.join(session.work, "home", ".config")
    session.start_other(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    screen = Screen()
    if not watch(lambda: screen.cardinals(screen.root.id, "_NET_SUPPORTING_WM_CHECK")):
        raise SystemExit("program_native_test: no window manager")
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True)
    if bus.returncode != 0:
        raise SystemExit("program_native_test: cannot start a session bus")
    address, pid = bus.stdout.split("\n")[:2]
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    session.bus = int(pid)


def wine_figures(arguments):
    """The Windows program's geometry under Wine, when Wine's Tahoma is here to match it."""
    if not (arguments.wine_run and arguments.wine_probe and arguments.wine_program and os.path.exists(WINE_TAHOMA)):
        return None
    probe = subprocess.run([arguments.wine_run, arguments.wine_probe, "expect", arguments.wine_program],
                           capture_output=True, text=True)
    return parse_expected(probe.stdout)


def main():
    arguments = program_arguments(__doc__, [
        ("--resources", "the program's compiled resources (.res)"),
        ("--wine-run", "the script that runs a Windows program under Wine"),
        ("--wine-probe", "window_probe.exe, for Wine's figures"),
        ("--wine-program", "the Windows program, for Wine's figures")])
    program, tools = program_and_tools(arguments, [arguments.program])
    probe = Probe([arguments.probe], program.title)
    with Session("program_native_test") as session:
        start_desktop(session)
        try:
            screen = Screen()
            expected = probe.expect(arguments.resources)
            if "units" not in expected.values:
                session.fail(f"the probe reads no template from {arguments.resources}")
                return 1
            wine_expected = wine_figures(arguments)

            def run():
                session.start(program)
                window = Window(session, screen, probe, program, expected, managed=True)
                seen = window.wait_for(lambda seen: tuple(c + f for c, f in zip(seen.dialog, frame_of(seen, expected))))
                return (window, seen) if seen else (None, None)

            capture = session.start_recording("capture.raw")
            window, seen = run()
            if window:
                look_at_the_window(session, window, seen, expected, tools, program, wine_expected)
                use_the_window(session, window, capture, our_boxes=True)
            session.stop_recording()
            heard_the_song(session, tools, program, capture, SECONDS_HEARD)

            capture = session.start_recording("capture-alt-f4.raw")
            window, _ = run()
            if window:
                close_with_boxes_by_alt_f4(session, window, capture)
            session.stop_recording()
            heard_the_song(session, tools, program, capture, 0)

            with open(os.path.join(os.environ["HOME"], ".asoundrc"), "r+") as asoundrc:
                sound = asoundrc.read()
                asoundrc.seek(0)
                asoundrc.write(NO_SOUND_DEVICE)
                asoundrc.truncate()
            window, _ = run()
            if window:
                close_silent_with_alt_f4(session, window)
            with open(os.path.join(os.environ["HOME"], ".asoundrc"), "w") as asoundrc:
                asoundrc.write(sound)
            window, _ = run()
            if window:
                close_with_space_tab_and_enter(session, window)
        finally:
            if getattr(session, "bus", None):
                os.kill(session.bus, 15)
        if not session.failed:
            session.say("the program looks, moves, answers, plays and ends as it should")
        return 1 if session.failed else 0


if __name__ == "__main__":
    sys.exit(main())
