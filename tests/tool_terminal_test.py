#!/usr/bin/env python3
"""tool_terminal_test.py RENDER PLAY SONG LONG-SONG [WINDOWS-PLAY]: the tools
on a terminal and off one, and ended by signals.

brantwell-play runs on a pseudo-terminal of the test's own: its status line
is redrawn in place, the keys space, n, p, q, h and Enter do what they say,
Ctrl+C ends it, Ctrl+Z stops it, and the terminal's mode is as it was after
every way out. At 80, 40 and 200 columns, and on a change of the width, the
status line and the render's progress line fit the width: no line on the
screen goes beyond it, and nothing of a longer line is left. Off a terminal
it shows no status line and waits for no key. brantwell-render refuses to pour
sound onto a terminal, shows a progress line there and nowhere else, and a
render ended by SIGINT or SIGTERM leaves no file behind and the destination as
it was. With WINDOWS-PLAY, the Windows brantwell-play under Wine off a
terminal as well. Sound goes to ALSA's null device. Every wait has a limit,
only so that a fault cannot hang the run; nothing is judged by time.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

if sys.argv[1] != "--job":
    RENDER, PLAY, SONG, LONG_SONG = [os.path.abspath(path) for path in sys.argv[1:5]]
    WINDOWS_PLAY = sys.argv[5] if len(sys.argv) > 5 else None
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIMIT_S = 60
ERASE = b"\x1b[K"  # erase to the end of the line
KEYS = b"Keys: q/Enter stop, space pause, n/p next/previous file, arrows seek, h/? keys."
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def run_as_job(args):
    """The session's leader on the terminal: runs args as its foreground job,
    as a shell does, so that Ctrl+Z can stop it (a session leader's own group
    has no parent to stop for), and ends as the job ends."""
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    job = os.fork()
    if job == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execvp(args[0], args)
    # Both sides put the job in its group, as shells do; whichever comes second
    # may find it done (EACCES once the job has started its program).
    try:
        os.setpgid(job, job)
    except OSError:
        pass
    os.tcsetpgrp(0, job)
    while True:
        _, status = os.waitpid(job, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            os.write(1, b"<stopped>")
            continue
        os._exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


class Terminal:
    """A program on a pseudo-terminal: its output as it comes, keys typed.
    As a job, it runs under a leader that reports it stopped."""

    def __init__(self, args, env, job=False, columns=None, cwd=None):
        self.master, self.slave = os.openpty()
        self.mode_before = termios.tcgetattr(self.slave)
        if columns is not None:
            self.resize(columns)
        if job:
            args = [sys.executable, os.path.abspath(__file__), "--job"] + args
        self.process = subprocess.Popen(args, stdin=self.slave, stdout=self.slave, stderr=self.slave, env=env,
                                        start_new_session=True, preexec_fn=self._control, cwd=cwd)
        self.output = b""

    def resize(self, columns):
        """The terminal's width as a window of that many columns gives it."""
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))

    def _control(self):
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    def read_until(self, text, count=1):
        """Reads until text has come count times; False at the limit or the end."""
        end = time.monotonic() + LIMIT_S
        while self.output.count(text) < count:
            if time.monotonic() > end:
                return False
            ready, _, _ = select.select([self.master], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    return False
                if not chunk:
                    return False
                self.output += chunk
            elif self.process.poll() is not None:
                return False
        return True

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self, limit=LIMIT_S):
        """Waits for the end; the exit status (negative: the signal)."""
        try:
            status = self.process.wait(limit)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.read_until(b"\0never\0")  # what is left
        mode_after = termios.tcgetattr(self.slave)
        os.close(self.master)
        os.close(self.slave)
        return status, mode_after


def plain(segment):
    """A redraw of the status line as it reads."""
    return segment.replace(ERASE, b"").rstrip()


