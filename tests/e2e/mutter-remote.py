#!/usr/bin/python3
"""Input to headless mutter and pictures of its monitor, for the native
Wayland tests: keys and pointer motion through org.gnome.Mutter.RemoteDesktop,
frames through org.gnome.Mutter.ScreenCast and PipeWire (GStreamer's
pipewiresrc). Needs DBUS_SESSION_BUS_ADDRESS (mutter's bus) and
XDG_RUNTIME_DIR (PipeWire's socket).

Once its session is up and the first frame has come it prints "ready", then
reads one command a line on stdin and answers each with one line, "ok ..." or
"error: ..." saying what it waited for:
  key CODE 1|0      evdev key CODE pressed or released (W 17, Escape 1)
  hold CODE MS      pressed, MS ms later released; answers "ok HELD_MS", the
                    time between the two calls' returns
  move DX DY        relative pointer motion, in pixels
  place X Y         the pointer put at X, Y on the monitor
  frames N MS       waits for N more frames of the monitor, at most MS ms
  shot PATH MS      the next frame, at most MS ms away, written to PATH as PPM
Python's own standard library, python3-gi and GStreamer's introspection data
only: it runs under Debian's /usr/bin/python3, whatever python3 is first on
PATH.
"""
import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gio, GLib, Gst

RD = "org.gnome.Mutter.RemoteDesktop"
SC = "org.gnome.Mutter.ScreenCast"
# The virtual monitor mutter.sh asks for.
MONITOR = "Meta-0"
# Bounds, in seconds: a D-Bus call, and the stream's first frame (PipeWire,
# WirePlumber and mutter have to agree on a format first; 1-5 s seen).
CALL_TIMEOUT = 10
FIRST_FRAME_TIMEOUT = 30
# The first event of each RemoteDesktop device is lost while mutter adds the
# device to its seat, and SDL locks the pointer for relative motion only if
# the seat has a pointer when its window is made: both devices are woken up,
# and given this long, before "ready".
DEVICE_SETTLE = 1.0
KEY_LEFT_SHIFT = 42


def fail(text):
    print(f"error: {text}", flush=True)
    sys.exit(1)


class Mutter:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.rd_session = self.call(RD, "/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession", None, "(o)")[0]
        session_id = self.call(RD, self.rd_session, "org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", (RD + ".Session", "SessionId")), "(v)")[0]
        # Tied to the RemoteDesktop session: absolute motion is given in the
        # stream's coordinates.
        sc_session = self.call(SC, "/org/gnome/Mutter/ScreenCast", SC, "CreateSession",
                               GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)),
                               "(o)")[0]
        # cursor-mode 0: no pointer in the pictures.
        self.stream = self.call(SC, sc_session, SC + ".Session", "RecordMonitor",
                                GLib.Variant("(sa{sv})", (MONITOR, {"cursor-mode": GLib.Variant("u", 0)})), "(o)")[0]
        self.node = None
        self.bus.signal_subscribe(SC, SC + ".Stream", "PipeWireStreamAdded", self.stream, None,
                                  Gio.DBusSignalFlags.NONE, self.stream_added)
        self.call(RD, self.rd_session, RD + ".Session", "Start", None, None)
        deadline = time.monotonic() + CALL_TIMEOUT
        context = GLib.MainContext.default()
        while self.node is None:
            if time.monotonic() > deadline:
                fail(f"mutter announced no PipeWire stream for {MONITOR} within {CALL_TIMEOUT} s")
            context.iteration(False)
            time.sleep(0.01)

    def stream_added(self, _bus, _sender, _path, _interface, _signal, parameters):
        self.node = parameters.unpack()[0]

    def call(self, name, path, interface, method, parameters, reply):
        try:
            result = self.bus.call_sync(name, path, interface, method, parameters,
                                        GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
                                        CALL_TIMEOUT * 1000, None)
        except GLib.Error as error:
            fail(f"{interface}.{method}: {error.message}")
        return result.unpack() if result is not None else ()

    def session_call(self, method, signature, *values):
        self.call(RD, self.rd_session, RD + ".Session", method, GLib.Variant(signature, values), None)

    def key(self, code, down):
        self.session_call("NotifyKeyboardKeycode", "(ub)", code, down)

    def move(self, dx, dy):
        self.session_call("NotifyPointerMotionRelative", "(dd)", dx, dy)

    def place(self, x, y):
        self.session_call("NotifyPointerMotionAbsolute", "(sdd)", self.stream, x, y)

    def stop(self):
        self.call(RD, self.rd_session, RD + ".Session", "Stop", None, None)


