#!/usr/bin/python3
"""The Python module kt7310 against the emulator over pseudo-terminals.

    tst_python.py <folder of kt7310.so> <kt7310-emulator>

Each case class has a port folder of its own (KT7310_PORT_DIR) and its own emulator; the
emulator's transcript shows what reached the instrument.
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

EMULATOR = None
kt7310 = None
REFUSAL = "ERR 3: argument out of range"
POLL_LINES = {":PULS0:STAT?", ":COUN:PULS?"}


def wait_for(predicate, timeout=5.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


class Emulator:
    def __init__(self, folder, com, *options):
        self.transcript = os.path.join(folder, "com%d-%d.txt" % (com, time.monotonic_ns()))
        self.process = subprocess.Popen(
            [EMULATOR, "--port-dir", folder, "--com", str(com), "--transcript", self.transcript,
             *options], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(os.path.join(folder, "COM%d" % com))):
            raise RuntimeError("the emulator on COM%d did not start" % com)

    def received(self):
        with open(self.transcript) as f:
            rows = [line.rstrip("\n").split(" ", 2) for line in f]
        return [r[2] for r in rows if len(r) == 3 and r[1] == "RX"]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            self.process.wait(10)


class EmulatorCase(unittest.TestCase):
    """One emulator (OPTIONS) on COM3 of a port folder of the class's own."""
    OPTIONS = ()

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tst_python-")
        os.environ["KT7310_PORT_DIR"] = cls.folder
        cls.emulator = Emulator(cls.folder, 3, *cls.OPTIONS)

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()


class Settings(EmulatorCase):
    OPTIONS = ("--model", "7310-12", "--shot-count", "5000000000")

    def setUp(self):
        self.g = kt7310.open(port=3)

    def tearDown(self):
        self.g.close()

    def test_round_trips(self):
        # (how it is set and read, name, value, the query that shows it, its reply read)
        cases = [
            ("attribute", "Ch3Delay", 1.25e-6, ":PULS3:DEL?", float),
            ("item", "ch3width", 2.5e-6, ":PULS3:WIDT?", float),
            ("channel", (7, "delay"), 40e-9, ":PULS7:DEL?", float),
            ("attribute", "Period", 0.002, ":PULS0:PER?", float),
            ("item", "PULSEMODE", "Burst", ":PULS0:MOD?", {"BURS": "Burst"}.get),
            ("attribute", "BurstCount", 7, ":PULS0:BCO?", int),
            ("channel", (2, "enabled"), False, ":PULS2:STAT?", lambda r: r == "1"),
            ("channel", (4, "output_mode"), "Adjustable", ":PULS4:OUTP:MOD?",
             {"ADJ": "Adjustable", "TTL": "TTL/CMOS"}.get),
            ("attribute", "Ch4Amplitude", 3.5, ":PULS4:OUTP:AMPL?", float),
        ]
        for how, name, value, query, read in cases:
            with self.subTest(name=name):
                if how == "attribute":
                    setattr(self.g, name, value)
                    held = getattr(self.g, name)
                elif how == "item":
                    self.g[name] = value
                    held = self.g[name]
                else:
                    channel, attribute = name
                    setattr(self.g.channel[channel], attribute, value)
                    held = getattr(self.g.channel[channel], attribute)
                self.assertEqual(held, value)
                self.assertEqual(type(held), type(value))
                self.assertEqual(read(self.g.query(query)), value)
        # A list setting by its index reads back as its label.
        self.g.PulseMode = 0
        self.assertEqual(self.g.PulseMode, "Continuous")

    def test_settings_is_json_with_types_per_setting(self):
        s = self.g.settings()
        self.assertEqual(len(s), len(json.loads(json.dumps(s))))
        self.assertIn("Ch12Delay", s)
        self.assertNotIn("Ch13Delay", s)
        self.assertIsInstance(s["Ch1Delay"], float)  # 0.0, never 0
        self.assertIsInstance(s["BurstCount"], int)
        self.assertIsInstance(s["Ch1Enabled"], bool)
        self.assertIsInstance(s["PulseMode"], str)

    def test_session_refusals_send_nothing(self):
        cases = [
            ("Ch3Delay", 1.23e-12, kt7310.OffGrid, "off the instrument's 250 ps grid"),
            ("Period", 1e-9, kt7310.OutOfRange, "outside"),
            ("Ch13Delay", 1e-6, KeyError, "no setting of this instrument"),
            ("NoSuchThing", 1, KeyError, "no setting of this instrument"),
        ]
        self.g.PulseMode = "Continuous"
        before = len(self.emulator.received())
        cases.append(("BurstCount", 5, kt7310.NotAvailable, "not available while the pulse mode"))
        for name, value, error, text in cases:
            with self.subTest(name=name):
                with self.assertRaises(error) as caught:
                    self.g[name] = value
                self.assertIn(text, str(caught.exception))
                if error is not KeyError:
                    self.assertIsInstance(caught.exception, kt7310.Error)
        self.assertEqual(self.emulator.received()[before:], [])
        with self.assertRaises(AttributeError):
            self.g.NoSuchThing = 1
        with self.assertRaises(AttributeError):
            self.g.NoSuchThing
        with self.assertRaises(TypeError):
            self.g.Ch3Delay = "soon"

    def test_status_start_stop(self):
        self.g.start()
        status = self.g.status()
        self.assertEqual(status, {"running": True, "shot_count": 5000000000})
        self.g.stop()
        self.assertFalse(self.g.status()["running"])
        self.assertEqual(self.g.query(":PULS0:STAT"), "0")

    def test_apply_a_dict_taken_in_another_mode(self):
        self.g.PulseMode = "Burst"
        self.g.BurstCount = 9
        self.g.Ch5Delay = 3e-6
        taken = json.loads(json.dumps(self.g.settings()))
        self.g.PulseMode = "Continuous"  # BurstCount greyed from here on
        self.g.Ch5Delay = 1e-6
        self.g.Ch6Width = 4e-6
        self.assertEqual(self.g.apply(taken), {})
        self.assertEqual(self.g.settings(), taken)
        self.assertEqual(self.g.query(":PULS0:BCO"), "9")
        # An apply the instrument cannot follow says where it differs.
        with self.assertRaises(kt7310.OutOfRange):
            self.g.apply({"Ch5Delay": 1e-6, "Period": 1e-9})
        self.assertEqual(self.g.Ch5Delay, 1e-6)

    def test_files_and_bins(self):
        path = os.path.join(self.folder, "rig.txt")
        self.g.Ch8Delay = 5e-6
        self.g.save(path)
        self.g.Ch8Delay = 6e-6
        outcome = self.g.load(path)
        self.assertTrue(outcome.ok, outcome)
        self.assertEqual((outcome.refused, outcome.differences), ([], []))
        self.assertEqual(outcome.sent, outcome.command_lines)
        self.assertEqual(self.g.Ch8Delay, 5e-6)
        self.g.store(2)
        self.g.Ch8Delay = 7e-6
        self.g.recall(2)
        self.assertEqual(self.g.Ch8Delay, 5e-6)
        with self.assertRaises(kt7310.OutOfRange):
            self.g.recall(13)

    def test_send_takes_the_setting(self):
        self.assertEqual(self.g.send(":PULS9:DEL 0.00000200000"), "OK")
        self.assertEqual(self.g.Ch9Delay, 2e-6)

    def test_identity_and_the_held_port(self):
        self.assertEqual((self.g.model, self.g.serial_number, self.g.port),
                         ("7310-12", 10234, "COM3"))
        with self.assertRaises(kt7310.PortBusy) as caught:
            kt7310.open("COM3")
        self.assertIn("in use", str(caught.exception))