def play_on_terminal(env):
    # Two songs looping for ever: only keys end them. Wide enough for every field in full.
    t = Terminal([PLAY, "--loop", SONG, LONG_SONG], env, columns=200)
    check(t.read_until(KEYS), "play: the keys are not listed")
    check(t.read_until(b"Playing " + SONG.encode()), "play: the first song does not start")
    check(t.read_until(b"\r", 5) and t.read_until(b" order ", 4), "play: no status line redrawn in place")
    status_line = t.output.rsplit(b"\r", 1)[-1]
    # The length of a pass beside the time only in the first (the null device runs ahead).
    check((b" / " in status_line) == (b"  pass 1  " in status_line), "play: the time: %r" % status_line)
    for part in (b"pass ", b"order ", b"pattern ", b"row ", b"speed ", b"BPM ", b"channels "):
        check(part in status_line, "play: the status line lacks %r: %r" % (part, status_line))
    # Orders count from 0, the last of the song's three being order 2/2.
    check(re.search(rb"  order [0-2]/2  ", status_line) is not None, "play: the orders: %r" % status_line)
    redraws = t.output.split(b"Playing ")[-1].split(b"\n", 1)[-1]  # after the line that names the song
    check(redraws.count(b"\r") >= 4 and b"\n" not in redraws, "play: the status line is not updated in place")
    # Space pauses: the status line says so and its time stands still; space again plays on.
    t.type(b" ")
    check(t.read_until(b"  paused"), "play: space does not pause")
    count = t.output.count(b"  paused")
    check(t.read_until(b"  paused", count + 3), "play: the status line is not redrawn while paused")
    paused_lines = [line.split(b"  order")[0] for line in t.output.split(b"\r") if plain(line).endswith(b"  paused")]
    check(len(paused_lines) >= 3 and len(set(paused_lines[-3:])) == 1,
          "play: the time moves on while paused: %r" % paused_lines[-3:])
    t.type(b" ")
    count = t.output.count(b" order ")
    check(t.read_until(b" order ", count + 3), "play: no status line after the pause")
    last = t.output.rsplit(b"\r", 1)[-1]
    check(b"paused" not in last, "play: still paused after a second space: %r" % last)
    t.type(b"h")
    check(t.read_until(KEYS, 2), "play: h does not show the keys")
    t.type(b"n")
    check(t.read_until(b"Playing " + LONG_SONG.encode()), "play: n does not go to the next file")
    t.type(b"p")
    check(t.read_until(b"Playing " + SONG.encode(), 2), "play: p does not go back to the previous file")
    t.type(b"q")
    status, mode = t.finish()
    check(status == 0, "play: q ends with status %s" % status)

    # p goes back past a file that is refused to the one before it.
    t = Terminal([PLAY, "--loop", SONG, "missing.xm", LONG_SONG], env, columns=200)
    check(t.read_until(b"Playing " + SONG.encode()), "play: the first file does not start")
    t.type(b"n")
    check(t.read_until(b"Playing " + LONG_SONG.encode()), "play: the file after a refused one does not start")
    t.type(b"p")
    check(t.read_until(b"Playing " + SONG.encode(), 2), "play: p after a refused file does not go back before it")
    check(t.output.count(b"Playing " + LONG_SONG.encode()) == 1, "play: p after a refused file plays the same again")
    t.type(b"q")
    t.finish()
    check(mode == t.mode_before, "play: the terminal's mode is not put back after q")
    check(b"q" not in t.output.split(b"Playing ")[-1].split(b"\n", 1)[-1], "play: the key q was echoed")

    # Ctrl+Z gives the terminal back while play is stopped; going on takes it again.
    t = Terminal([PLAY, "--loop", SONG], env, job=True)
    check(t.read_until(b" order "), "play: no status line before Ctrl+Z")
    t.type(b"\x1a")
    check(t.read_until(b"<stopped>"), "play: Ctrl+Z does not stop it")
    check(termios.tcgetattr(t.slave) == t.mode_before, "play: the terminal is left raw while play is stopped")
    os.killpg(os.tcgetpgrp(t.master), signal.SIGCONT)
    count = t.output.count(b" order ")
    check(t.read_until(b" order ", count + 2), "play: the status line does not go on after Ctrl+Z")
    check(termios.tcgetattr(t.slave) != t.mode_before, "play: the terminal is not raw again after Ctrl+Z")
    t.type(b"\r")
    status, mode = t.finish()
    check(status == 0, "play: Enter ends with status %s" % status)
    check(mode == t.mode_before, "play: the terminal's mode is not put back after Enter")

    t = Terminal([PLAY, "--loop", SONG], env)
    check(t.read_until(b" order "), "play: no status line before Ctrl+C")
    t.type(b"\x03")
    status, mode = t.finish()
    check(status == -signal.SIGINT, "play: Ctrl+C ends with status %s, not by SIGINT" % status)
    check(mode == t.mode_before, "play: the terminal's mode is not put back after Ctrl+C")

    # Once through: it stops by itself at the song's end.
    t = Terminal([PLAY, SONG], env)
    status, mode = t.finish()
    check(status == 0 and b"Playing " in t.output, "play once through on a terminal: status %s" % status)
    check(mode == t.mode_before, "play: the terminal's mode is not put back at the song's end")


