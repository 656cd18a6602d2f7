#!/usr/bin/python3
"""Is a viewer that the native Wayland tests judge ready really running?

The tests (tests/e2e/wayland_test.cpp) start a viewer, take the next frames
of mutter's monitor until one shows the grid's colour, check the libraries
the viewer has mapped, and then send it SIGTERM or SIGINT. This does the
same, ROUNDS times, right after the viewer before has ended (by Escape,
SIGTERM or SIGINT, in turn, as the tests' quit cases do), and at the moment
the grid is seen reads the new viewer's /proc: whether SIGINT is caught yet
(SigCgt), and so whether the signal the test sends next would be taken as a
quit or end the process. Then it sends SIGINT and records the ending.

usage: wayland-ready-race.py MUTTER_DIR VIEWER SDL_LIBRARY_DIR ROUNDS [watch]
MUTTER_DIR is where tests/e2e/desktops/mutter-screencast.sh started mutter;
SDL_LIBRARY_DIR the LD_LIBRARY_PATH for the runtime, "-" for none. With
"watch", after each ending the monitor is watched for a second for the grid
before the next start; without it the next viewer starts at once, as in the
tests.
Prints one line a round and a summary; exit status 0 when every round ended
with status 0.
"""
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HELPER = os.path.join(HERE, "..", "tests", "e2e", "mutter-remote.py")
GRID = b"\x96\xbe\x96"
ESCAPE = 1
START_TIMEOUT = 30.0
EXIT_TIMEOUT = 10.0
# How long the monitor is watched for the grid after a viewer has ended.
STALE_WATCH = 1.0


def read_env(path):
    env = {}
    with open(path) as lines:
        for line in lines:
            name, _, value = line.rstrip("\n").partition("=")
            if name:
                env[name] = value
    return env


class Helper:
    def __init__(self, mutter):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=mutter["DBUS_SESSION_BUS_ADDRESS"],
                   XDG_RUNTIME_DIR=mutter["XDG_RUNTIME_DIR"])
        self.process = subprocess.Popen(["/usr/bin/python3", HELPER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=env, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("ready"):
            sys.exit(f"helper: {line.strip()}")

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def shows_grid(self, path):
        if self.command(f"shot {path} 500") != "ok":
            return False
        with open(path, "rb") as picture:
            data = picture.read()
        # P6, width, height, 255, then RGB triples.
        start = 0
        for _ in range(3):
            start = data.index(b"\n", start) + 1
        at = data.find(GRID, start)
        while at >= 0:
            if (at - start) % 3 == 0:
                return True
            at = data.find(GRID, at + 1)
        return False


def caught_signals(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16)
    return 0


def default_signals():
    # As the tests' ViewerProcess: SIGINT and SIGTERM at their defaults,
    # whatever this script inherited.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def ending(process, timeout):
    try:
        code = process.wait(timeout)
    except subprocess.TimeoutExpired:
        return "still running"
    return f"exit status {code}" if code >= 0 else f"killed by signal {-code}"


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    watch = len(sys.argv) == 6 and sys.argv[5] == "watch"
    mutter_dir, viewer, library_dir, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    mutter = read_env(os.path.join(mutter_dir, "env"))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY", "SDL_VIDEODRIVER")}
    env.update({k: mutter[k] for k in ("WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")})
    env["SDL_VIDEODRIVER"] = "wayland"
    if library_dir != "-":
        env["LD_LIBRARY_PATH"] = library_dir
    helper = Helper(mutter)
    shot = os.path.join(mutter_dir, "race.ppm")
    unready = killed = stale = 0
    previous = None
    ends = ["Escape", "SIGTERM", "SIGINT"]
    for number in range(1, rounds + 1):
        helper.command("place 0 0")
        began = time.monotonic()
        process = subprocess.Popen([viewer], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   preexec_fn=default_signals)
        seen = False
        while not seen and time.monotonic() - began < START_TIMEOUT and process.poll() is None:
            seen = helper.shows_grid(shot)
        seen_ms = round((time.monotonic() - began) * 1000)
        ready = bool(caught_signals(process.pid) & (1 << (signal.SIGINT - 1))) if process.poll() is None else False
        # Ends as the tests' next case would: SIGINT.
        how = ends[number % 3]
        if how == "Escape":
            helper.command(f"key {ESCAPE} 1")
            helper.command(f"key {ESCAPE} 0")
        else:
            process.send_signal(signal.SIGTERM if how == "SIGTERM" else signal.SIGINT)
        end = ending(process, EXIT_TIMEOUT)
        if end == "still running":
            process.kill()
            process.wait()
        # How long mutter's monitor still shows the grid once the viewer
        # has ended: a frame the next start could be judged by.
        ended = time.monotonic()
        stale_ms = None
        while watch and time.monotonic() - ended < STALE_WATCH:
            if helper.shows_grid(shot):
                stale_ms = round((time.monotonic() - ended) * 1000)
        unready += 0 if ready else 1
        stale += 0 if stale_ms is None else 1
        killed += 0 if end == "exit status 0" else 1
        print(f"round {number}: grid seen after {seen_ms} ms (after a viewer ended by {previous}), "
              f"SIGINT {'caught' if ready else 'NOT caught yet'}; {how}: {end}; "
              f"{'no grid after the end' if stale_ms is None else f'grid still shown {stale_ms} ms after the end'}",
              flush=True)
        previous = how
    print(f"summary: {rounds} rounds, {unready} judged ready before SDL caught SIGINT, "
          f"{killed} not ending with status 0, {stale} showing the grid after their end", flush=True)
    return 0 if killed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