class Refusals(EmulatorCase):
    OPTIONS = ("--reply", ":PULS2:DEL 0.00000300000=" + REFUSAL)

    def test_instrument_refused(self):
        with kt7310.open(3, 115200) as g:
            g.Ch2Delay = 1e-6
            with self.assertRaises(kt7310.InstrumentRefused) as caught:
                g.Ch2Delay = 3e-6
            self.assertEqual(caught.exception.reply, REFUSAL)
            self.assertIn(REFUSAL, str(caught.exception))
            # The setting reads as the instrument holds it.
            self.assertEqual(g.Ch2Delay, 1e-6)

    def test_not_found(self):
        with self.assertRaises(kt7310.NotFound) as caught:
            kt7310.open(7)
        self.assertIn("COM7", str(caught.exception))
        self.assertEqual(kt7310.find(3)["serial_number"], 10234)
        self.assertEqual(kt7310.find()["port"], "COM3")


class Silence(EmulatorCase):
    def test_silent_then_lost(self):
        g = kt7310.open(3)
        self.emulator.process.send_signal(signal.SIGSTOP)
        try:
            with self.assertRaises(kt7310.Timeout):
                g.Ch3Delay = 2e-6
        finally:
            self.emulator.process.send_signal(signal.SIGCONT)
        # Given up: every later call says so.
        with self.assertRaises(kt7310.LinkLost):
            g.status()
        g.close()
        with self.assertRaises(kt7310.LinkLost):
            g.Ch3Delay

    def test_vanished(self):
        g = kt7310.open(3)
        self.emulator.stop()
        try:
            with self.assertRaises((kt7310.LinkLost, kt7310.Timeout)):
                g.status()
        finally:
            g.close()
            self.emulator = Emulator(self.folder, 3)
            type(self).emulator = self.emulator


class Module(unittest.TestCase):
    def test_reference(self):
        for name in ("open", "find", "Generator", "Error", "LoadResult"):
            self.assertTrue(getattr(kt7310, name).__doc__, name)
        for name in ("OffGrid", "OutOfRange", "NotAvailable", "InstrumentRefused", "NotFound",
                     "PortBusy", "Timeout", "LinkLost"):
            self.assertTrue(issubclass(getattr(kt7310, name), kt7310.Error), name)


if __name__ == "__main__":
    sys.path.insert(0, sys.argv[1])
    EMULATOR = sys.argv[2]
    import kt7310 as module
    kt7310 = module
    unittest.main(argv=sys.argv[:1], verbosity=2)