def emulate(output, columns, resizes=()):
    """The output on a terminal of the given width that does not wrap a line
    and cuts its rows when it grows narrower, as xterm does; resizes are
    (offset, columns). The problems seen: a character beyond the width, and
    a redraw (from a carriage return to the next one or the line's end)
    whose row then shows more than the redraw wrote. Each redraw is also
    checked to fit in one less than the width (the last column wraps some
    terminals)."""
    problems, row, col, drawn = [], bytearray(), 0, None
    changes = sorted(resizes)

    def end_redraw():
        if drawn is not None and bytes(row).rstrip() != plain(bytes(drawn)):
            problems.append("left on the row: %r after drawing %r" % (bytes(row).rstrip(), plain(bytes(drawn))))
        if drawn is not None and len(plain(bytes(drawn)).decode("utf-8", "replace")) > columns - 1:
            problems.append("a redraw of %d characters at %d columns: %r" % (len(plain(bytes(drawn))), columns,
                                                                              plain(bytes(drawn))))

    k = 0
    while k < len(output):
        while changes and changes[0][0] <= k:
            columns = changes.pop(0)[1]
            del row[columns:]
            col = min(col, columns)
        if output.startswith(ERASE, k):
            del row[col:]
            if drawn is not None:
                drawn += ERASE
            k += len(ERASE)
            continue
        byte = output[k]
        k += 1
        if output.startswith(b"\r\n", k - 1):  # the terminal's line end
            end_redraw()
            drawn = None
            continue
        if byte in (0x0D, 0x0A):
            end_redraw()
            drawn = bytearray() if byte == 0x0D else None
            col = 0
            if byte == 0x0A:
                row = bytearray()
            continue
        if drawn is not None:
            drawn.append(byte)
        if byte & 0xC0 == 0x80:
            continue  # the rest of a character
        if col >= columns:
            problems.append("beyond %d columns: %r" % (columns, bytes(row)))
            continue
        row[col:col + 1] = bytes([byte])
        col += 1
    end_redraw()
    return problems


def settled(output, since, columns):
    """Where the first redraw after since that fits the width begins: the
    tool has seen the new width by then (a redraw under way is drawn at the
    old one)."""
    at = since
    while True:
        at = output.find(b"\r", at)
        if at < 0:
            return len(output)
        end = min(x for x in (output.find(b"\r", at + 1), output.find(b"\n", at + 1), len(output)) if x >= 0)
        if len(plain(output[at + 1:end])) <= columns - 1:
            return at + 1
        at += 1


