#!/usr/bin/python3
"""Uses the Windows program under Wine on a virtual display as a person
would: looks at it (its geometry against what its dialog template implies,
the live window's style, the banner's pixels, the opacity), presses keys,
drags it by the banner, the frame and a button, opens the information box
twice and closes it with "Close"; in further runs closes it with Alt+F4 with
two boxes open, with Alt+F4 without any sound device, and with Space, Tab and
Enter. What the runs play through Wine's ALSA driver to a null sink of the
test's own is compared with the offline render of the song. The screenshot
is kept."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from using_the_window import (OPACITY, SECONDS_HEARD, Probe, Screen, Session, Window, check_banner,
                              check_places, close_silent_with_alt_f4, close_with_boxes_by_alt_f4,
                              close_with_space_tab_and_enter, heard_the_song, program_and_tools, program_arguments,
                              use_the_window)

# wine-run plays through Wine's ALSA driver, as make run-windows does; here
# every sound driver can be turned off.
SOUND = {}
NO_SOUND = {"WINEDLLOVERRIDES": "winealsa.drv,winepulse.drv,wineoss.drv=d"}
WS_CAPTION_SYSMENU = ("caption", "sysmenu")
X_OPACITY = OPACITY * 0x01010101  # _NET_WM_WINDOW_OPACITY runs to 0xFFFFFFFF


def look_at_the_window(session, window, seen, expected, tools, program):
    (left, top, right, bottom), client = seen.dialog, seen.client
    sw, sh = expected.pair("screen")
    session.say(f"the template's font {' '.join(expected.values['font'][:2])} is {' '.join(expected.values['found'])} "
                f"here, units {' × '.join(expected.values['units'])}, window {right - left} × {bottom - top}")
    session.check((right - left, bottom - top) == expected.pair("window"),
                  f"the window is {right - left} × {bottom - top}, the template implies {expected.pair('window')}")
    session.check((client[2] - client[0], client[3] - client[1]) == expected.pair("client"),
                  f"the client area is {client}, the template implies {expected.pair('client')}")
    session.check(abs(left - (sw - (right - left)) // 2) <= 1 and abs(top - (sh - (bottom - top)) // 2) <= 1,
                  f"the window at {left}, {top} is not centred on the {sw} × {sh} screen")
    session.check(all(seen.style.get(part) == "0" for part in WS_CAPTION_SYSMENU),
                  f"the live window has a caption or a system menu (style {seen.style})")
    session.check(seen.opacity == {"alpha": OPACITY, "alpha-only": "1"},
                  f"the window's own opacity is {seen.opacity}, not {OPACITY}/255 alone")
    opacity = window.screen.cardinals(window.id, "_NET_WM_WINDOW_OPACITY")
    session.check(opacity == [X_OPACITY], f"the X server sees an opacity of {opacity}, not {OPACITY}/255")
    check_places(session, seen, expected, client[:2])
    picture = seen.control(-1, "picture")
    if picture:
        frame_top = client[1] + expected.place(-1, "groupbox")[1]
        l, t, r, b = picture.rect
        il, it, ir, ib = picture.inside
        session.say(f"the banner's border is {il - l}, {it - t}, {r - ir}, {b - ib} pixels (left, top, right, bottom)")
        check_banner(session, tools, program, picture.inside, frame_top)


def main():
    arguments = program_arguments(__doc__, [("--wine-run", "the script that runs a Windows program under Wine")])
    wine = [arguments.wine_run]
    program, tools = program_and_tools(arguments, wine + [arguments.program])
    probe = Probe(wine + [arguments.probe], program.title)
    with Session("program_test") as session:
        screen = Screen()
        expected = probe.expect(arguments.program)
        if "units" not in expected.values:
            session.fail(f"the probe reads no template from {arguments.program}")
            return 1

        def run(environment):
            session.start(program, environment)
            # No window manager: Wine's own move loop reads the press, the moves
            # and the release from the program's queue in order, measuring from
            # the press, so there is no drag to wait for.
            window = Window(session, screen, probe, program, expected, managed=False)
            seen = window.wait_for(lambda seen: seen.client[:2])
            return (window, seen) if seen else (None, None)

        capture = session.start_recording("capture.raw")
        window, seen = run(SOUND)
        if window:
            look_at_the_window(session, window, seen, expected, tools, program)
            use_the_window(session, window, capture, our_boxes=False)
        session.stop_recording()
        heard_the_song(session, tools, program, capture, SECONDS_HEARD)

        capture = session.start_recording("capture-alt-f4.raw")
        window, _ = run(SOUND)
        if window:
            close_with_boxes_by_alt_f4(session, window, capture)
        session.stop_recording()
        heard_the_song(session, tools, program, capture, 0)

        window, _ = run(NO_SOUND)
        if window:
            close_silent_with_alt_f4(session, window)
        window, _ = run(SOUND)
        if window:
            close_with_space_tab_and_enter(session, window)
        if not session.failed:
            session.say("the program looks, moves, answers, plays and ends as it should")
        return 1 if session.failed else 0


if __name__ == "__main__":
    sys.exit(main())