class Frames:
    """The monitor's frames as they come: counted, and the latest kept."""

    def __init__(self, node):
        self.lock = threading.Condition()
        self.count = 0
        self.latest = None
        self.pipeline = Gst.parse_launch(
            f"pipewiresrc path={node} ! videoconvert ! video/x-raw,format=BGRx ! "
            "appsink name=sink emit-signals=true max-buffers=1 drop=true sync=false")
        self.pipeline.get_by_name("sink").connect("new-sample", self.arrived)
        self.pipeline.set_state(Gst.State.PLAYING)

    def arrived(self, sink):
        sample = sink.emit("pull-sample")
        with self.lock:
            self.count += 1
            self.latest = sample
            self.lock.notify_all()
        return Gst.FlowReturn.OK

    def problem(self):
        message = self.pipeline.get_bus().pop_filtered(Gst.MessageType.ERROR)
        if message is None:
            return None
        error, debug = message.parse_error()
        return f"{error.message} ({debug})"

    def wait(self, more, seconds):
        """The newest frame once `more` frames have come since the call, or
        None with what was seen."""
        deadline = time.monotonic() + seconds
        with self.lock:
            target = self.count + more
            while self.count < target:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None, self.count - (target - more)
                self.lock.wait(min(left, 0.1))
            return self.latest, more

    def stop(self):
        self.pipeline.set_state(Gst.State.NULL)


def write_ppm(sample, path):
    structure = sample.get_caps().get_structure(0)
    width = structure.get_value("width")
    height = structure.get_value("height")
    buffer = sample.get_buffer()
    data = buffer.extract_dup(0, buffer.get_size())
    # BGRx, four bytes a pixel; rows may be padded.
    stride = len(data) // height
    if stride < width * 4:
        return f"frame of {len(data)} bytes is too small for {width}x{height} BGRx"
    if stride > width * 4:
        data = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb)
    return None


def serve(mutter, frames):
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        verb, args = words[0], words[1:]
        if verb == "key":
            mutter.key(int(args[0]), args[1] == "1")
            reply = "ok"
        elif verb == "hold":
            mutter.key(int(args[0]), True)
            pressed = time.monotonic()
            time.sleep(int(args[1]) / 1000)
            mutter.key(int(args[0]), False)
            reply = f"ok {round((time.monotonic() - pressed) * 1000)}"
        elif verb == "move":
            mutter.move(float(args[0]), float(args[1]))
            reply = "ok"
        elif verb == "place":
            mutter.place(float(args[0]), float(args[1]))
            reply = "ok"
        elif verb in ("frames", "shot"):
            more = int(args[0]) if verb == "frames" else 1
            timeout_ms = int(args[1])
            sample, seen = frames.wait(more, timeout_ms / 1000)
            if sample is None:
                problem = frames.problem()
                reply = (f"error: {more} more frames of the monitor not seen within {timeout_ms} ms, {seen} came"
                         + (f"; GStreamer: {problem}" if problem else ""))
            elif verb == "shot":
                trouble = write_ppm(sample, args[0])
                reply = f"error: {trouble}" if trouble else "ok"
            else:
                reply = "ok"
        else:
            reply = f"error: unknown command {line.strip()!r}"
        print(reply, flush=True)


def main():
    Gst.init(None)
    mutter = Mutter()
    frames = Frames(mutter.node)
    sample, _ = frames.wait(1, FIRST_FRAME_TIMEOUT)
    if sample is None:
        problem = frames.problem()
        fail(f"no frame from PipeWire node {mutter.node} within {FIRST_FRAME_TIMEOUT} s"
             + (f"; GStreamer: {problem}" if problem else " (is WirePlumber running?)"))
    mutter.key(KEY_LEFT_SHIFT, True)
    mutter.key(KEY_LEFT_SHIFT, False)
    mutter.place(0, 0)
    time.sleep(DEVICE_SETTLE)
    print(f"ready: PipeWire node {mutter.node}, {sample.get_caps().to_string()}", flush=True)
    try:
        serve(mutter, frames)
    finally:
        frames.stop()
        mutter.stop()


if __name__ == "__main__":
    main()