def play_widths(env):
    folder = os.path.dirname(LONG_SONG)
    name = os.path.basename(LONG_SONG)
    for columns in (80, 40, 200):
        t = Terminal([PLAY, "--loop", name], env, columns=columns, cwd=folder)
        check(t.read_until(b"\r", 4), "play at %d columns: no status line" % columns)
        t.type(b" ")  # paused and playing again: a longer line, then a shorter one
        check(t.read_until(b"paused", 2), "play at %d columns: space does not pause" % columns)
        t.type(b" ")
        count = t.output.count(b"\r")
        check(t.read_until(b"\r", count + 3), "play at %d columns: no status line after the pause" % columns)
        t.type(b"?")
        check(t.read_until(b"keys.", 2), "play at %d columns: ? does not show the keys" % columns)
        count = t.output.count(b"\r")
        resizes = []
        if columns == 200:  # narrower while it plays: drawn again to the new width
            since = len(t.output)
            t.resize(40)
            check(t.read_until(b"\r", count + 5), "play: no status line after a change of width")
            resizes = [(settled(t.output, since, 40), 40)]
        else:
            check(t.read_until(b"\r", count + 3), "play at %d columns: no status line after the keys" % columns)
        t.type(b"q")
        t.finish()
        # The null device runs ahead, so the first line drawn may already be
        # of a later pass, which shows no length: at 200 columns some line
        # has every field in full; at 80 and 40 no line of the first pass
        # has them with its length (they do not fit).
        if columns == 200:
            full = re.search(rb"[0-9:]+(?: / [0-9:]+)?  pass [0-9]+  order .*  channels ", t.output)
        else:
            full = re.search(rb" / [0-9:]+  pass 1  order .*  channels ", t.output)
        check((full is not None) == (columns == 200),
              "play at %d columns: the fields in full: %s" % (columns, full is not None))
        for problem in emulate(t.output, columns, resizes):
            check(False, "play at %d columns: %s" % (columns, problem))


def render_widths(env):
    for columns in (80, 40, 200):
        t = Terminal([RENDER, LONG_SONG, "-o", "/dev/null", "--seconds", "24000"], env, columns=columns)
        began = time.monotonic()
        shown = t.read_until(b"%", 3)
        resizes = []
        if shown and columns == 200:
            since = len(t.output)
            t.resize(40)
            shown = t.read_until(b"%", t.output.count(b"%") + 3)
            resizes = [(settled(t.output, since, 40), 40)]
        if shown:
            t.process.send_signal(signal.SIGTERM)
        t.finish()
        if not shown and time.monotonic() - began < 1:
            print("render progress at %d columns not judged: the render took under a second" % columns)
            continue
        check(shown, "render at %d columns: no progress line: %r" % (columns, t.output[-200:]))
        if columns != 80:  # at 80 the line is full or not as long as the song's path
            check((b"rendered (" in t.output) == (columns == 200),
                  "render at %d columns: the line in full or not: %r" % (columns, t.output[-200:]))
        for problem in emulate(t.output, columns, resizes):
            check(False, "render at %d columns: %s" % (columns, problem))
        check(plain(t.output.rsplit(b"\r", 2)[-2]) == b"", "render at %d columns: the progress line is not cleared" % columns)


def play_off_terminal(env):
    for command in ([PLAY, SONG, SONG], [PLAY, "-t", "0.5", "--loop", SONG]):
        run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=LIMIT_S)
        check(run.returncode == 0, "%s: status %s: %r" % (command, run.returncode, run.stderr))
        check(b"\r" not in run.stdout and b"Keys:" not in run.stdout, "%s: a status line or keys off a terminal" % command)
    if WINDOWS_PLAY:
        folder = tempfile.mkdtemp()
        try:
            shutil.copy(SONG, os.path.join(folder, "song.xm"))
            run = subprocess.run([os.path.join(HERE, "tools/scripts/wine-run"), WINDOWS_PLAY, "song.xm"], cwd=folder,
                                 stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=4 * LIMIT_S)
            check(run.returncode == 0, "Windows play: status %s: %r" % (run.returncode, run.stderr))
            text = run.stdout.replace(b"\r\n", b"\n")
            check(b"Playing song.xm" in text and b"\r" not in text and b"Keys:" not in text,
                  "Windows play off a terminal: %r" % run.stdout)
        finally:
            shutil.rmtree(folder)


