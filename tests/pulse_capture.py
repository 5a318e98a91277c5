"""What was heard through ALSA's default device, for the scripts that play
in real time: a PulseAudio server of their own with a null sink "cap" at the
player's format and rate, ALSA routed to it, and a recording of its monitor
taken with a short latency, each piece stamped with the monotonic clock as
it arrives."""
import os
import subprocess
import threading
import time

RATE = 44100
FRAME = 4


def start_server(work):
    """Starts the server; the environment that plays and records through it."""
    env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=os.path.join(work, "run"))
    os.makedirs(env["HOME"], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    with open(os.path.join(env["HOME"], ".asoundrc"), "w") as f:
        f.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n")
    subprocess.run(["pulseaudio", "-n", "--daemonize=yes", "--exit-idle-time=-1",
                    "--log-target=file:" + os.path.join(work, "pulse.log"),
                    "-L", "module-null-sink sink_name=cap rate=44100 format=s16le channels=2",
                    "-L", "module-native-protocol-unix"], env=env, check=True)
    for _ in range(20):
        if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
            break
        time.sleep(0.3)
    subprocess.run(["pactl", "set-sink-volume", "cap", "100%"], env=env, check=True)
    return env


def stop_server(env):
    subprocess.run(["pulseaudio", "--kill"], env=env, capture_output=True)


class Recorder:
    """The monitor's bytes, with (clock, frames so far) at each arrival."""

    def __init__(self, env):
        self.data = bytearray()
        self.stamps = []
        self.process = subprocess.Popen(["parec", "-d", "cap.monitor", "--format=s16le", "--rate=44100",
                                         "--channels=2", "--raw", "--latency-msec=5"],
                                        env=env, stdout=subprocess.PIPE, bufsize=0)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            piece = self.process.stdout.read(1024)
            if not piece:
                return
            self.data += piece
            self.stamps.append((time.monotonic(), len(self.data) // FRAME))

    def stop(self):
        self.process.terminate()
        self.thread.join()

    def frames_at(self, clock):
        """The recording's frames arrived by that moment."""
        got = 0
        for at, frames in self.stamps:
            if at > clock:
                break
            got = frames
        return got

    def clock_of(self, frame):
        """When the recording's frame arrived."""
        for at, frames in self.stamps:
            if frames > frame:
                return at
        return None


def find_frames(data, piece, start=0, end=None):
    """The frame of `data` from which it holds `piece`, searched at frame
    edges between the byte offsets start and end, or None."""
    end = len(data) if end is None else end
    at = data.find(piece, start, end)
    while at >= 0 and at % FRAME != 0:
        at = data.find(piece, at + 1, end)
    return None if at < 0 else at // FRAME


def find_song(recording, song, frame):
    """The recording's frame of the song's frame 0, found by the song's
    frames from `frame` on (a sound server may alter a stream's first
    moments), or None."""
    at = find_frames(recording, bytes(song[frame * FRAME:(frame + 4096) * FRAME]))
    return None if at is None else at - frame


def same_run(recording, at, song, frame):
    """How many frames from the recording's frame `at` on equal the song's
    from `frame` on."""
    n = 0
    while (at + n + 1) * FRAME <= len(recording) and (frame + n + 1) * FRAME <= len(song) and \
            recording[(at + n) * FRAME:(at + n + 1) * FRAME] == song[(frame + n) * FRAME:(frame + n + 1) * FRAME]:
        n += 1
    return n


def probe_lines(out, kind):
    return [l.split()[1:] for l in out.splitlines() if l.startswith(kind + " ")]
