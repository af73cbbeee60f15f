#!/usr/bin/python3
"""A 1,000-step delay scan through the module (set Ch3Delay, read the status), against
the wire's floor: the same three lines written to the emulator's pseudo-terminal, each
after the 30 ms gap the instrument needs between lines and its reply read before the
next, with nothing else in between. Not a test: it prints.

    bench_python.py <folder of kt7310.so> <kt7310-emulator> [steps]
"""

import os
import sys
import tempfile
import termios
import time

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kt7310  # noqa: E402
import tst_python  # noqa: E402

tst_python.EMULATOR = sys.argv[2]
STEPS = int(sys.argv[3]) if len(sys.argv) > 3 else 1000


def delay(i):
    return (i % 4000 + 1) * 250e-12


def wire_floor(device):
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    attrs = termios.tcgetattr(fd)
    attrs[0] = attrs[1] = attrs[3] = 0
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[4] = attrs[5] = termios.B115200
    termios.tcsetattr(fd, termios.TCSANOW, attrs)

    def ask(line):
        time.sleep(0.030)  # the instrument's gap between lines
        os.write(fd, (line + "\r").encode())
        reply = b""
        while not reply.endswith(b"\r"):
            reply += os.read(fd, 256)
        return reply

    start = time.perf_counter()
    for i in range(STEPS):
        ask(":PULS3:DEL %.11f" % delay(i))
        ask(":PULS0:STAT?")
        ask(":COUN:PULS?")
    os.close(fd)
    return (time.perf_counter() - start) / STEPS


def module_scan():
    with kt7310.open(3, 115200) as g:
        start = time.perf_counter()
        for i in range(STEPS):
            g.Ch3Delay = delay(i)
            g.status()
        return (time.perf_counter() - start) / STEPS


folder = tempfile.mkdtemp(prefix="bench_python-")
os.environ["KT7310_PORT_DIR"] = folder
emulator = tst_python.Emulator(folder, 3)
try:
    floor = wire_floor(os.path.realpath(os.path.join(folder, "COM3")))
    step = module_scan()
finally:
    emulator.stop()
print("%d steps (set Ch3Delay, read the status)" % STEPS)
print("wire floor: %.2f ms a step" % (floor * 1000))
print("module:     %.2f ms a step, %.2f x the floor" % (step * 1000, step / floor))