def render_on_terminal(env):
    # Nor under another name for the terminal.
    for output, named in (("-", b"standard output"), ("/dev/stdout", b"/dev/stdout"), ("/dev/tty", b"/dev/tty")):
        t = Terminal([RENDER, SONG, "-o", output], env)
        status, _ = t.finish()
        lines = t.output.replace(b"\r\n", b"\n").splitlines()
        check(status == 2, "render -o %s on a terminal: status %s" % (output, status))
        check(len(lines) == 1 and named + b" is a terminal: no sound is written to it" in lines[0] and
              b"RIFF" not in t.output, "render -o %s on a terminal: %r" % (output, t.output))

    # Progress on a terminal, once the render has taken a second.
    began = time.monotonic()
    t = Terminal([RENDER, LONG_SONG, "-o", "/dev/null", "--seconds", "24000"], env, columns=200)
    shown = t.read_until(b"rendered (")
    took = time.monotonic() - began
    if shown:
        t.process.send_signal(signal.SIGTERM)
    t.finish()
    if not shown and took < 1:
        print("render progress not judged: the render took under a second")
    else:
        check(b"rendered (" in t.output and b"%)" in t.output and b"\r" in t.output,
              "render: no progress line on a terminal: %r" % t.output[-200:])
    # Long enough to take over a second on a quick machine; slow ones get time.
    t = Terminal([RENDER, LONG_SONG, "-o", "/dev/null", "-t", "3000", "-q"], env)
    status, _ = t.finish(4 * LIMIT_S)
    check(status == 0 and t.output == b"", "render -q on a terminal: status %s, %r" % (status, t.output[-200:]))
    run = subprocess.run([RENDER, LONG_SONG, "-o", "/dev/null", "-t", "3000"], stdin=subprocess.DEVNULL,
                         capture_output=True, env=env, timeout=LIMIT_S * 4)
    check(run.returncode == 0 and run.stderr == b"", "render: a progress line off a terminal: %r" % run.stderr[-200:])


def render_ended_by_signals(env):
    folder = tempfile.mkdtemp()
    try:
        for number in (signal.SIGINT, signal.SIGTERM):
            for before in (b"the file as it was", None):
                out = os.path.join(folder, "out.wav")
                trace = os.path.join(folder, "trace.csv")
                if before is not None:
                    with open(out, "wb") as f:
                        f.write(before)
                render = subprocess.Popen([RENDER, LONG_SONG, "-o", out, "--trace", trace, "-t", "24000"],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.PIPE, env=env)
                end = time.monotonic() + LIMIT_S
                while not os.path.exists(out + ".part") and render.poll() is None and time.monotonic() < end:
                    time.sleep(0.01)
                render.send_signal(number)
                status = render.wait(LIMIT_S)
                what = "render ended by %s (%s)" % (signal.Signals(number).name, "over a file" if before else "new")
                check(status == -number, "%s: status %s" % (what, status))
                left = sorted(os.listdir(folder))
                check(left == (["out.wav"] if before else []), "%s: the folder holds %s" % (what, left))
                if before:
                    with open(out, "rb") as f:
                        check(f.read() == before, "%s: the destination changed" % what)
                    os.remove(out)
    finally:
        shutil.rmtree(folder)


def main():
    home = tempfile.mkdtemp()
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    env = dict(os.environ, HOME=home, ALSA_CONFIG_PATH="")
    try:
        play_on_terminal(env)
        play_widths(env)
        render_widths(env)
        play_off_terminal(env)
        render_on_terminal(env)
        render_ended_by_signals(env)
    finally:
        shutil.rmtree(home)
    if failures:
        print("%d checks failed" % len(failures), file=sys.stderr)
        return 1
    print("the tools behave on a terminal, off one, and when ended by signals")
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--job":
        run_as_job(sys.argv[2:])
    sys.exit(main())
