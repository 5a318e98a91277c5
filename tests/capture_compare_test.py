#!/usr/bin/env python3
"""capture_compare_test.py COMPARE RENDER SONG: the capture check on recordings
made up from a render of the song, one case a line: what each lays out, how
many gaps it is allowed and whether it must pass. A gap the sound path could
make (silence filled in, frames missed) passes only when allowed; what the
player could do wrong (a stretch played again, a jump of seconds, noise)
never passes."""
import os
import random
import subprocess
import sys
import tempfile

FRAME = 4
SECOND = 44100 * FRAME


def main():
    compare, render, song = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "render.wav")
        subprocess.run([render, song, "-o", wav, "--seconds", "20"], check=True, stdout=subprocess.DEVNULL)
        with open(wav, "rb") as f:
            pcm = f.read()[44:]
        at = lambda s: int(s * 44100) * FRAME
        lead, tail = b"\0" * at(0.1), b"\0" * SECOND
        noise = random.Random(1).randbytes(at(0.1))
        layouts = {
            "whole": pcm[:at(15)],
            "silence filled in": pcm[:at(4)] + b"\0" * at(0.2) + pcm[at(4):at(15)],
            "frames missed": pcm[:at(4)] + pcm[at(4.3):at(15)],
            "two gaps": pcm[:at(3)] + b"\0" * at(0.1) + pcm[at(3.1):at(8)] + pcm[at(8.25):at(15)],
            "three gaps": pcm[:at(3)] + pcm[at(3.1):at(6)] + pcm[at(6.1):at(9)] + pcm[at(9.1):at(15)],
            "played again": pcm[:at(5)] + pcm[at(3):at(15)],
            "seconds ahead": pcm[:at(5)] + pcm[at(7):at(19)],
            "noise": pcm[:at(5)] + noise + pcm[at(5.1):at(15)],
            "late start": pcm[at(1):at(15)],
            "last frame cut": pcm[:at(15) - FRAME] + b"\x01\x00\x00\x00",
        }
        cases = [("whole", 0, True), ("whole", 2, True),
                 ("silence filled in", 0, False), ("silence filled in", 2, True),
                 ("frames missed", 0, False), ("frames missed", 2, True),
                 ("two gaps", 1, False), ("two gaps", 2, True), ("three gaps", 2, False),
                 ("played again", 2, False), ("seconds ahead", 2, False), ("noise", 2, False),
                 ("late start", 2, False), ("last frame cut", 0, True)]
        failures = 0
        for name, gaps, passes in cases:
            capture = os.path.join(work, "capture.raw")
            with open(capture, "wb") as f:
                f.write(lead + layouts[name] + tail)
            result = subprocess.run([compare, "--from-first-sound", "--at-least", "10", "--allow-gaps", str(gaps),
                                     capture, wav], capture_output=True, text=True)
            if (result.returncode == 0) != passes:
                failures += 1
                print(f"FAIL {name}, {gaps} gaps allowed: expected to {'pass' if passes else 'fail'}:\n"
                      f"{result.stdout}{result.stderr}")
        print(f"{len(cases) - failures} of {len(cases)} cases as expected")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
