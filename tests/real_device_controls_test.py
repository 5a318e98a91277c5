#!/usr/bin/env python3
"""real_device_controls_test.py PROBE MODULE: MusicStart's song through ALSA
to a PulseAudio null sink, recorded: what was heard is the song's own render
until a volume change, the render at half volume from there, silence while
paused, and after the pause the half-volume render from the very frame it
stopped at. Prints how soon each control was heard and how close MusicHeard
was to the recording (figures only: the test asserts on the bytes)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pulse_capture as pc  # noqa: E402

SECONDS = 8
VOLUME_AT, PAUSE_AT, RESUME_AT = 2.5, 4.5, 5.5
LINED_UP_AT = pc.RATE  # the song's frame by which the recording is lined up with the render
MOST_FRAMES_OFF = 441  # 10 ms: how far from where it stopped the song may go on after a pause


def render(probe, module, gain, work):
    path = os.path.join(work, "render-%s.raw" % gain)
    subprocess.run([probe, "--render", module, str(SECONDS + 2), str(gain), path], check=True)
    with open(path, "rb") as f:
        return f.read()


def first_sound(data, frame):
    while (frame + 1) * pc.FRAME <= len(data) and data[frame * pc.FRAME:(frame + 1) * pc.FRAME] == b"\0" * pc.FRAME:
        frame += 1
    return frame


def find_near(song, piece, frame):
    """The song's frame near `frame` (within a tenth of a second) from which
    it holds the piece, or None."""
    low = max(0, frame - pc.RATE // 10)
    return pc.find_frames(song, piece, low * pc.FRAME, (frame + pc.RATE // 10) * pc.FRAME + len(piece))


def main():
    probe, module = sys.argv[1:3]
    work = tempfile.mkdtemp()
    env = pc.start_server(work)
    try:
        full = render(probe, module, 1.0, work)
        half = render(probe, module, 0.5, work)
        recorder = pc.Recorder(env)
        time.sleep(2)  # the monitor's moment to start
        out = subprocess.run([probe, module, str(SECONDS), str(VOLUME_AT), str(PAUSE_AT), str(RESUME_AT)], env=env,
                             capture_output=True, text=True, check=True).stdout
        time.sleep(0.5)
        recorder.stop()
    finally:
        pc.stop_server(env)
        shutil.rmtree(work, ignore_errors=True)
    rec = bytes(recorder.data)
    calls = {kind: float(pc.probe_lines(out, kind)[0][0]) for kind in ("volume", "pause", "resume")}
    failures = []
    offset = pc.find_song(rec, full, LINED_UP_AT)
    if offset is None:
        sys.exit("the recording does not hold the song")
    # the song's frame from which the volume is halved
    changed = LINED_UP_AT + pc.same_run(rec, offset + LINED_UP_AT, full, LINED_UP_AT)
    if recorder.clock_of(offset + changed) < calls["volume"]:
        failures.append("the song changed before the volume was asked for")
    paused = changed + pc.same_run(rec, offset + changed, half, changed)
    if paused - changed < pc.RATE:
        failures.append("at half volume for only %d frames" % (paused - changed))
    resumed_at = first_sound(rec, offset + paused)  # the recording's frame where sound comes back
    gap = resumed_at - (offset + paused)
    if gap < pc.RATE // 2:
        failures.append("a pause of %d frames only" % gap)
    # Where the song goes on: found in the half-volume render near where it
    # stopped (a sound server's count of what it has played may be a few
    # frames off), then the render from there.
    from_frame = first_sound(half, paused)
    resume_frame = find_near(half, rec[resumed_at * pc.FRAME:(resumed_at + 1024) * pc.FRAME], from_frame)
    if resume_frame is None or abs(resume_frame - from_frame) > MOST_FRAMES_OFF:
        failures.append("after the pause the song goes on from another place (frame %s, stopped at %d)"
                        % (resume_frame, from_frame))
    elif pc.same_run(rec, resumed_at, half, resume_frame) < pc.RATE:
        failures.append("after the pause the song is not the render")
    inserted = resumed_at - offset - (resume_frame if resume_frame is not None else from_frame)
    heard = [(float(t), int(f)) for t, f in pc.probe_lines(out, "heard")]
    errors = []
    for t, f in heard:
        truth = recorder.frames_at(t) - offset - (inserted if t > calls["resume"] else 0)
        if truth > LINED_UP_AT and not calls["pause"] - 0.1 < t < calls["resume"] + 0.2:
            errors.append(abs(f - truth) * 1000.0 / pc.RATE)
    errors.sort()
    print("volume heard %.1f ms after the call, the pause %.1f ms, the sound back %.1f ms after the resume"
          % ((recorder.clock_of(offset + changed) - calls["volume"]) * 1000,
             (recorder.clock_of(offset + paused) - calls["pause"]) * 1000,
             (recorder.clock_of(resumed_at) - calls["resume"]) * 1000))
    print("the song went on %+d frames from where it was paused" % ((resume_frame or from_frame) - from_frame))
    print("MusicHeard beside the recording: median %.1f ms, 95%% %.1f ms, most %.1f ms (%d looks)"
          % (errors[len(errors) // 2], errors[int(0.95 * len(errors))], errors[-1], len(errors)))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
