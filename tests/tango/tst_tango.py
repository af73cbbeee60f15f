#!/usr/bin/python3
"""kt7310-tango against emulators over pseudo-terminals, on loopback only.

    tst_tango.py <kt7310-tango> <kt7310-emulator>

One server with a file database holds four devices: a 7310-36 on COM1, a 7310-12 on
COM2, a port without a device (COM5) and a device that never answers (COM6). The
emulators' transcripts show what reached the instrument.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import tango

SERVER = EMULATOR = None
# Debian puts ser2net and mariadbd in /usr/sbin, which a user's PATH may lack.
SBIN = "/usr/sbin:/usr/bin:/sbin:/bin"
SER2NET = shutil.which("ser2net") or shutil.which("ser2net", path=SBIN)
# A Tango database of the tests' own: MariaDB's server and tools, and Debian's tango-db
# (its database server and the schema it ships).
MARIADB = {name: shutil.which(name) or shutil.which(name, path=SBIN)
           for name in ("mariadbd", "mariadb-install-db", "mariadb")}
DATABASEDS = "/usr/lib/tango/DataBaseds"
ACCESS_CONTROL = "/usr/lib/tango/TangoAccessControl"  # Debian's tango-accesscontrol
ACCESS_DEVICE = "sys/access_control/1"
# A client of its own: what it may do on the device named, one line per request.
READ_ONLY_CLIENT = """
import sys, tango
d = tango.DeviceProxy(sys.argv[1])
print("access", str(d.get_access_control()).rsplit(".", 1)[-1])
for name, request in (("ListSettings", lambda: d.ListSettings()), ("State", lambda: d.state()),
                      ("write", lambda: d.write_attribute("Ch3Delay", 1e-6)),
                      ("Start", lambda: d.Start()), ("SendLine", lambda: d.SendLine("*IDN?"))):
    try:
        request()
        print(name, "ok")
    except tango.DevFailed as e:
        print(name, "refused", e.args[0].reason)
"""
TANGO_SCHEMA = "/usr/share/dbconfig-common/data/tango-db/install/mysql"
POLL_LINES = {":PULS0:STAT?", ":COUN:PULS?"}
REFUSAL = "ERR 3: argument out of range"
REFUSED_LINE = ":PULS2:DEL 0.00000300000=" + REFUSAL


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Emulator:
    def __init__(self, folder, com, *options):
        self.transcript = os.path.join(folder, "com%d-%d.txt" % (com, time.monotonic_ns()))
        self.process = subprocess.Popen(
            [EMULATOR, "--port-dir", os.path.join(folder, "ports"), "--com", str(com),
             "--transcript", self.transcript, *options],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        link = os.path.join(folder, "ports", "COM%d" % com)
        if not wait_for(lambda: os.path.exists(link), 5):
            raise RuntimeError("the emulator on COM%d did not start" % com)

    def received(self):
        """The lines received, the status poll's left out."""
        try:
            with open(self.transcript) as f:
                rows = [line.rstrip("\n").split(" ", 2) for line in f]
        except FileNotFoundError:
            return []
        return [r[2] for r in rows if len(r) == 3 and r[1] == "RX" and r[2] not in POLL_LINES]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Ser2Net:
    """Debian's ser2net in front of an emulator's pseudo-terminal, offering it over RFC 2217
    on a loopback port, as a serial device server in a rack would."""

    def __init__(self, folder, device, port):
        self.config = os.path.join(folder, "ser2net-%d.yaml" % port)
        self.port = port
        with open(self.config, "w") as f:
            f.write("connection: &instrument\n"
                    "  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1,%d\n"
                    "  connector: serialdev,%s,115200n81,local\n"
                    "  options:\n"
                    "    kickolduser: true\n"
                    "    chardelay: false\n" % (port, device))
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen([SER2NET, "-n", "-u", "-c", self.config, "-P",
                                         self.config + ".pid"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def accepts():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        if not wait_for(accepts, 5):
            raise RuntimeError("ser2net did not come up on port %d" % self.port)
        time.sleep(0.1)  # the probe gone before the device server connects

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class TangoDatabase:
    """MariaDB in a folder of its own on a loopback port, loaded with the schema Debian's
    tango-db ships, and Tango's DataBaseds on another loopback port: started here,
    stopped by stop(), nothing left running and nothing of the system's touched."""

    @staticmethod
    def missing():
        what = [name for name, path in MARIADB.items() if not path]
        what += [p for p in (DATABASEDS, TANGO_SCHEMA) if not os.path.exists(p)]
        return what

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        data, self.socket = os.path.join(folder, "mariadb"), os.path.join(folder, "mariadb.sock")
        self.run([MARIADB["mariadb-install-db"], "--no-defaults", "--datadir=" + data, "--user=root",
                  "--auth-root-authentication-method=normal", "--skip-test-db"])
        sql_port, self.port = free_port(), free_port()
        self.start([MARIADB["mariadbd"], "--no-defaults", "--datadir=" + data, "--socket=" + self.socket,
                    "--port=%d" % sql_port, "--bind-address=127.0.0.1", "--user=root",
                    "--skip-log-bin", "--pid-file=" + os.path.join(folder, "mariadb.pid")],
                   lambda: os.path.exists(self.socket), "mariadbd")
        client = [MARIADB["mariadb"], "--no-defaults", "--socket=" + self.socket, "-u", "root"]
        self.client = client
        self.run(client + ["-e", "CREATE DATABASE tango"])
        with open(TANGO_SCHEMA) as schema:
            self.run(client + ["tango"], stdin=schema)
        env = dict(os.environ, MYSQL_USER="root", MYSQL_HOST="127.0.0.1:%d" % sql_port,
                   TANGO_HOST=self.host())
        self.env = env

        def answers():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        self.start([DATABASEDS, "2", "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % self.port], answers,
                   "DataBaseds", env)
        self.db = wait_for(self.connect, 20, 0.2)
        if self.db is None:
            raise RuntimeError("DataBaseds does not answer on %s" % self.host())

    def host(self):
        return "127.0.0.1:%d" % self.port

    def start_access_control(self):
        """Tango Access Control's server, registered and named where clients look for it.
        Its tables come with the schema: every user may write anywhere until told otherwise."""
        info = tango.DbDevInfo()
        info.name, info._class, info.server = ACCESS_DEVICE, "TangoAccessControl", "TangoAccessControl/1"
        self.db.add_device(info)
        self.db.put_property("CtrlSystem", {"Services": ["AccessControl/tango:" + ACCESS_DEVICE]})
        port = free_port()

        def answers():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", port)) == 0
        # Its own calls to the database skip the check it makes for everyone else.
        self.start([ACCESS_CONTROL, "1", "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % port], answers,
                   "TangoAccessControl", dict(self.env, SUPER_TANGO="true"))

    def connect(self):
        try:
            db = tango.Database("127.0.0.1", self.port)
            db.get_info()
            return db
        except tango.DevFailed:
            return None

    def run(self, command, stdin=None):
        done = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=120)
        if done.returncode != 0:
            raise RuntimeError("%s failed:\n%s" % (command[0], done.stdout.decode(errors="replace")))

    def start(self, command, ready, name, env=None):
        log = open(os.path.join(self.folder, name + ".log"), "w")
        self.processes.append(subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env))
        if not wait_for(ready, 30, 0.1):
            raise RuntimeError("%s did not start (see its log)" % name)

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(30)
                except subprocess.TimeoutExpired:
                    p.kill()


STAMP = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ")


def unstamped(text):
    """An outcome in LastResult without the local time it begins with; None if it has none."""
    match = STAMP.match(text or "")
    return text[match.end():] if match else None


def outcome(d):
    """The device's LastResult, which must begin with its time, without that time."""
    text = d.LastResult
    if unstamped(text) is None:
        raise AssertionError("LastResult has no time stamp: %r" % text)
    return unstamped(text)


class Events:
    """Change (or archive) events of one attribute, as a subscriber sees them."""

    def __init__(self, proxy, name, kind=tango.EventType.CHANGE_EVENT):
        self.values = []
        self.lock = threading.Lock()
        self.proxy = proxy
        self.id = proxy.subscribe_event(name, kind, self)

    def push_event(self, event):
        if event.err or event.attr_value is None:
            return
        with self.lock:
            self.values.append(event.attr_value.value)

    def seen(self, wanted, timeout=5.0):
        """Whether a value equal to wanted (or one wanted(value) holds for) came."""
        def match():
            with self.lock:
                return any(wanted(v) if callable(wanted) else v == wanted for v in self.values)
        return wait_for(match, timeout)

    def close(self):
        self.proxy.unsubscribe_event(self.id)


class Call(threading.Thread):
    """A request made on a thread of its own: its result, or the DevFailed it raised."""

    def __init__(self, function, *args):
        super().__init__()
        self.function, self.args = function, args
        self.result = self.error = None
        self.took = None
        self.start()

    def run(self):
        began = time.monotonic()
        try:
            self.result = self.function(*self.args)
        except tango.DevFailed as e:
            self.error = e
        self.took = time.monotonic() - began

    def reason(self, timeout=30):
        """None for success, else the reason."""
        self.join(timeout)
        if self.is_alive():
            return "still waiting"
        return self.error.args[0].reason if self.error else None


class TangoServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kt7310-tango-")
        os.makedirs(os.path.join(cls.folder, "ports"))
        cls.emulators = {
            1: Emulator(cls.folder, 1, "--model", "7310-36", "--shot-count", "5000000123"),
            2: Emulator(cls.folder, 2, "--model", "7310-12"),
            6: Emulator(cls.folder, 6, "--silent"),
            # Holds its reply to channel 1's delay, so that a write is under way for a while.
            7: Emulator(cls.folder, 7, "--model", "462K-6", "--reply-delay", "1500",
                        "--slow-lines", ":PULS1:DEL"),
        }
        # Refuses one delay line; answers a Start only after 500 ms, so that Starts back up;
        # garbles channel 5's record once, so that the device's first read-back stops there.
        cls.emulators[9] = Emulator(cls.folder, 9, "--model", "7310-12", "--reply", REFUSED_LINE,
                                    "--reply-delay", "500", "--slow-lines", ":PULS0:STAT ON",
                                    "--reply-once", "*CFG?5?=garbage")
        # Behind ser2net: last of all, so that a scan finds the one on COM8 first.
        cls.emulators[99] = Emulator(cls.folder, 99, "--model", "7310-24")
        # For the Port property and one owner per port: COM3 named by its link, COM4 by
        # its number and by its device path, COM8 named by no device (the scan's).
        cls.emulators[3] = Emulator(cls.folder, 3, "--model", "7310-6")
        cls.emulators[4] = Emulator(cls.folder, 4, "--model", "462K-12")
        cls.emulators[8] = Emulator(cls.folder, 8, "--model", "7310-12", "--serial", "999")
        cls.net_port = free_port()
        cls.ser2net = Ser2Net(cls.folder, os.path.realpath(os.path.join(cls.folder, "ports", "COM99")),
                              cls.net_port) if SER2NET else None
        cls.settings12 = os.path.join(cls.folder, "settings12")
        cls.workdir = os.path.join(cls.folder, "work")  # the server's working folder
        os.makedirs(cls.workdir)
        cls.database = database = os.path.join(cls.folder, "kt7310.db")
        with open(database, "w") as f:
            f.write('kt7310-tango/test/DEVICE/KT7310: "test/kt7310/36", "test/kt7310/12", '
                    '"test/kt7310/missing", "test/kt7310/silent", "test/kt7310/slow", "test/kt7310/net", '
                    '"test/kt7310/link", "test/kt7310/com4", "test/kt7310/twin", "test/kt7310/nonsense", '
                    '"test/kt7310/scan", "test/kt7310/outcome"\n'
                    "test/kt7310/36->Port: 1\n"
                    "test/kt7310/12->Port: 2\n"
                    "test/kt7310/12->PollPeriod: 300\n"
                    "test/kt7310/12->RetryPeriod: 500\n"
                    "test/kt7310/12->SettingsFolder: %s\n"
                    "test/kt7310/36->ServiceCommands: true\n"
                    "test/kt7310/missing->Port: 5\n"
                    "test/kt7310/missing->Model: 7310-12\n"
                    "test/kt7310/missing->polled_attr: ch1delay,3000\n"
                    # A facility's own limit and polling, kept over the instrument's.
                    "test/kt7310/12/Ch4Delay->max_value: 1.5\n"
                    "test/kt7310/12->polled_attr: ch11width,2000\n"
                    "test/kt7310/silent->Port: 6\n"
                    "test/kt7310/silent->LastModel: 7310-24\n"
                    "test/kt7310/silent->Baud: 115200\n"
                    "test/kt7310/slow->Port: 7\n"
                    "test/kt7310/slow->Baud: 115200\n"
                    "test/kt7310/net->Port: rfc2217://127.0.0.1:%d\n"
                    "test/kt7310/net->RetryPeriod: 500\n"
                    "test/kt7310/net->LastModel: 7310-24\n"
                    "test/kt7310/slow->LastModel: 462K-6\n"
                    "test/kt7310/link->Port: %s\n"
                    "test/kt7310/com4->Port: COM4\n"
                    "test/kt7310/com4->RetryPeriod: 500\n"
                    "test/kt7310/twin->Port: %s\n"
                    "test/kt7310/twin->RetryPeriod: 500\n"
                    "test/kt7310/nonsense->Port: nonsense\n"
                    "test/kt7310/nonsense->RetryPeriod: 500\n"
                    "test/kt7310/scan->Baud: 115200\n"
                    "test/kt7310/scan->RetryPeriod: 500\n"
                    "test/kt7310/outcome->Port: 9\n"
                    "test/kt7310/outcome->Baud: 115200\n"
                    "test/kt7310/outcome->RetryPeriod: 500\n"
                    "test/kt7310/outcome->LastModel: 7310-12\n"
                    % (cls.settings12, cls.net_port, os.path.join(cls.folder, "ports", "COM3"),
                       os.path.realpath(os.path.join(cls.folder, "ports", "COM4"))))
        cls.port = free_port()
        os.makedirs(os.path.join(cls.folder, "locks"))
        env = dict(os.environ, KT7310_PORT_DIR=os.path.join(cls.folder, "ports"),
                   KT7310_LOCK_DIR=os.path.join(cls.folder, "locks"), HOME=cls.folder,
                   # What the host allows: the settings folders under the tests' folder,
                   # the service commands where a device's property asks for them.
                   KT7310_SETTINGS_ROOT=cls.folder, KT7310_SERVICE_COMMANDS="1")
        env.pop("TANGO_HOST", None)  # /etc/tangorc's host does not exist here
        cls.log = open(os.path.join(cls.folder, "server.log"), "w+")
        cls.server = subprocess.Popen(
            [SERVER, "test", "-file=" + database,
             "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % cls.port],
            stdout=cls.log, stderr=subprocess.STDOUT, env=env, cwd=cls.workdir)
        try:
            cls.d36 = cls.proxy("test/kt7310/36")
            cls.d12 = cls.proxy("test/kt7310/12")
            for d in (cls.d36, cls.d12):
                if not wait_for(lambda: cls.ready(d), 30):
                    raise RuntimeError("%s: %s\n%s" % (d.name(), d.status(), cls.server_log()))
            # A device may be served before the server's admin device (which answers the
            # polling questions) is exported, once every device is made.
            cls.proxy("dserver/kt7310-tango/test")
        except BaseException:
            # tearDownClass does not run after a failed setUpClass; the server's log says why.
            code, log = cls.stop_processes()
            sys.stderr.write("the server (exit %s) wrote:\n%s\n" % (code, log))
            raise

    @classmethod
    def proxy(cls, name):
        url = "tango://127.0.0.1:%d/%s#dbase=no" % (cls.port, name)

        def connect():
            try:
                d = tango.DeviceProxy(url)
                d.ping()
                return d
            except tango.DevFailed:
                return None
        d = wait_for(connect, 20, 0.2)
        if d is None:
            raise RuntimeError("no server at %s\n%s" % (url, cls.server_log()))
        d.set_timeout_millis(20000)
        return d

    @staticmethod
    def ready(d):
        try:
            return d.state() in (tango.DevState.ON, tango.DevState.RUNNING)
        except tango.DevFailed:
            return False  # a server still making its devices may refuse requests

    @classmethod
    def server_log(cls):
        cls.log.flush()
        cls.log.seek(0)
        return cls.log.read()

    @classmethod
    def stop_processes(cls):
        """The server's exit code after SIGTERM, and its log."""
        cls.server.send_signal(signal.SIGTERM)
        try:
            code = cls.server.wait(30)
        except subprocess.TimeoutExpired:
            cls.server.kill()
            code = "hung"
        if getattr(cls, "ser2net", None):
            cls.ser2net.stop()
        for e in cls.emulators.values():
            e.stop()
        log = cls.server_log()
        cls.log.close()
        shutil.rmtree(cls.folder, ignore_errors=True)
        return code, log

    @classmethod
    def tearDownClass(cls):
        code, log = cls.stop_processes()
        # The server ends cleanly on SIGTERM, its sessions with it.
        if code != 0:
            raise AssertionError("the server ended with %s:\n%s" % (code, log))

    def lines_after(self, emulator, action, count=0):
        """The lines action sends to the instrument (the poll's left out): once count lines
        have come (a slow machine may take its time), and whatever follows them shortly."""
        before = len(emulator.received())
        action()
        wait_for(lambda: len(emulator.received()) - before >= count, 10)
        time.sleep(0.3)  # the queue sends within a few tens of milliseconds
        return emulator.received()[before:]

    # ---- attributes ----------------------------------------------------------------------

    def test_attributes_follow_the_channel_count(self):
        for d, channels, model in ((self.d36, 36, "7310-36"), (self.d12, 12, "7310-12")):
            with self.subTest(model=model):
                names = list(d.get_attribute_list())
                matches = [m for m in (re.match(r"Ch(\d+)[A-Z]", n) for n in names) if m]
                self.assertEqual({int(m.group(1)) for m in matches}, set(range(1, channels + 1)))
                self.assertEqual(len(matches), 16 * channels)
                for name in ("Model", "SerialNumber", "Badge", "FirmwareVersion", "FpgaVersion",
                             "ShotCount", "Period", "Trigger2Threshold", "Gate2Debounce"):
                    self.assertIn(name, names)
                self.assertEqual(d.ChannelCount, channels)
                self.assertEqual(d.Model, model)
                self.assertEqual((d.Badge, d.SerialNumber, d.FirmwareVersion, d.FpgaVersion),
                                 ("KT", 10234, "2.04", "1.12"))

    def test_attribute_properties(self):
        delay = self.d12.get_attribute_config("Ch3Delay")
        self.assertEqual((delay.unit, delay.standard_unit), ("s", "1"))
        self.assertEqual((float(delay.min_value), float(delay.max_value)), (0.0, 2000.0))
        period = self.d12.get_attribute_config("Period")
        self.assertEqual((float(period.min_value), float(period.max_value)), (5e-8, 5000.0))
        self.assertEqual(self.d12.get_attribute_config("Trigger1Threshold").unit, "V")
        self.assertEqual(list(self.d12.get_attribute_config("PulseMode").enum_labels),
                         ["Continuous", "Single Shot", "Burst", "Duty Cycle"])
        # The poll's whole 64-bit count.
        self.assertTrue(wait_for(lambda: self.d36.ShotCount == 5000000123, 5))
        shots = self.d12.get_attribute_config("ShotCount")
        self.assertEqual(shots.data_type, tango.CmdArgType.DevLong64)
        self.assertEqual(shots.writable, tango.AttrWriteType.READ)

    def test_reads_equal_the_instruments_state(self):
        d = self.d12
        # Changed behind the server's back, then read again with Refresh.
        for n in range(1, 13):
            d.SendLine(":PULS%d:DEL %.11f" % (n, n * 1e-6))
        d.SendLine(":PULS0:MOD BURS")
        d.SendLine(":TRIG1:LEV 3.30")
        d.Refresh()
        self.assertEqual(d.state(), tango.DevState.MOVING)
        self.assertTrue(wait_for(lambda: self.ready(d), 10))
        for n in range(1, 13):
            self.assertAlmostEqual(getattr(d, "Ch%dDelay" % n), n * 1e-6, delta=1e-15)
            self.assertAlmostEqual(float(d.SendLine(":PULS%d:DEL?" % n)), n * 1e-6, delta=1e-15)
        self.assertEqual(int(d.PulseMode), 2)
        self.assertAlmostEqual(d.Trigger1Threshold, 3.3)
        d.PulseMode = 0

    def database_text(self):
        with open(self.database) as f:
            return f.read()

    def test_attributes_exist_while_the_instrument_is_off(self):
        # Made for the model named (Model) or last found (LastModel), before any answer.
        for name, channels in (("test/kt7310/missing", 12), ("test/kt7310/silent", 24)):
            with self.subTest(device=name):
                d = self.proxy(name)
                self.assertTrue(wait_for(lambda: d.state() == tango.DevState.FAULT, 10))
                names = list(d.get_attribute_list())
                self.assertIn("Ch%dDelay" % channels, names)
                self.assertNotIn("Ch%dDelay" % (channels + 1), names)
                for attribute in ("Ch1Delay", "Model", "ShotCount", "Period", "PulseMode"):
                    self.assertEqual(d.read_attribute(attribute).quality,
                                     tango.AttrQuality.ATTR_INVALID, attribute)
        # The polling stored for it runs, on a value that is not there.
        missing = self.proxy("test/kt7310/missing")
        self.assertTrue(missing.is_attribute_polled("Ch1Delay"))
        self.assertEqual(missing.get_attribute_poll_period("Ch1Delay"), 3000)

    def test_the_model_found_is_kept(self):
        text = self.database_text()
        self.assertRegex(text, r"test/kt7310/36->LastModel: \"?7310-36")
        self.assertNotRegex(text, r"test/kt7310/missing->LastModel")

    def test_a_facilitys_limit_and_polling_are_kept(self):
        d, emulator = self.d12, self.emulators[2]
        for step in ("start", "Init"):
            with self.subTest(after=step):
                self.assertEqual(float(d.get_attribute_config("Ch4Delay").max_value), 1.5)
                self.assertEqual(float(d.get_attribute_config("Ch5Delay").max_value), 2000.0)
                with self.assertRaises(tango.DevFailed):
                    self.lines_after(emulator, lambda: d.write_attribute("Ch4Delay", 1.6))
                self.assertEqual(self.lines_after(emulator, lambda: d.write_attribute("Ch4Delay", 1.25), 1),
                                 [":PULS4:DEL 1.25000000000"])
                # Ch11Width is made when the instrument is found, after the server's start
                # has dropped its polling from the database: it is stored again.
                self.assertTrue(d.is_attribute_polled("Ch11Width"))
                self.assertRegex(self.database_text(),
                                 r"test/kt7310/12->polled_attr: [^\n]*ch11width,\\?\s*2000")
                self.assertIn("Ch4Delay->max_value: 1.5", self.database_text())
                if step == "start":
                    d.Init()
                    self.assertTrue(wait_for(lambda: self.ready(d), 20), d.status())

    def test_init_keeps_the_subscribers(self):
        watcher, other = self.d36, self.proxy("test/kt7310/36")
        delays = Events(watcher, "Ch2Delay")
        shots = Events(watcher, "ShotCount")
        names = list(watcher.get_attribute_list())
        try:
            other.Init()
            self.assertTrue(wait_for(lambda: self.ready(other), 20), other.status())
            # No count is shown before the first poll of the new connection has read it.
            self.assertTrue(wait_for(lambda: shots.values and shots.values[-1], 5), shots.values)
            self.assertNotIn(0, shots.values)
            self.assertEqual(list(watcher.get_attribute_list()), names)
            for value in (7e-6, 8e-6):
                other.Ch2Delay = value
                self.assertTrue(delays.seen(value), "no event for %g after Init" % value)
        finally:
            delays.close()
            shots.close()

    # ---- writes ----------------------------------------------------------------------------

    WRITES = [
        # (writes before, the write, the lines they send), as the panel sends them
        ([], ("Ch4Enabled", False), [":PULS4:STAT 0"]),
        ([], ("Ch4Enabled", True), [":PULS4:STAT 1"]),
        ([], ("Ch2Delay", 1e-7), [":PULS2:DEL 0.00000010000"]),
        # A hair off the grid passes the grid's rule; the state holds what was sent.
        ([], ("Ch2Width", 1.0000001e-6), [":PULS2:WIDT 0.00000100000"]),
        ([], ("Ch3Width", 2000.0), [":PULS3:WIDT 2000.00000000000"]),
        ([], ("Ch6Mode", 2), [":PULS6:MOD BURS"]),
        ([("Ch7Mode", 2)], ("Ch7BurstCount", 12), [":PULS7:MOD BURS", ":PULS7:BCO 12"]),
        ([], ("Ch8WaitCount", 3), [":PULS8:WCO 3"]),
        ([("Ch9Mode", 3)], ("Ch9DutyCycleOn", 4), [":PULS9:MOD DCYC", ":PULS9:PCO 4"]),
        ([("Ch10Mode", 3)], ("Ch10DutyCycleOff", 5), [":PULS10:MOD DCYC", ":PULS10:OCO 5"]),
        ([], ("Ch11Polarity", 1), [":PULS11:OUTP:POL INV"]),
        ([("Ch12OutputMode", 1)], ("Ch12Amplitude", 3.456),
         [":PULS12:OUTP:MOD ADJ", ":PULS12:OUTP:AMPL 3.46"]),
        ([], ("Ch5Multiplexer", 18), [":PULS5:MUX 18"]),
        ([], ("Ch2ChannelControl", 3), [":PULS2:CONT INHB"]),
        ([], ("Ch5SyncSource", 3), [":PULS5:SYNC SYNT"]),
        ([("Gate1Mode", 3)], ("Ch5GateMode", 1), [":GATE1:MOD CHAN", ":PULS5:CGAT PULS"]),
        ([("Gate2Mode", 3)], ("Ch6GateLogic", 1), [":GATE2:MOD CHAN", ":PULS6:CLOG HIGH"]),
        ([], ("Period", 0.001), [":PULS0:PER 0.001000000"]),
        ([], ("PulseMode", 2), [":PULS0:MOD BURS"]),
        ([("PulseMode", 2)], ("BurstCount", 4000000000), [":PULS0:MOD BURS", ":PULS0:BCO 4000000000"]),
        ([("PulseMode", 3)], ("DutyCycleOnCounts", 7), [":PULS0:MOD DCYC", ":PULS0:PCO 7"]),
        ([("PulseMode", 3)], ("CycleCounts", 9), [":PULS0:MOD DCYC", ":PULS0:CYCL 9"]),
        ([], ("AutoStart", True), [":SYST:AUT 1"]),
        ([], ("SyncOutput", 3), [":SYST:SYNC Ch4"]),
        ([], ("InputClock", 0), [":SYST:ICL SYS"]),
        ([], ("OutputClock", 0), [":SYST:OCL T0"]),
        ([], ("CounterEnabled", False), [":COUN:STAT 0"]),
        ([], ("CounterSource", 4), [":COUN:SEL CH10"]),
        ([("Trigger1Mode", 1)], ("Trigger1Edge", 1), [":TRIG1:MOD TRIG", ":TRIG1:EDG FALL"]),
        ([("Trigger1Mode", 1)], ("Trigger1Threshold", 2.5), [":TRIG1:MOD TRIG", ":TRIG1:LEV 2.50"]),
        ([("Trigger2Mode", 1)], ("Gate2Threshold", 1.25), [":TRIG2:MOD TRIG", ":TRIG2:LEV 1.25"]),
        ([], ("Trigger2Debounce", 1), [":TRIG2:DEB ENAB"]),
        ([("Gate1Mode", 1)], ("Gate1Threshold", 0.2), [":GATE1:MOD PULS", ":GATE1:LEV 0.20"]),
        ([("Gate2Mode", 2)], ("Gate2Logic", 1), [":GATE2:MOD OUTP", ":GAT2:LOG HIGH"]),
        ([], ("Gate1Debounce", 1), [":GAT1:DEB ENAB"]),
    ]

    def test_a_write_sends_the_panels_line(self):
        d, emulator = self.d12, self.emulators[2]
        for before, (name, value), lines in self.WRITES:
            with self.subTest(write=name, value=value):
                def writes():
                    for n, v in before:
                        d.write_attribute(n, v)
                    d.write_attribute(name, value)
                self.assertEqual(self.lines_after(emulator, writes, len(lines)), lines)
                read = d.read_attribute(name).value
                if isinstance(value, float):
                    self.assertEqual(read, float(lines[-1].split()[-1]))
                else:
                    self.assertEqual(read, value)

    REFUSED = [
        # (writes before, the write, the reason; None: Tango's own limit check)
        ([], ("Ch2Delay", 1.0001e-6), "KT7310_OffGrid"),
        ([], ("Period", 0.001000001), "KT7310_OffGrid"),
        ([], ("Ch2Width", 5e-9), None),
        ([], ("Ch2Amplitude", 25.0), None),
        ([], ("Ch2Multiplexer", 32), None),
        ([("Ch2OutputMode", 0)], ("Ch2Amplitude", 5.0), "KT7310_NotAvailable"),
        ([("PulseMode", 0)], ("BurstCount", 5), "KT7310_NotAvailable"),
        ([("PulseMode", 2)], ("DutyCycleOffCounts", 5), "KT7310_NotAvailable"),
        ([("Ch3Mode", 0)], ("Ch3BurstCount", 5), "KT7310_NotAvailable"),
        ([("Gate1Mode", 0), ("Gate2Mode", 0)], ("Ch3GateMode", 1), "KT7310_NotAvailable"),
        ([("Trigger1Mode", 0)], ("Trigger1Edge", 1), "KT7310_NotAvailable"),
        ([("Trigger2Mode", 0), ("Gate2Mode", 0)], ("Trigger2Threshold", 1.0), "KT7310_NotAvailable"),
        ([("Gate1Mode", 0)], ("Gate1Logic", 1), "KT7310_NotAvailable"),
    ]

    def test_refused_writes_send_nothing(self):
        d, emulator = self.d12, self.emulators[2]
        for before, (name, value), reason in self.REFUSED:
            with self.subTest(write=name, value=value):
                self.lines_after(emulator, lambda: [d.write_attribute(n, v) for n, v in before], len(before))
                earlier = d.read_attribute(name).value

                def refused():
                    with self.assertRaises(tango.DevFailed) as caught:
                        d.write_attribute(name, value)
                    self.caught = caught.exception
                self.assertEqual(self.lines_after(emulator, refused), [])
                if reason:
                    self.assertEqual(self.caught.args[0].reason, reason)
                    self.assertIn(name, self.caught.args[0].desc)
                self.assertEqual(d.read_attribute(name).value, earlier)

    def test_two_clients_writing_at_once_lose_nothing(self):
        emulator = self.emulators[1]
        clients = [self.proxy("test/kt7310/36"), self.proxy("test/kt7310/36")]
        errors = []

        def writer(d, first):
            try:
                for i in range(1, 26):
                    for n in range(first, first + 3):
                        d.write_attribute("Ch%dDelay" % n, i * 1e-6 + n * 1e-9)
            except tango.DevFailed as e:
                errors.append(e)
        before = len(emulator.received())
        threads = [threading.Thread(target=writer, args=(c, f)) for c, f in zip(clients, (1, 10))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        expected = {n: [":PULS%d:DEL %.11f" % (n, i * 1e-6 + n * 1e-9) for i in range(1, 26)]
                    for n in (1, 2, 3, 10, 11, 12)}
        wait_for(lambda: len(emulator.received()) - before >= 150, 10)
        sent = emulator.received()[before:]
        self.assertEqual(len(sent), 150)
        for n, lines in expected.items():
            self.assertEqual([l for l in sent if l.startswith(":PULS%d:" % n)], lines)
            self.assertAlmostEqual(self.d36.read_attribute("Ch%dDelay" % n).value,
                                   25e-6 + n * 1e-9, delta=1e-15)

    # ---- each write's outcome -------------------------------------------------------------

    def instrument_delay(self, d, channel):
        """The delay the instrument holds, asked past the session."""
        return float(d.SendLine(":PULS%d:DEL?" % channel))

    def outcome_not_read(self, d, emulator):
        # Channels 5 on hold no value of the instrument's: INVALID, and no write is built on
        # them, until a read-back that completes.
        self.assertIn("The values are incomplete", d.status())
        self.assertEqual(d.read_attribute("Ch5Width").quality, tango.AttrQuality.ATTR_INVALID)
        self.assertEqual(d.read_attribute("Ch12Mode").quality, tango.AttrQuality.ATTR_INVALID)
        self.assertEqual(d.read_attribute("Ch4Width").quality, tango.AttrQuality.ATTR_VALID)
        self.assertEqual(self.lines_after(emulator, lambda: self.assertRaisesReason(
            "KT7310_NotRead", d.write_attribute, "Ch5Width", 1.01e-6)), [])
        self.assertIn("Ch5Width: not read from the instrument; nothing was sent.", self.caught.desc)
        d.Refresh()
        self.assertTrue(wait_for(lambda: self.ready(d), 10), d.status())
        self.assertEqual(d.read_attribute("Ch5Width").quality, tango.AttrQuality.ATTR_VALID)
        self.assertEqual(d.Ch5Width, 1e-6)
        self.assertNotIn("The values are incomplete", d.status())

    def outcome_refused(self, d, emulator):
        d.Ch2Delay = 1e-6
        self.assertEqual(self.lines_after(emulator, lambda: self.assertRaisesReason(
            "KT7310_Refused", d.write_attribute, "Ch2Delay", 3e-6), 1)[0], ":PULS2:DEL 0.00000300000")
        self.assertIn('Ch 2 Delay: the instrument answered "%s"' % REFUSAL, self.caught.desc)
        self.assertEqual(d.Ch2Delay, 1e-6)
        self.assertEqual(d.Ch2Delay, self.instrument_delay(d, 2))
        self.assertIn("Ch 2 Delay: the instrument answered", self.server_log())

    def outcome_write_before_recall(self, d, emulator):
        d.Ch4Delay = 1e-6
        d.SaveToBin(1)
        before = len(emulator.received())
        write = Call(self.proxy("test/kt7310/outcome").write_attribute, "Ch4Delay", 6e-6)
        d.RecallBin(1)
        self.assertTrue(wait_for(lambda: self.ready(d), 10), d.status())
        sent = emulator.received()[before:]
        if write.reason() is None:
            # Its line went out before the recall's, so the bin's value is what both hold.
            self.assertLess(sent.index(":PULS4:DEL 0.00000600000"), sent.index("*RCL 1"))
        else:
            self.assertEqual(write.reason(), "KT7310_Busy")  # came while the recall read
        self.assertEqual(d.Ch4Delay, 1e-6)
        self.assertEqual(d.Ch4Delay, self.instrument_delay(d, 4))

    def outcome_stop_behind_starts(self, d, emulator):
        states = Events(d, "State")
        try:
            # Each Start is answered 500 ms late: a few make the queue's estimate that long.
            for _ in range(3):
                d.Start()
            before = len(emulator.received())
            starts = [Call(p.Start) for p in [self.proxy("test/kt7310/outcome") for _ in range(12)]]
            self.assertTrue(wait_for(lambda: ":PULS0:STAT ON" in emulator.received()[before:], 5))
            time.sleep(0.3)
            states.values.clear()
            d.Stop()
            self.assertEqual(d.state(), tango.DevState.ON)
            sent = emulator.received()[before:]
            reasons = [s.reason() for s in starts]
        finally:
            states.close()
        # The stop went out behind the Start on the wire only; the Starts that waited
        # failed, those beyond the queue's bound at once.
        stop = sent.index(":PULS0:STAT OFF")
        self.assertLessEqual(sent[:stop].count(":PULS0:STAT ON"), 2)
        self.assertNotIn(":PULS0:STAT ON", sent[stop + 1:])
        self.assertIn("KT7310_Busy", reasons)
        self.assertIn("KT7310_NotSent", reasons)
        self.assertTrue(all(r in (None, "KT7310_Busy", "KT7310_NotSent") for r in reasons), reasons)
        self.assertTrue(all(s.took < 1.0 for s in starts if s.reason() == "KT7310_Busy"))
        superseded = next(s for s in starts if s.reason() == "KT7310_NotSent")
        self.assertIn("Start was not sent: Stop superseded it", superseded.error.args[0].desc)
        self.assertEqual(states.values[-1:], [tango.DevState.ON])

    def outcome_silent_instrument(self, d, emulator):
        d.Ch3Delay = 1e-6
        emulator.process.send_signal(signal.SIGSTOP)
        try:
            self.assertRaisesReason("KT7310_Fault", d.write_attribute, "Ch3Delay", 4e-6)
            self.assertIn("Ch3Delay was sent, but no answer came", self.caught.desc)
        finally:
            emulator.process.send_signal(signal.SIGCONT)
        # Back, read again: the attribute holds what the instrument does.
        self.assertTrue(wait_for(lambda: self.ready(d), 30), d.status())
        self.assertEqual(d.Ch3Delay, self.instrument_delay(d, 3))

    OUTCOMES = ["not_read", "refused", "write_before_recall", "stop_behind_starts", "silent_instrument"]

    def assertRaisesReason(self, reason, function, *args):
        with self.assertRaises(tango.DevFailed) as caught:
            function(*args)
        self.caught = caught.exception.args[0]
        self.assertEqual(self.caught.reason, reason, self.caught.desc)

    def test_each_writes_outcome(self):
        d, emulator = self.proxy("test/kt7310/outcome"), self.emulators[9]
        for case in self.OUTCOMES:
            with self.subTest(case=case):
                self.assertTrue(wait_for(lambda: self.ready(d), 30), d.status())
                getattr(self, "outcome_" + case)(d, emulator)

    # ---- commands, state and events ---------------------------------------------------------

    def test_start_and_stop(self):
        d, emulator = self.d36, self.emulators[1]
        states = Events(d, "State")
        try:
            self.assertEqual(self.lines_after(emulator, d.Start, 1), [":PULS0:STAT ON"])
            self.assertEqual(d.state(), tango.DevState.RUNNING)
            self.assertIn("running", d.status())
            self.assertTrue(states.seen(tango.DevState.RUNNING))
            # The poll confirms it: still running a poll later.
            time.sleep(1.5)
            self.assertEqual(d.state(), tango.DevState.RUNNING)
            self.assertEqual(self.lines_after(emulator, d.Stop, 1), [":PULS0:STAT OFF"])
            self.assertEqual(d.state(), tango.DevState.ON)
            self.assertTrue(states.seen(tango.DevState.ON))
        finally:
            states.close()

    def test_change_events_after_a_write_and_a_refresh(self):
        watcher, writer = self.d36, self.proxy("test/kt7310/36")
        widths = Events(watcher, "Ch2Width")
        try:
            writer.Ch2Width = 3e-6
            self.assertTrue(widths.seen(3e-6))
            writer.SendLine(":PULS2:WIDT 0.00000400000")
            writer.Refresh()
            self.assertTrue(widths.seen(4e-6))
            self.assertTrue(wait_for(lambda: self.ready(watcher), 10))
        finally:
            widths.close()

    def test_bins_and_settings_files(self):
        d, emulator = self.d12, self.emulators[2]
        self.lines_after(emulator, lambda: d.write_attribute("Ch3Delay", 5e-6), 1)
        self.assertEqual(self.lines_after(emulator, lambda: d.SaveToBin(2), 1), ["*SAV 2"])
        self.lines_after(emulator, lambda: d.write_attribute("Ch3Delay", 6e-6), 1)
        self.assertEqual(self.lines_after(emulator, lambda: d.RecallBin(2), 1)[0], "*RCL 2")
        self.assertTrue(wait_for(lambda: self.ready(d), 10))
        self.assertAlmostEqual(d.Ch3Delay, 5e-6, delta=1e-15)
        with self.assertRaises(tango.DevFailed) as caught:
            d.RecallBin(13)
        self.assertEqual(caught.exception.args[0].reason, "KT7310_OutOfRange")

        d.SaveSettings("settings.txt")
        self.assertTrue(wait_for(lambda: self.ready(d), 20))
        self.assertEqual(outcome(d), "Settings saved to settings.txt.")
        path = os.path.join(self.settings12, "settings.txt")  # made by the first save
        with open(path) as f:
            self.assertIn("*CFG 3 1 0.00000500000 ", f.read())
        self.assertIn("settings.txt", d.ListSettings())
        # Two equal loads: two outcomes a subscriber tells apart.
        results = Events(self.proxy("test/kt7310/12"), "LastResult")
        try:
            texts = []
            for _ in range(2):
                d.Ch3Delay = 7e-6
                d.LoadSettings("settings.txt")
                self.assertTrue(wait_for(lambda: self.ready(d), 20))
                self.assertEqual(outcome(d), "Settings loaded from settings.txt.")  # every line confirmed
                self.assertAlmostEqual(d.Ch3Delay, 5e-6, delta=1e-15)
                texts.append(d.LastResult)
            self.assertNotEqual(texts[0], texts[1])
            for text in texts:
                self.assertTrue(results.seen(text), (text, results.values))
            self.assertTrue(results.seen("Loading settings.txt ..."), results.values)
        finally:
            results.close()
        with self.assertRaises(tango.DevFailed) as caught:
            d.LoadSettings("no such file.txt")
        self.assertEqual(caught.exception.args[0].reason, "KT7310_FileError")
        # A line the instrument refuses fails the load, naming it and the reply.
        with open(os.path.join(self.settings12, "refused.txt"), "w", newline="") as f:
            f.write(":PULS3:DEL 0.00000600000\r\n:PULS3:DEL 99999.00000000000\r\n")
        d.LoadSettings("refused.txt")
        self.assertTrue(wait_for(lambda: self.ready(d), 20))
        for text in ("Loading refused.txt failed", "line 2", "ERR"):
            self.assertIn(text, d.LastResult)
        self.assertIn("Loading refused.txt failed", d.status())
        self.assertAlmostEqual(d.Ch3Delay, 6e-6, delta=1e-15)
        # A device without the property keeps its files in a folder named after it, in
        # the server's working folder.
        self.d36.SaveSettings("36.txt")
        self.assertTrue(wait_for(lambda: self.ready(self.d36), 20))
        self.assertTrue(os.path.isfile(os.path.join(self.workdir, "test_kt7310_36", "36.txt")))

    def test_a_long_load_runs_in_the_background(self):
        d, reader, emulator = self.d12, self.proxy("test/kt7310/12"), self.emulators[2]
        count = 120
        lines = [":PULS%d:DEL %.11f" % (1 + i % 12, (i + 1) * 1e-9) for i in range(count)]
        os.makedirs(self.settings12, exist_ok=True)
        with open(os.path.join(self.settings12, "long.txt"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        results, delays = Events(reader, "LastResult"), Events(reader, "Ch1Delay")
        states = Events(reader, "State")
        try:
            self.assertIn("long.txt", d.LoadSettings("long.txt"))
            self.assertEqual(reader.state(), tango.DevState.MOVING)
            self.assertEqual(reader.LastResult, "Loading long.txt ...")
            with self.assertRaises(tango.DevFailed) as caught:
                reader.Ch2Delay = 1e-6
            self.assertEqual(caught.exception.args[0].reason, "KT7310_Busy")
            statuses, reads = set(), 0
            while reader.state() == tango.DevState.MOVING:
                reader.read_attribute("Ch5Width")
                statuses.add(reader.status())
                reads += 1
                time.sleep(0.02)
            self.assertGreater(reads, 5)
            self.assertTrue(any(re.match(r"Loading long.txt: line \d+ of %d" % count, s) for s in statuses),
                            statuses)
            self.assertTrue(wait_for(lambda: self.ready(d), 20), d.status())
            self.assertEqual(outcome(d), "Settings loaded from long.txt.")
            self.assertTrue(results.seen(lambda v: unstamped(v) == "Settings loaded from long.txt."))
            # One State event for the work, none per progress step (Status tells those).
            self.assertTrue(states.seen(tango.DevState.ON))
            with states.lock:
                self.assertEqual(states.values.count(tango.DevState.MOVING), 1, states.values)
            last_ch1 = float(lines[count - 12].split()[1])
            self.assertTrue(delays.seen(last_ch1))
            self.assertNotIn(":PULS2:DEL 0.00000100000", emulator.received())
        finally:
            for e in (results, delays, states):
                e.close()

    # ---- what a client may name and send -------------------------------------------------------

    def settings_files(self):
        """The settings folder of the 12-channel device, with one file of every kind a
        client may name, and a file outside it that nothing may touch."""
        folder = self.settings12
        os.makedirs(folder, exist_ok=True)
        outside = os.path.join(self.folder, "outside.txt")
        with open(outside, "wb") as f:
            f.write(b":PULS3:DEL 0.00000100000\r\n")
        good = [":PULS3:DEL 0.00000200000", ":PULS4:WIDT 0.00000300000", ":SYST:AUT 0"]
        files = {
            "good.txt": "// a comment\r\n" + "\r\n".join(good) + "\r\n",
            "mixed.txt": good[0] + "\r\nroot:x:0:0:root:/root:/bin/bash\r\n" + good[1] +
                         "\r\n:SYST:SEC 48213\r\n",
            "comments.txt": "// nothing but\r\n// comments\r\n",
            ".hidden": "\r\n".join(good),
            # Lines that begin as setting lines and carry more: a second command, or more
            # than the instrument reads of a line.
            "two.txt": good[0] + "\r\n:SYST:SYNC T0;:SYST:SEC 48213\r\n" + good[1] + "\r\n",
            "longline.txt": good[0] + "\r\n" + good[1] + "\r\n:PULS3:DEL 0.000002" + "0" * (1 << 20) + "\r\n",
        }
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", newline="") as f:
                f.write(text)
        with open(os.path.join(folder, "big.txt"), "wb") as f:
            f.truncate(20 * 1024 * 1024)
        golden = os.path.join(folder, "golden.txt")  # a facility's, write-protected
        if not os.path.exists(golden):
            with open(golden, "w", newline="") as f:
                f.write(good[0] + "\r\n")
            os.chmod(golden, 0o444)
        for name, make in (("link.txt", lambda p: os.symlink(outside, p)),
                           ("fifo", os.mkfifo), ("dir", os.mkdir)):
            p = os.path.join(folder, name)
            if not os.path.lexists(p):
                make(p)
        return folder, outside, good

    @staticmethod
    def folder_content(folder):
        content = {}
        for name in sorted(os.listdir(folder)):
            p = os.path.join(folder, name)
            if os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) < 1024 * 1024:
                with open(p, "rb") as f:
                    content[name] = f.read()
            else:
                content[name] = None
        return content

    FILE_NAMES = [
        # (the command, the name; None for the file outside the folder, the reason or
        # None when it is taken)
        ("LoadSettings", None, "KT7310_BadFileName"),
        ("LoadSettings", "../outside.txt", "KT7310_BadFileName"),
        ("LoadSettings", "a/b", "KT7310_BadFileName"),
        ("LoadSettings", ".hidden", "KT7310_BadFileName"),
        ("LoadSettings", "link.txt", "KT7310_BadFileName"),
        ("LoadSettings", "fifo", "KT7310_BadFileName"),
        ("LoadSettings", "dir", "KT7310_BadFileName"),
        ("LoadSettings", "x" * 101, "KT7310_BadFileName"),
        ("LoadSettings", "tab\there", "KT7310_BadFileName"),
        ("LoadSettings", "big.txt", "KT7310_FileError"),
        ("LoadSettings", "mixed.txt", "KT7310_FileError"),
        ("LoadSettings", "comments.txt", "KT7310_FileError"),
        ("LoadSettings", "two.txt", "KT7310_FileError"),
        ("LoadSettings", "longline.txt", "KT7310_FileError"),
        ("LoadSettings", "good.txt", None),
        ("SaveSettings", None, "KT7310_BadFileName"),
        ("SaveSettings", "../outside.txt", "KT7310_BadFileName"),
        ("SaveSettings", "link.txt", "KT7310_BadFileName"),
        ("SaveSettings", "dir", "KT7310_BadFileName"),
        ("SaveSettings", "fifo", "KT7310_BadFileName"),
        ("SaveSettings", "CON", "KT7310_BadFileName"),
        ("SaveSettings", "nul.txt", "KT7310_BadFileName"),
        ("SaveSettings", "COM1", "KT7310_BadFileName"),
        ("SaveSettings", "trail.", "KT7310_BadFileName"),
        ("SaveSettings", "x ", "KT7310_BadFileName"),
        ("SaveSettings", "-rf", "KT7310_BadFileName"),
        ("SaveSettings", "golden.txt", "KT7310_SaveFailed"),
        ("SaveSettings", "saved.txt", None),
    ]

    def test_settings_files_stay_in_their_folder(self):
        d, emulator = self.d12, self.emulators[2]
        folder, outside, good = self.settings_files()
        with open(outside, "rb") as f:
            outside_bytes = f.read()
        for command, name, reason in self.FILE_NAMES:
            name = outside if name is None else name
            with self.subTest(command=command, name=name[:40]):
                before = self.folder_content(folder)

                def call():
                    try:
                        self.answer = d.command_inout(command, name)
                        self.caught = None
                        wait_for(lambda: self.ready(d), 20)  # the file's work in the background
                    except tango.DevFailed as e:
                        self.caught = e.args[0]
                sent = self.lines_after(emulator, call, len(good) if reason is None else 0)
                after = self.folder_content(folder)
                with open(outside, "rb") as f:
                    self.assertEqual(f.read(), outside_bytes)
                if reason is not None:
                    self.assertIsNotNone(self.caught, "%s(%r) was taken" % (command, name))
                    self.assertEqual(self.caught.reason, reason, self.caught.desc)
                    self.assertEqual([l for l in sent if not l.startswith("*CFG?")], [])
                    self.assertEqual(after, before)
                    self.assertNotIn("root:", self.caught.desc)
                elif command == "LoadSettings":
                    self.assertIsNone(self.caught)
                    self.assertEqual(sent[:len(good)], good)
                    self.assertEqual(outcome(d), "Settings loaded from good.txt.")
                    self.assertEqual(after, before)
                else:
                    self.assertIsNone(self.caught)
                    self.assertEqual(set(after) - set(before), {name})
                    self.assertIn(b"*CFG 3 ", after[name])
        # The device answered all along: a pipe holds nothing.
        self.assertTrue(self.ready(d))
        # The refusal of a file with lines it does not know names them by number only.
        with self.assertRaises(tango.DevFailed) as caught:
            d.LoadSettings("mixed.txt")
        self.assertIn("line 2, 4", caught.exception.args[0].desc)
        for name, number in (("two.txt", "line 2."), ("longline.txt", "line 3.")):
            with self.assertRaises(tango.DevFailed) as caught:
                d.LoadSettings(name)
            self.assertIn(number, caught.exception.args[0].desc)
        self.assertTrue(wait_for(lambda: self.ready(d), 10))

    def test_list_settings_names_what_load_takes(self):
        folder, _, _ = self.settings_files()
        names = list(self.d12.ListSettings())
        self.assertEqual(names, sorted(names))
        for name in ("good.txt", "mixed.txt", "big.txt", "comments.txt"):
            self.assertIn(name, names)
        for name in (".hidden", "link.txt", "fifo", "dir"):
            self.assertNotIn(name, names)

    def test_a_save_on_the_folders_terms(self):
        d = self.d12
        folder, outside, _ = self.settings_files()
        with open(outside, "rb") as f:
            outside_bytes = f.read()
        # A link put in the file's place while the configuration is read back is replaced,
        # never followed.
        race = os.path.join(folder, "race.txt")
        if os.path.lexists(race):
            os.remove(race)
        d.SaveSettings("race.txt")
        os.symlink(outside, race)
        self.assertTrue(wait_for(lambda: self.ready(d), 20), d.status())
        self.assertTrue(outcome(d).startswith('Saving race.txt failed: "race.txt" is a link'), d.LastResult)
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), outside_bytes)
        os.remove(race)
        # No file of the save's own is left beside it.
        self.assertEqual([n for n in os.listdir(folder) if ".saving-" in n], [])

    def long_load_file(self, name, count=400):
        lines = [":PULS%d:DEL %.11f" % (1 + i % 12, (i + 1) * 1e-9) for i in range(count)]
        os.makedirs(self.settings12, exist_ok=True)
        with open(os.path.join(self.settings12, name), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        return lines

    def test_stop_ends_a_load(self):
        d, reader, emulator = self.d12, self.proxy("test/kt7310/12"), self.emulators[2]
        lines = self.long_load_file("stop.txt")
        before = len(emulator.received())
        d.LoadSettings("stop.txt")
        self.assertTrue(wait_for(lambda: len(emulator.received()) - before >= 20, 20))
        latencies = []
        for _ in range(20):  # reads answered meanwhile
            start = time.monotonic()
            reader.read_attribute("Ch5Width")
            latencies.append(time.monotonic() - start)
            time.sleep(0.02)
        d.Stop()
        stopped = len(emulator.received())
        self.assertTrue(wait_for(lambda: self.ready(d), 20), d.status())
        sent = emulator.received()[before:]
        self.assertIn(":PULS0:STAT OFF", sent)
        load_lines = [l for l in sent if l in lines]
        # No line of the file after the stop line; at most the one on the wire went with it.
        self.assertEqual([l for l in sent[sent.index(":PULS0:STAT OFF"):] if l in lines], [])
        self.assertLessEqual(len(load_lines), stopped - before)
        self.assertEqual(d.state(), tango.DevState.ON)
        match = re.fullmatch(r"Loading stop.txt stopped at line (\d+) of 400 by Stop\.", outcome(d))
        self.assertIsNotNone(match, d.LastResult)
        self.assertEqual(int(match.group(1)), len(load_lines))
        print("\nread latency during a load: max %.1f ms over %d reads"
              % (max(latencies) * 1000, len(latencies)), file=sys.stderr)

    def test_init_abandons_a_load(self):
        d, emulator = self.d12, self.emulators[2]
        self.long_load_file("init.txt")
        before = len(emulator.received())
        d.LoadSettings("init.txt")
        self.assertTrue(wait_for(lambda: len(emulator.received()) - before >= 10, 20))
        d.Init()
        self.assertTrue(wait_for(lambda: self.ready(d), 20), d.status())
        self.assertRegex(outcome(d), r"^Loading init.txt abandoned by Init at line \d+ of 400\.$")

    SEND_LINES = [
        # (the argument, the reason or None, the lines on the wire)
        (":PULS3:DEL 0.000001\r:PULS4:DEL 0.000002", "KT7310_BadLine", []),
        (":PULS3:DEL 0.000001\n:PULS4:DEL 0.000002", "KT7310_BadLine", []),
        (":PULS3:DEL 0.000001\r\n:PULS4:DEL 0.000002", "KT7310_BadLine", []),
        (":PULS3:DEL 0.000001\x01", "KT7310_BadLine", []),
        (":PULS3:DEL 0.000001\x85", "KT7310_BadLine", []),
        ("*IDN?\u20ac".encode("utf-8"), "KT7310_BadLine", []),
        ("", "KT7310_BadLine", []),
        # One command per line, whatever the service commands' property says.
        (":PULS1:DEL 0.000001;:SYST:SEC 48213", "KT7310_BadLine", []),
        (";*SER 5", "KT7310_BadLine", []),
        ("*IDN?;:SYST:SEC 48213", "KT7310_BadLine", []),
        (":PULS1:DEL 0.000001" + "0" * 5000, "KT7310_BadLine", []),
        (":PULS1:DEL 0.000001 :SYST:SEC 48213", "KT7310_ServiceCommand", []),
        (":SYST:SEC 48213", "KT7310_ServiceCommand", []),
        (":system:security 48213", "KT7310_ServiceCommand", []),
        (":PULS3:CAL:DEL 26", "KT7310_ServiceCommand", []),
        ("*SER 1", "KT7310_ServiceCommand", []),
        ("*IDN?", None, ["*IDN?"]),
        (":PULS5:WIDT 0.00000300000", None, [":PULS5:WIDT 0.00000300000"]),
    ]

    def test_send_line_sends_one_line(self):
        d, emulator = self.d12, self.emulators[2]
        widths = Events(d, "Ch5Width")
        try:
            for line, reason, wire in self.SEND_LINES:
                with self.subTest(line=line):
                    def call():
                        try:
                            self.answer = d.SendLine(line)
                            self.caught = None
                        except tango.DevFailed as e:
                            self.caught = e.args[0]
                    self.assertEqual(self.lines_after(emulator, call, len(wire)), wire)
                    if reason:
                        self.assertIsNotNone(self.caught)
                        self.assertEqual(self.caught.reason, reason)
                        if reason == "KT7310_ServiceCommand":
                            self.assertIn("ServiceCommands", self.caught.desc)
                    else:
                        self.assertIsNone(self.caught)
            # The setting sent shows in its attribute, with one change event.
            self.assertEqual(d.Ch5Width, 3e-6)
            self.assertTrue(widths.seen(3e-6))
            time.sleep(0.5)
            self.assertEqual(widths.values.count(3e-6), 1)
        finally:
            widths.close()
        # A device whose ServiceCommands property is true sends them.
        # (the session may read back what the line changed)
        self.assertEqual(self.lines_after(self.emulators[1], lambda: self.d36.SendLine(":SYST:SEC 48213"), 1)[0],
                         ":SYST:SEC 48213")
        with self.assertRaises(tango.DevFailed) as caught:
            self.d36.SendLine("*IDN?;:SYST:SEC 48213")
        self.assertEqual(caught.exception.args[0].reason, "KT7310_BadLine")

    def test_dev_restart_leaves_the_other_devices_alone(self):
        admin = self.proxy("dserver/kt7310-tango/test")
        reader = self.proxy("test/kt7310/12")
        errors = []
        stop = threading.Event()

        def read():
            while not stop.is_set():
                try:
                    reader.read_attribute("Ch1Delay")
                    reader.state()
                except tango.DevFailed as e:
                    errors.append(e)
                time.sleep(0.02)
        t = threading.Thread(target=read)
        t.start()
        try:
            admin.DevRestart("test/kt7310/missing")
            time.sleep(1.5)
        finally:
            stop.set()
            t.join()
        self.assertEqual(errors, [])
        missing = self.proxy("test/kt7310/missing")
        self.assertTrue(wait_for(lambda: missing.state() == tango.DevState.FAULT, 10))

    def test_send_line_gives_the_reply(self):
        self.assertEqual(self.d12.SendLine("*IDN?"), "KT,7310-12,10234,2.04-1.12")
        self.assertTrue(self.d12.SendLine(":NOSUCH 1").startswith("ERR"))

    def test_init_while_a_write_waits_for_its_reply(self):
        d, emulator = self.proxy("test/kt7310/slow"), self.emulators[7]
        self.assertTrue(wait_for(lambda: self.ready(d), 30), d.status())
        held, queued = ":PULS1:DEL 0.00000100000", ":PULS2:DEL 0.00000200000"
        before = len(emulator.received())
        # Each write waits for its reply: channel 1's is held 1.5 s, channel 2's line
        # waits behind it.
        writes = [Call(self.proxy("test/kt7310/slow").write_attribute, "Ch1Delay", 1e-6)]
        self.assertTrue(wait_for(lambda: held in emulator.received()[before:], 5))
        writes.append(Call(self.proxy("test/kt7310/slow").write_attribute, "Ch2Delay", 2e-6))
        time.sleep(0.2)
        other = self.proxy("test/kt7310/slow")
        other.Init()  # the session ends inside that reply wait: neither waits on
        reasons = [w.reason() for w in writes]
        self.assertEqual(reasons, ["KT7310_Ended", "KT7310_NotSent"])
        self.assertIn("Ch 2 Delay was not sent: the device ended", writes[1].error.args[0].desc)
        self.assertTrue(wait_for(lambda: self.ready(other), 30), other.status())
        time.sleep(2)
        sent = emulator.received()[before:]
        self.assertEqual(sent.count(held), 1)
        self.assertNotIn(queued, sent)
        # The device works on, and so does the server.
        self.assertEqual(self.lines_after(emulator, lambda: d.write_attribute("Ch3Delay", 3e-6), 1),
                         [":PULS3:DEL 0.00000300000"])
        self.assertTrue(self.ready(self.d12))

    def test_instrument_behind_a_serial_device_server(self):
        if not self.ser2net:
            self.skipTest("ser2net is not installed (scripts/setup installs it)")
        d, emulator = self.proxy("test/kt7310/net"), self.emulators[99]
        address = "rfc2217://127.0.0.1:%d" % self.net_port
        self.assertTrue(wait_for(lambda: self.ready(d), 30), d.status())
        self.assertEqual((d.Model, d.ChannelCount), ("7310-24", 24))
        self.assertIn(address, d.status())
        self.assertEqual(self.lines_after(emulator, lambda: d.write_attribute("Ch24Delay", 4e-6), 1),
                         [":PULS24:DEL 0.00000400000"])
        # The device server goes away: FAULT naming the address, and back by itself.
        self.ser2net.stop()
        self.assertTrue(wait_for(lambda: d.state() == tango.DevState.FAULT, 15), d.status())
        self.assertIn(address, d.status())
        self.ser2net.start()
        self.assertTrue(wait_for(lambda: self.ready(d), 30), d.status())
        self.assertAlmostEqual(d.Ch24Delay, 4e-6, delta=1e-15)

    def test_archive_events_without_polling(self):
        d = self.proxy("test/kt7310/36")
        self.assertFalse(d.is_attribute_polled("Ch5Width"))
        widths = Events(d, "Ch5Width", tango.EventType.ARCHIVE_EVENT)
        states = Events(d, "State", tango.EventType.ARCHIVE_EVENT)
        try:
            d.Ch5Width = 5e-6
            self.assertTrue(widths.seen(5e-6))
            self.assertTrue(states.seen(tango.DevState.ON))
        finally:
            widths.close()
            states.close()

    def test_alarm_from_an_alarm_limit(self):
        d = self.proxy("test/kt7310/36")
        d.Ch6Delay = 0.0
        config = d.get_attribute_config("Ch6Delay")
        config.alarms.max_alarm = "0.000001"
        d.set_attribute_config(config)
        # A subscriber learns of the alarm, and of its end, without reading the state.
        watcher = self.proxy("test/kt7310/36")
        changes = Events(watcher, "State")
        archive = Events(watcher, "State", tango.EventType.ARCHIVE_EVENT)
        try:
            d.Ch6Delay = 2e-6
            for events in (changes, archive):
                self.assertTrue(events.seen(tango.DevState.ALARM), events.values)
            self.assertEqual(d.state(), tango.DevState.ALARM)
            self.assertIn("Alarm : Value too high for Ch6 delay", d.status())
            self.assertEqual(d.read_attribute("Ch6Delay").quality, tango.AttrQuality.ATTR_ALARM)
            self.lines_after(self.emulators[1], lambda: d.write_attribute("Ch6Delay", 0.0), 1)
            for events in (changes, archive):
                self.assertTrue(wait_for(lambda: events.values[-1] == tango.DevState.ON, 5), events.values)
            self.assertEqual(d.state(), tango.DevState.ON)
        finally:
            changes.close()
            archive.close()
            config.alarms.max_alarm = "Not specified"
            d.set_attribute_config(config)

    def test_tangos_conventions(self):
        d, admin = self.d12, self.proxy("dserver/kt7310-tango/test")
        self.assertIn("delay and pulse generator", d.description())
        for query, names in (("QueryWizardDevProperty", self.PROPERTIES + ("LastModel",)),
                             ("QueryWizardClassProperty", self.PROPERTIES)):
            with self.subTest(query=query):
                wizard = list(admin.command_inout(query, "KT7310"))
                declared = dict(zip(wizard[0::3], zip(wizard[1::3], wizard[2::3])))
                self.assertEqual(set(declared), set(names))
                self.assertTrue(all(len(description) > 20 for description, _ in declared.values()))
                self.assertEqual(declared["PollPeriod"][1], "1000")
                self.assertEqual(declared["RetryPeriod"][1], "3000")
        for command in d.command_list_query():
            if command.cmd_name in ("Init", "State", "Status"):  # Tango's own
                continue
            for text in (command.in_type_desc, command.out_type_desc):
                self.assertNotIn("Uninitialised", text, command.cmd_name)

    PROPERTIES = ("Port", "Baud", "PollPeriod", "RetryPeriod", "SettingsFolder", "ServiceCommands",
                  "Model", "SettingsMaxFiles", "SettingsMaxBytes")

    def test_tangos_log(self):
        d, admin = self.d12, self.proxy("dserver/kt7310-tango/test")
        log = os.path.join(self.folder, "kt7310-12.log")
        admin.AddLoggingTarget(["test/kt7310/12", "file::" + log])
        admin.SetLoggingLevel([[4], ["test/kt7310/12"]])  # DEBUG
        try:
            d.Ch7Delay = 1e-6
            with self.assertRaises(tango.DevFailed):
                d.Ch7Delay = 1.0001e-6
            d.SendLine("*IDN?")
            wanted = ['Ch7Delay = 1e-06', 'Ch7Delay = 1.0001e-06 refused (KT7310_OffGrid)',
                      'SendLine "*IDN?": KT,7310-12']

            def logged():
                with open(log) as f:
                    text = f.read()
                return all(w in text for w in wanted) and text
            text = wait_for(logged, 10)
            self.assertTrue(text, "not in the log: %s" % wanted)
            self.assertRegex(text, r'level="WARN".*\n?.*refused \(KT7310_OffGrid\)')
        finally:
            admin.SetLoggingLevel([[0], ["test/kt7310/12"]])
            admin.RemoveLoggingTarget(["test/kt7310/12", "file::" + log])

    # ---- ports -----------------------------------------------------------------------------------

    def test_one_owner_per_port(self):
        # COM4, named by one device as "COM4" and by the other as its device's path.
        devices = {name: self.proxy("test/kt7310/" + name) for name in ("com4", "twin")}

        def settled():
            states = {n: d.state() for n, d in devices.items()}
            return sorted(states.values()) == sorted([tango.DevState.ON, tango.DevState.FAULT]) and states
        states = wait_for(settled, 30)
        self.assertTrue(states, {n: d.status() for n, d in devices.items()})
        owner = next(n for n, s in states.items() if s == tango.DevState.ON)
        other = next(n for n in devices if n != owner)
        self.assertIn("COM4", devices[owner].status())
        held = "COM4 is in use by test/kt7310/%s of kt7310-tango/test (process %d)" % (owner, self.server.pid)
        self.assertIn(held, devices[other].status())
        # Several tries later the port is still its owner's.
        time.sleep(2)
        self.assertEqual(devices[owner].state(), tango.DevState.ON)
        self.assertEqual(devices[other].state(), tango.DevState.FAULT)
        self.assertIn(held, devices[other].status())

    def test_a_scan_leaves_the_ports_of_other_devices_alone(self):
        # COM1 to COM7 are named by other devices; COM8 is the first no device names.
        d = self.proxy("test/kt7310/scan")
        self.assertTrue(wait_for(lambda: self.ready(d), 30), d.status())
        self.assertEqual((d.SerialNumber, d.Model), (999, "7310-12"))
        self.assertIn("COM8", d.status())

    PORT_PROPERTY = [
        # (device, the state it settles in, what its status says)
        ("test/kt7310/link", tango.DevState.ON, "on COM3 at"),  # a link under KT7310_PORT_DIR
        ("test/kt7310/nonsense", tango.DevState.FAULT, 'Port property: "nonsense" is not a port'),
    ]

    def test_the_port_property(self):
        for name, state, text in self.PORT_PROPERTY:
            with self.subTest(device=name):
                d = self.proxy(name)
                self.assertTrue(wait_for(lambda: d.state() == state, 30), d.status())
                self.assertIn(text, d.status())
        # No port, no search: FAULT for good, no INIT between tries.
        d = self.proxy("test/kt7310/nonsense")
        states = Events(d, "State")
        try:
            time.sleep(1.5)
            self.assertEqual(set(states.values), {tango.DevState.FAULT})
            self.assertNotIn("Trying again", d.status())
        finally:
            states.close()

    # ---- faults -------------------------------------------------------------------------------

    FAULTS = [
        ("test/kt7310/missing", ["No instrument found on COM5.", "COM5", "does not exist"]),
        ("test/kt7310/silent", ["No instrument found on COM6 at 115200 baud.",
                                "nothing answered at 115200 baud"]),
    ]

    def test_fault_says_why(self):
        for name, texts in self.FAULTS:
            with self.subTest(device=name):
                d = self.proxy(name)
                self.assertTrue(wait_for(lambda: d.state() == tango.DevState.FAULT, 10))
                status = d.status()
                for text in texts:
                    self.assertIn(text, status)
                self.assertRegex(status, r"Trying again every [\d.]+ s; next at \d\d:\d\d:\d\d\.")
                with self.assertRaises(tango.DevFailed) as caught:
                    d.Start()
                self.assertEqual(caught.exception.args[0].reason, "KT7310_Fault")
        # A retry is no change of state: a device that retries every 0.5 s (of the two on
        # COM4, the one that did not get it) stays FAULT, with no State event, while it
        # looks for the instrument again.
        twins = [self.proxy("test/kt7310/" + name) for name in ("twin", "com4")]
        d = wait_for(lambda: next((t for t in twins if t.state() == tango.DevState.FAULT), None), 10)
        self.assertIsNotNone(d, [t.status() for t in twins])
        states = Events(d, "State", tango.EventType.ARCHIVE_EVENT)
        try:
            seen = set()
            end = time.monotonic() + 2
            while time.monotonic() < end:
                seen.add(d.state())
                time.sleep(0.02)
            self.assertEqual(seen, {tango.DevState.FAULT})
            with states.lock:
                self.assertEqual(states.values, [tango.DevState.FAULT])
        finally:
            states.close()

    def test_z_unplugged_instrument_gives_fault_and_comes_back(self):
        d = self.d12
        d.Ch3Delay = 2e-6
        states = Events(d, "State")
        try:
            self.emulators[2].stop()
            self.assertTrue(wait_for(lambda: d.state() == tango.DevState.FAULT, 10))
            self.assertIn("COM2", d.status())
            self.assertTrue(states.seen(tango.DevState.FAULT))
            self.assertIsNone(d.read_attribute("Ch3Delay").value)  # no value while gone
            with self.assertRaises(tango.DevFailed) as caught:
                d.Ch3Delay = 1e-6
            self.assertEqual(caught.exception.args[0].reason, "KT7310_Fault")

            # Another instrument on the same port, a 6-channel model: found by itself, read
            # again, and the attributes follow its channels.
            self.emulators[2] = Emulator(self.folder, 2, "--model", "462K-6", "--serial", "777")
            self.assertTrue(wait_for(lambda: self.ready(d), 20), d.status())
            self.assertTrue(states.seen(tango.DevState.ON))
            self.assertEqual((d.Model, d.SerialNumber, d.ChannelCount), ("462K-6", 777, 6))
            self.assertEqual(d.Ch3Delay, 0.0)
            names = wait_for(lambda: [n for n in d.get_attribute_list() if n.startswith("Ch7")] == [], 5)
            self.assertTrue(names, "Ch7 attributes are left on a 6-channel model")
            self.assertIn("Ch6Delay", list(d.get_attribute_list()))
            self.assertEqual(float(d.get_attribute_config("Ch6Multiplexer").max_value), 15)
            self.assertEqual(self.lines_after(self.emulators[2], lambda: d.write_attribute("Ch3Delay", 1e-6), 1),
                             [":PULS3:DEL 0.00000100000"])
        finally:
            states.close()


class DevicesApartTest(unittest.TestCase):
    """Five devices of one server, each on an instrument of its own: none waits on another,
    at the start or while one of them waits on a slow reply."""

    SLOW = ":PULS1"  # the fifth instrument answers these lines 2.6 s late

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kt7310-tango-apart-")
        os.makedirs(os.path.join(cls.folder, "ports"))
        os.makedirs(os.path.join(cls.folder, "locks"))
        cls.emulators = [Emulator(cls.folder, com, "--model", "7310-12") for com in range(1, 5)]
        cls.emulators.append(Emulator(cls.folder, 5, "--model", "7310-12", "--reply-delay", "2600",
                                      "--slow-lines", cls.SLOW))
        cls.names = ["test/apart/%d" % com for com in range(1, 6)]
        database = os.path.join(cls.folder, "apart.db")
        with open(database, "w") as f:
            f.write("kt7310-tango/apart/DEVICE/KT7310: %s\n" % ", ".join('"%s"' % n for n in cls.names))
            for com, name in enumerate(cls.names, 1):
                f.write("%s->Port: %d\n%s->Baud: 115200\n%s->LastModel: 7310-12\n"
                        % (name, com, name, name))
        cls.port = free_port()
        env = dict(os.environ, KT7310_PORT_DIR=os.path.join(cls.folder, "ports"),
                   KT7310_LOCK_DIR=os.path.join(cls.folder, "locks"), HOME=cls.folder,
                   KT7310_SETTINGS_ROOT=cls.folder)
        env.pop("TANGO_HOST", None)
        cls.log = open(os.path.join(cls.folder, "server.log"), "w+")
        began = time.monotonic()
        cls.server = subprocess.Popen(
            [SERVER, "apart", "-file=" + database, "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % cls.port],
            stdout=cls.log, stderr=subprocess.STDOUT, env=env, cwd=cls.folder)
        # The time until every device answers a call, whatever its state.
        cls.devices, cls.answered = [], {}
        for name in cls.names:
            url = "tango://127.0.0.1:%d/%s#dbase=no" % (cls.port, name)

            def state():
                try:
                    d = tango.DeviceProxy(url)
                    d.set_timeout_millis(20000)
                    d.state()
                    return d
                except tango.DevFailed:
                    return None
            d = wait_for(state, 60, 0.05)
            cls.answered[name] = time.monotonic() - began
            cls.devices.append(d)

    @classmethod
    def tearDownClass(cls):
        cls.server.send_signal(signal.SIGTERM)
        try:
            code = cls.server.wait(30)
        except subprocess.TimeoutExpired:
            cls.server.kill()
            code = "hung"
        for e in cls.emulators:
            e.stop()
        cls.log.seek(0)
        log = cls.log.read()
        cls.log.close()
        shutil.rmtree(cls.folder, ignore_errors=True)
        # A clean end on SIGTERM (a race detector's report would end it otherwise).
        if code != 0:
            raise AssertionError("the server ended with %s:\n%s" % (code, log))

    def test_every_device_answers_soon_after_the_start(self):
        sys.stderr.write("\n  first call answered after start: %s\n" % ", ".join(
            "%s %.2f s" % (n.rsplit("/", 1)[1], t) for n, t in sorted(self.answered.items())))
        for name, d in zip(self.names, self.devices):
            self.assertIsNotNone(d, "%s did not answer in 60 s" % name)
            self.assertLess(self.answered[name], 30, name)

    def test_a_slow_reply_on_one_device_costs_another_no_event(self):
        for d in self.devices:
            self.assertTrue(wait_for(lambda: TangoServerTest.ready(d), 30), d.status())
        slow, other = self.devices[4], self.devices[0]
        events = Events(other, "Ch2Delay")
        try:
            # A write waits for its slow reply with the device let go; a SendLine holds the
            # device behind it, so that the write's new value waits to be pushed until the
            # SendLine has its own slow reply, 5 s on.
            write = Call(slow.write_attribute, "Ch1Delay", 1e-6)
            time.sleep(0.3)
            reply = Call(slow.SendLine, self.SLOW + ":WIDT?")
            wanted = [round(1e-7 * (i + 1), 9) for i in range(16)]
            for value in wanted:
                other.Ch2Delay = value
                time.sleep(0.3)
            self.assertEqual((write.reason(), reply.reason()), (None, None))
            self.assertGreater(reply.took, 4)
            for value in wanted:
                self.assertTrue(events.seen(value, 5), (value, events.values))
        finally:
            events.close()


class TangoDatabaseTest(unittest.TestCase):
    """What needs Tango's own database: a server's restart with the configuration a
    facility stored there (polling, a narrowed limit), with the instrument on and off."""

    @classmethod
    def setUpClass(cls):
        missing = TangoDatabase.missing()
        if missing:
            raise unittest.SkipTest("no Tango database to test with: %s missing (scripts/setup "
                                    "installs mariadb-server and tango-db)" % ", ".join(missing))
        cls.folder = tempfile.mkdtemp(prefix="kt7310-tango-db-")
        os.makedirs(os.path.join(cls.folder, "ports"))
        os.makedirs(os.path.join(cls.folder, "locks"))
        cls.emulator = None
        cls.server = None
        cls.database = None
        try:
            cls.database = TangoDatabase(cls.folder)
            cls.emulator = Emulator(cls.folder, 1, "--model", "7310-12")
            db = cls.database.db
            for name, properties in (("test/kt7310/db", {"Port": ["1"]}),
                                     ("test/kt7310/off", {"Port": ["5"], "Model": ["7310-12"]})):
                info = tango.DbDevInfo()
                info.name, info._class, info.server = name, "KT7310", "kt7310-tango/dbtest"
                db.add_device(info)
                db.put_device_property(name, properties)
            cls.start_server()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start_server(cls):
        env = dict(os.environ, KT7310_PORT_DIR=os.path.join(cls.folder, "ports"),
                   KT7310_LOCK_DIR=os.path.join(cls.folder, "locks"), HOME=cls.folder,
                   TANGO_HOST=cls.database.host())
        cls.log = open(os.path.join(cls.folder, "server.log"), "a")
        cls.server = subprocess.Popen([SERVER, "dbtest"], stdout=cls.log, stderr=subprocess.STDOUT,
                                      env=env, cwd=cls.folder)
        cls.d = cls.proxy("test/kt7310/db")
        if not wait_for(lambda: TangoServerTest.ready(cls.d), 30):
            raise RuntimeError("test/kt7310/db: %s" % cls.d.status())

    @classmethod
    def stop_server(cls):
        if cls.server and cls.server.poll() is None:
            cls.server.send_signal(signal.SIGTERM)
            try:
                cls.server.wait(30)
            except subprocess.TimeoutExpired:
                cls.server.kill()
        cls.log.close()

    @classmethod
    def proxy(cls, name):
        def connect():
            try:
                d = tango.DeviceProxy("tango://%s/%s" % (cls.database.host(), name))
                d.ping()
                return d
            except tango.DevFailed:
                return None
        d = wait_for(connect, 30, 0.2)
        if d is None:
            raise RuntimeError("%s is not served" % name)
        d.set_timeout_millis(20000)
        return d

    @classmethod
    def tearDownClass(cls):
        if cls.server:
            cls.stop_server()
        if cls.emulator:
            cls.emulator.stop()
        if cls.database:
            cls.database.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_facilitys_configuration_survives_a_restart(self):
        d, off = self.d, self.proxy("test/kt7310/off")
        self.assertTrue(wait_for(lambda: off.state() == tango.DevState.FAULT, 10), off.status())
        d.poll_attribute("Ch3Delay", 1500)
        d.poll_attribute("ShotCount", 2000)
        off.poll_attribute("Ch1Delay", 3000)
        config = d.get_attribute_config("Ch4Delay")
        config.max_value = "1.5"
        d.set_attribute_config(config)

        self.stop_server()
        self.start_server()
        d, off = self.d, self.proxy("test/kt7310/off")
        # Tango starts the stored polling and exports the server's admin device (which
        # answers the polling questions) once every device is made, and a client may
        # already be served by a device before that: both are waited for.
        def polled(device, name):
            try:
                return device.is_attribute_polled(name)
            except tango.DevFailed:
                return False
        for device, name, period in ((d, "Ch3Delay", 1500), (d, "ShotCount", 2000), (off, "Ch1Delay", 3000)):
            with self.subTest(attribute=name):
                self.assertTrue(wait_for(lambda: polled(device, name), 20, 0.5))
                self.assertEqual(device.get_attribute_poll_period(name), period)
        self.assertEqual(float(d.get_attribute_config("Ch4Delay").max_value), 1.5)
        stored = self.database.db.get_device_attribute_property("test/kt7310/db", ["Ch4Delay"])
        self.assertEqual(list(stored["Ch4Delay"]["max_value"]), ["1.5"])
        with self.assertRaises(tango.DevFailed):
            d.Ch4Delay = 1.6
        d.Ch4Delay = 1.25
        self.assertEqual(d.read_attribute("Ch4Delay").value, 1.25)
        # The instrument off: the attribute is there, INVALID, and polled.
        self.assertTrue(wait_for(lambda: off.state() == tango.DevState.FAULT, 10), off.status())
        self.assertEqual(off.read_attribute("Ch1Delay").quality, tango.AttrQuality.ATTR_INVALID)
        # The model found is kept for the next start.
        self.assertEqual(list(self.database.db.get_device_property("test/kt7310/db", "LastModel")["LastModel"]),
                         ["7310-12"])

    def with_properties(self, name, properties, check):
        """check(device) with the properties set in the database and the device made again
        (Init), then the device as it was."""
        d = self.proxy(name)
        d.put_property(properties)
        try:
            d.Init()
            check(d)
        finally:
            d.delete_property(list(properties))
            d.Init()

    def test_z_a_read_only_operator(self):
        # The class tells Tango Access Control which commands change nothing.
        stored = self.database.db.get_class_property("KT7310", ["AllowedAccessCmd"])["AllowedAccessCmd"]
        self.assertEqual(sorted(stored), ["ListSettings", "State", "Status"])
        if not os.path.exists(ACCESS_CONTROL):
            self.skipTest("no Tango Access Control (Debian's tango-accesscontrol)")
        self.database.start_access_control()
        self.proxy(ACCESS_DEVICE)  # once served
        # Every user reads only (the server's command for it meets MariaDB's strict mode).
        self.database.run(self.database.client + ["tango", "-e",
                          "UPDATE access_device SET rights='read' WHERE user='*'"])
        # A client learns its rights when it first connects: a new one, as an operator's.
        before = len(self.emulator.received())
        client = subprocess.run(
            [sys.executable, "-c", READ_ONLY_CLIENT, "test/kt7310/db"], stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, timeout=60, text=True,
            env=dict(os.environ, TANGO_HOST=self.database.host()))
        answers = dict(line.split(" ", 1) for line in client.stdout.splitlines() if " " in line)
        self.assertEqual(answers.get("access"), "ACCESS_READ", client.stdout)
        self.assertEqual(answers.get("ListSettings"), "ok", client.stdout)
        self.assertEqual(answers.get("State"), "ok", client.stdout)
        for refused in ("write", "Start", "SendLine"):
            self.assertTrue(answers.get(refused, "").startswith("refused"), (refused, client.stdout))
        time.sleep(0.3)
        self.assertEqual(self.emulator.received()[before:], [])

    def test_the_database_cannot_widen_the_hosts_rights(self):
        # A folder outside the host's settings root (the working folder here): FAULT, why.
        def outside(d):
            self.assertTrue(wait_for(lambda: "SettingsFolder" in d.status(), 10), d.status())
            self.assertEqual(d.state(), tango.DevState.FAULT)
            self.assertIn("outside the settings root", d.status())
            self.assertEqual(list(d.ListSettings()), [])
        for name in ("test/kt7310/off", "test/kt7310/db"):
            with self.subTest(device=name):
                self.with_properties(name, {"SettingsFolder": ["/etc"]}, outside)
                self.with_properties(name, {"SettingsFolder": [os.path.join(self.folder, "in", "..", "..")]},
                                     outside)

        # The service commands without the host's consent: nothing sent.
        def service(d):
            self.assertTrue(wait_for(lambda: TangoServerTest.ready(d), 20), d.status())
            before = len(self.emulator.received())
            with self.assertRaises(tango.DevFailed) as caught:
                d.SendLine(":SYST:SEC 48213")
            self.assertEqual(caught.exception.args[0].reason, "KT7310_ServiceCommand")
            self.assertIn("host", caught.exception.args[0].desc)
            time.sleep(0.3)
            self.assertEqual(self.emulator.received()[before:], [])
        self.with_properties("test/kt7310/db", {"ServiceCommands": ["true"]}, service)

        # A folder's limit of files: a new file beyond it is refused, one in place of a
        # file of the folder is not.
        def quota(d):
            self.assertTrue(wait_for(lambda: TangoServerTest.ready(d), 20), d.status())
            d.SaveSettings("first.txt")
            self.assertTrue(wait_for(lambda: TangoServerTest.ready(d), 20), d.status())
            self.assertEqual(outcome(d), "Settings saved to first.txt.")
            d.SaveSettings("second.txt")
            self.assertTrue(wait_for(lambda: TangoServerTest.ready(d), 20), d.status())
            self.assertIn("beyond its limit of 1 files", outcome(d))
            self.assertEqual(list(d.ListSettings()), ["first.txt"])
            d.SaveSettings("first.txt")
            self.assertTrue(wait_for(lambda: TangoServerTest.ready(d), 20), d.status())
            self.assertEqual(outcome(d), "Settings saved to first.txt.")
        self.with_properties("test/kt7310/db", {"SettingsMaxFiles": ["1"]}, quota)


if __name__ == "__main__":
    SERVER, EMULATOR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
