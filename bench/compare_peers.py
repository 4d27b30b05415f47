#!/usr/bin/env python3
"""Vellicor beside other softphones, in one run on this machine against the same local service.

Starts the local calling service (its Kamailio is every client's registrar and proxy), a private
PulseAudio with a sine source as the microphone and a null sink as the speaker, and a private
Xvfb; then runs vellicor, baresip, linphonec, Twinkle (its command-line mode) and Linphone's
desktop client (those installed; scripts/install-bench-peers installs them) one after the other
and prints, for each: start to registered ("Ready"), the call command
to the INVITE on the wire and to the 180, idle resident and proportional memory and wake-ups a
second logged off and logged on, and CPU, memory and wake-ups over a connected PCMU call (and the
CPU of the private sound server meanwhile, which serves the client's streams). Times on the wire
are the kernel's receive stamps of a packet socket on loopback (needs root). Ratios against each
peer are printed last. With --against DIR, the call's figures of vellicor from --bin and from
another build in DIR instead, a call of each in turn. With --perf DIR, each measured call is also
profiled into DIR: `perf record -g` of the client's threads and `perf stat` of its CPU time,
wake-ups and system calls by thread, or with --syscalls `perf trace -s` of its system calls by
kind and thread. Profiling costs CPU itself: take the CPU figures from runs without it.
Usage: compare_peers.py [--bin DIR] [--call-seconds S] [--runs N] [--clients C,...] [--figures F,...]
[--microphone M] [--speaker S] [--against DIR] [--perf DIR [--syscalls]]
"""
import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

NUMBER_ANSWERS = "+442079460000"  # answers and plays a prompt
NUMBER_RINGS = "+442079460001"    # rings 3 s, then answers
CARD, PIN = "123456789012", "4321"
SO_TIMESTAMPNS = 35


def now_ns():
    return time.time_ns()


class Wire(threading.Thread):
    """SIP to and from the registrar's port and UDP packet counts, stamped by the kernel."""

    def __init__(self, sip_port):
        super().__init__(daemon=True)
        self.sip_port = sip_port
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.sock.bind(("lo", 0))
        self.lock = threading.Lock()
        self.sip = []       # (stamp ns, from registrar, first line, CSeq method, body)
        self.udp_from = {}  # source port -> [stamps]
        self.stop = False
        self.start()

    def run(self):
        while not self.stop:
            r, _, _ = select.select([self.sock], [], [], 0.2)
            if not r:
                continue
            data, anc, _, addr = self.sock.recvmsg(65535, 64)
            if addr[2] == socket.PACKET_OUTGOING:
                continue
            stamp = now_ns()
            for level, kind, value in anc:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    sec, nsec = struct.unpack("qq", value[:16])
                    stamp = sec * 1_000_000_000 + nsec
            ihl = (data[0] & 15) * 4
            proto = data[9]
            if proto not in (6, 17):
                continue
            sport, dport = struct.unpack("!HH", data[ihl:ihl + 4])
            if proto == 17:
                payload = data[ihl + 8:]
                if sport != self.sip_port and dport != self.sip_port:
                    with self.lock:
                        self.udp_from.setdefault(sport, []).append(stamp)
                    continue
            else:
                payload = data[ihl + (data[ihl + 12] >> 4) * 4:]
            if self.sip_port not in (sport, dport) or not payload:
                continue
            text = payload.decode("latin-1")
            first = text.split("\r\n", 1)[0]
            if not (first.startswith("SIP/2.0 ") or first.endswith(" SIP/2.0")):
                continue
            m = re.search(r"\r\nCSeq:\s*\d+\s+(\w+)", text, re.I)
            with self.lock:
                self.sip.append((stamp, sport == self.sip_port, first, m.group(1) if m else "", text))

    def mark(self):
        with self.lock:
            return len(self.sip)

    def find(self, since, predicate, timeout):
        end = time.time() + timeout
        while time.time() < end:
            with self.lock:
                for e in self.sip[since:]:
                    if predicate(e):
                        return e
            time.sleep(0.002)
        return None

    def packets_from(self, port, begin, end):
        with self.lock:
            return sum(1 for t in self.udp_from.get(port, []) if begin <= t <= end)


def registered(e):
    return e[1] and e[2].startswith("SIP/2.0 200") and e[3] == "REGISTER"


def invite_out(e):
    return not e[1] and e[2].startswith("INVITE ")


def ringing(e):
    return e[1] and e[2].startswith("SIP/2.0 180") and e[3] == "INVITE"


def answered(e):
    return e[1] and e[2].startswith("SIP/2.0 200") and e[3] == "INVITE"


# --- processes -----------------------------------------------------------------------------

def tree_pids(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            for t in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{t}/children") as f:
                    todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return pids


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def thread_ticks(pid):
    """User+system ticks of each thread of a process, by thread name and id."""
    ticks = {}
    try:
        for t in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{t}/stat") as f:
                    head, tail = f.read().rsplit(")", 1)
                fields = tail.split()
                ticks[(head.split("(", 1)[1], t)] = int(fields[11]) + int(fields[12])
            except OSError:
                pass
    except OSError:
        pass
    return ticks


def switches(pids):
    """Context switches of each thread: (pid, thread) -> count."""
    counts = {}
    for pid in pids:
        try:
            threads = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for t in threads:
            try:
                with open(f"/proc/{pid}/task/{t}/status") as f:
                    counts[(pid, t)] = sum(int(line.split()[1]) for line in f
                                           if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            except OSError:
                pass
    return counts


def wakes_between(before, after):
    # Threads that ended meanwhile are not counted; new ones count from zero.
    return sum(n - before.get(key, 0) for key, n in after.items())


def memory_kb(pid):
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


class Client:
    """One softphone process; subclasses say how it is configured, started and told to call."""
    name = ""
    program = None  # the executable, when not the name
    registers_on_start = True

    def __init__(self, bench, logged_on, unattended=False):
        self.bench = bench
        self.unattended = unattended  # logs on by itself, without a dialog
        self.home = tempfile.mkdtemp(prefix=f"{self.name}-", dir=bench.root)
        self.logged_on = logged_on
        self.proc = None

    def environment(self):
        env = dict(self.bench.env)
        env["HOME"] = self.home
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        env["XDG_DATA_HOME"] = os.path.join(self.home, ".local/share")
        run = os.path.join(self.home, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = run
        return env

    def start(self):
        self.started_ns = now_ns()
        self.proc = subprocess.Popen(self.command(), cwd=self.home, env=self.environment(), stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def stop(self):
        if not self.proc or self.proc.poll() is not None:
            return
        try:
            self.quit()
            self.proc.wait(5)
        except (subprocess.TimeoutExpired, OSError, BrokenPipeError):
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    # Command-line clients: their commands to dial (before the URI), to hang up and to quit.
    commands = None

    def after_start(self):
        return True

    def after_registered(self):
        time.sleep(0.5)

    def dial(self, number):
        t = now_ns()
        self.send(self.commands[0] + self.uri(number))
        return t

    def hang_up(self):
        self.send(self.commands[1])

    def quit(self):
        if self.commands:
            self.send(self.commands[2])
        else:
            self.proc.terminate()

    def uri(self, number):
        return f"sip:{number}@{self.bench.domain}"


class Vellicor(Client):
    name = "vellicor"
    folder = None  # the build's programs; the bench's --bin when None

    def environment(self):
        env = super().environment()
        env["XDG_CONFIG_HOME"] = self.bench.phone_config  # the settings the local service wrote
        env["SSL_CERT_FILE"] = self.bench.ca_file
        return env

    def command(self):
        cmd = [os.path.join(self.folder or self.bench.bin, "vellicor")]
        if self.unattended:
            cmd += ["-T"]
        if self.logged_on:
            cmd += [f"-B{CARD}", f"-P{PIN}"]
        return cmd

    def after_start(self):
        # Log On in the dialog that shows the account from the command line; after registration
        # the welcome pop-up is closed so that the keys reach the phone.
        if self.logged_on and not self.unattended:
            time.sleep(1.0)
            self.bench.x.key("Return")
        return True

    def after_registered(self):
        time.sleep(1.5)
        self.bench.x.key("Escape")
        time.sleep(0.5)

    def dial(self, number):
        self.bench.x.type_number(number)
        time.sleep(0.2)
        t = now_ns()
        self.bench.x.key("Return")
        return t

    def hang_up(self):
        self.bench.x.key("Escape")


class Baresip(Client):
    name = "baresip"
    commands = ("/dial ", "/hangup", "/quit")

    def command(self):
        conf = os.path.join(self.home, "baresip")
        os.makedirs(conf, exist_ok=True)
        with open(os.path.join(conf, "config"), "w") as f:
            f.write("\n".join([
                "poll_method epoll", "sip_listen 127.0.0.1:0", "sip_trans_def tcp",
                "audio_player alsa,pulse", "audio_source alsa,pulse", "audio_alert alsa,pulse",
                "audio_srate 8000", "audio_channels 1", "ausrc_format s16", "auplay_format s16",
                "rtp_ports 20000-40000", "module_path /usr/lib/baresip/modules",
                "module stdio.so", "module g711.so", "module alsa.so", "module account.so", "module menu.so",
                "module_app contact.so", ""]))
        with open(os.path.join(conf, "accounts"), "w") as f:
            if self.logged_on:
                b = self.bench
                f.write(f"<sip:{CARD}_{PIN}_P@{b.domain}>;auth_user={b.profile_account};auth_pass={b.profile_password};"
                        f"outbound=\"sip:127.0.0.1:{b.sip_port};transport=tcp\";regint=600;audio_codecs=PCMU\n")
        open(os.path.join(conf, "contacts"), "w").close()
        return ["baresip", "-f", conf]



def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_linphonerc(bench, logged_on, rc):
    """The configuration both liblinphone clients start from: the demo card's account, PCMU and
    PCMA, the private PulseAudio's devices, a free TCP port (a random one is not taken from the file)."""
    lines = ["[sip]", "sip_port=0", f"sip_tcp_port={free_port()}", "sip_tls_port=0", "guess_hostname=0",
             "[sound]", "playback_dev_id=PulseAudio Unknown: Null Output",
             "ringer_dev_id=PulseAudio Unknown: Null Output",
             "capture_dev_id=PulseAudio Unknown: Sine source at 440 Hz",
             "[audio_codec_0]", "mime=PCMU", "rate=8000", "channels=1", "enabled=1",
             "[audio_codec_1]", "mime=PCMA", "rate=8000", "channels=1", "enabled=1"]
    if logged_on:
        b = bench
        lines[1:1] = ["default_proxy=0"]
        lines += ["[proxy_0]", f"reg_proxy=<sip:127.0.0.1:{b.sip_port};transport=tcp>",
                  f"reg_route=<sip:127.0.0.1:{b.sip_port};transport=tcp;lr>",
                  f"reg_identity=sip:{CARD}_{PIN}_P@{b.domain}", "reg_expires=600", "reg_sendregister=1",
                  "[auth_info_0]", f"username={CARD}_{PIN}_P", f"userid={b.profile_account}",
                  f"passwd={b.profile_password}", f"realm={b.domain}", f"domain={b.domain}"]
    with open(rc, "w") as f:
        f.write("\n".join(lines) + "\n")


class Linphonec(Client):
    name = "linphonec"
    commands = ("call ", "terminate", "quit")

    def command(self):
        rc = os.path.join(self.home, "linphonerc")
        # Without its data folder the core does not start.
        os.makedirs(os.path.join(self.home, ".local", "share", "linphone"), exist_ok=True)
        write_linphonerc(self.bench, self.logged_on, rc)
        return ["linphonec", "-c", rc]


class Twinkle(Client):
    """Twinkle in its command-line mode (-c), a profile of the demo card in its own ~/.twinkle."""
    name = "twinkle"
    commands = ("call ", "bye", "quit")

    def command(self):
        b = self.bench
        conf = os.path.join(self.home, ".twinkle")
        os.makedirs(conf, exist_ok=True)
        sip, rtp = free_port(), free_port(socket.SOCK_DGRAM) & ~1
        with open(os.path.join(conf, "bench.cfg"), "w") as f:
            f.write("\n".join([
                f"user_name={CARD}_{PIN}_P", f"user_domain={b.domain}", f"auth_realm={b.domain}",
                f"auth_name={b.profile_account}", f"auth_pass={b.profile_password}",
                f"outbound_proxy=127.0.0.1:{b.sip_port};transport=tcp", "all_requests_to_proxy=yes",
                "registration_time=600", f"register_at_startup={'yes' if self.logged_on else 'no'}",
                "sip_transport=tcp", "codecs=g711u,g711a", ""]))
        with open(os.path.join(conf, "twinkle.sys"), "w") as f:
            # ALSA's default device is the PulseAudio of PULSE_SERVER.
            f.write("\n".join([
                "dev_ringtone=alsa:default", "dev_speaker=alsa:default", "dev_mic=alsa:default",
                f"sip_port={sip}", f"rtp_port={rtp}", "play_ringtone=no", "play_ringback=no", ""]))
        return ["twinkle", "-c", "-f", "bench", "--sip-port", str(sip), "--rtp-port", str(rtp)]


class LinphoneDesktop(Client):
    """Linphone's desktop client with a configuration file of its own and a private session bus
    (it ends at once without one). It takes calls through its command line: a second `linphone`
    process hands "call sip-address=..." to the running one. Its log says when that one got it."""
    name = "linphone-desktop"
    program = "linphone"

    def command(self):
        self.rc = os.path.join(self.home, "linphonerc")
        write_linphonerc(self.bench, self.logged_on, self.rc)
        return ["linphone", "--config", self.rc]

    def environment(self):
        env = super().environment()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        return env

    def start(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True).stdout.split()
        self.bus, self.bus_pid = out[0], int(out[1])
        self.log = os.path.join(self.home, "linphone.log")
        self.started_ns = now_ns()
        # Its log by lines, so that it is whole when the client is stopped.
        self.proc = subprocess.Popen(["stdbuf", "-oL", "-eL"] + self.command(), cwd=self.home, env=self.environment(),
                                     stdin=subprocess.DEVNULL, stdout=open(self.log, "w"), stderr=subprocess.STDOUT)

    def tell(self, command):
        return subprocess.Popen(["linphone", "--config", self.rc, command], cwd=self.home, env=self.environment(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def dial(self, number):
        t = now_ns()
        self.teller = self.tell("call sip-address=" + self.uri(number))
        return t

    def received_ns(self, since_ns):
        """When the running client logged a command from the other process (ms, local time)."""
        with open(self.log, errors="replace") as f:
            for line in f:
                m = re.search(r"\[(\d\d):(\d\d):(\d\d):(\d\d\d)\].*Received command from other application", line)
                if not m:
                    continue
                day = time.localtime(since_ns / 1e9)
                stamp = time.mktime((day.tm_year, day.tm_mon, day.tm_mday, int(m[1]), int(m[2]), int(m[3]), 0, 0, -1))
                ns = int(stamp * 1e9) + int(m[4]) * 1_000_000
                if ns >= since_ns - 1_000_000:
                    return ns
        return None

    def hang_up(self):
        self.teller.wait(30)
        self.tell("bye").wait(30)

    def quit(self):
        self.proc.terminate()

    def stop(self):
        super().stop()
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except OSError:
            pass


# --- X display -----------------------------------------------------------------------------

class XDisplay:
    """Xvfb of our own, and key presses sent with the XTEST extension."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        end = time.time() + 10
        while not number.endswith(b"\n") and time.time() < end:
            if select.select([r], [], [], 0.5)[0]:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
        os.close(r)
        self.name = ":" + number.decode().strip()
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(self.name.encode())

    def keycode(self, name):
        return self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))

    def key(self, name, shift=False):
        shift_code = self.keycode("Shift_L")
        if shift:
            self.xtst.XTestFakeKeyEvent(self.display, shift_code, 1, 0)
        code = self.keycode(name)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        if shift:
            self.xtst.XTestFakeKeyEvent(self.display, shift_code, 0, 0)
        self.x11.XFlush(self.display)

    def type_number(self, number):
        for ch in number:
            # The star key types the leading "+".
            self.key("KP_Multiply" if ch == "+" else ch)
            time.sleep(0.02)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


# --- the bench -----------------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        self.bin = os.path.abspath(args.bin)
        self.perf = os.path.abspath(args.perf) if args.perf else None
        self.syscalls = args.syscalls
        self.profiled = 0
        self.root = tempfile.mkdtemp(prefix="pelmora-peers-")
        self.children = []
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PULSE_SERVER")}
        self.start_pulse(args.microphone, args.speaker)
        self.x = None
        try:
            self.x = XDisplay()
            self.env["DISPLAY"] = self.x.name
            self.env["QT_QPA_PLATFORM"] = "xcb"
            self.start_service()
            self.wire = Wire(self.sip_port)
        except BaseException:
            # A bench that cannot start (no local service in --bin) leaves no sound server or X
            # server behind.
            self.pulse.terminate()
            self.pulse.wait()
            if self.x:
                self.x.close()
            shutil.rmtree(self.root, ignore_errors=True)
            raise

    def start_pulse(self, microphone, speaker):
        folder = os.path.join(self.root, "pulse")
        os.makedirs(folder)
        socket_path = os.path.join(folder, "native")
        script = os.path.join(folder, "default.pa")
        if microphone == "monitor":
            # A sine played into a sink whose monitor is the microphone: 20 ms blocks, as a sound
            # card's, where the sine source hands over a second or more at a time.
            source = ("load-module module-null-sink sink_name=hum\nload-module module-sine sink=hum frequency=440\n"
                      "load-module module-remap-source master=hum.monitor source_name=microphone\n")
        else:
            source = "load-module module-sine-source source_name=microphone frequency=440\n"
        with open(script, "w") as f:
            f.write(f"load-module module-native-protocol-unix socket={socket_path} auth-anonymous=1\n"
                    "load-module module-null-sink sink_name=speaker" +
                    (" sink_properties=device.form_factor=headphone" if speaker == "headphones" else "") + "\n" + source +
                    "set-default-sink speaker\nset-default-source microphone\n")
        env = dict(self.env, HOME=folder, XDG_RUNTIME_DIR=folder)
        self.pulse = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                       "-F", script], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + 10
        while not os.path.exists(socket_path) and time.time() < end:
            time.sleep(0.05)
        self.env["PULSE_SERVER"] = "unix:" + socket_path

    def start_service(self):
        self.phone_config = os.path.join(self.root, "phone-config")
        os.makedirs(self.phone_config)
        state = os.path.join(self.root, "service")
        env = dict(self.env, XDG_CONFIG_HOME=self.phone_config)
        self.service = subprocess.Popen([os.path.join(self.bin, "pelmora-service"), "up", "--state", state], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready = self.service.stdout.readline()
        m = re.search(r"sip=127\.0\.0\.1:(\d+)", ready)
        if not m:
            raise SystemExit("the local service did not start: " + ready)
        self.sip_port = int(m.group(1))
        self.ca_file = os.path.join(state, "tls", "ca.pem")

        def setting(name):
            return subprocess.run([os.path.join(self.bin, "pelmora-reg"), "get", r"HKCU\Software\Zephlin\Pelmora\Service",
                                   name], env=env, capture_output=True, text=True).stdout.strip()
        self.domain = setting("SIP Domain")
        self.profile_account = setting("Profile Account")
        self.profile_password = setting("Profile Password")

    def close(self):
        self.wire.stop = True
        self.service.send_signal(signal.SIGTERM)
        self.service.wait(20)
        self.pulse.terminate()
        self.pulse.wait()
        self.x.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # Each measure starts a fresh client and stops it.
    def ready_ms(self, kind):
        c = kind(self, True, unattended=True)
        mark = self.wire.mark()
        c.start()
        try:
            c.after_start()
            e = self.wire.find(mark, registered, 20)
            return (e[0] - c.started_ns) / 1e6 if e else None
        finally:
            c.stop()

    def call_figures(self, kind, runs):
        c = kind(self, True)
        mark = self.wire.mark()
        c.start()
        invites, rings, received, sent = [], [], [], []
        try:
            c.after_start()
            if not self.wire.find(mark, registered, 20):
                return invites, rings, received
            c.after_registered()
            for _ in range(runs):
                mark = self.wire.mark()
                t = c.dial(NUMBER_RINGS)
                inv = self.wire.find(mark, invite_out, 5)
                ring = self.wire.find(mark, ringing, 5)
                if inv:
                    invites.append((inv[0] - t) / 1e6)
                if ring:
                    rings.append((ring[0] - t) / 1e6)
                if inv:
                    sent.append((t, inv[0]))
                c.hang_up()
                time.sleep(1.0)
        finally:
            c.stop()
        if hasattr(c, "received_ns"):
            for t, invite in sent:
                got = c.received_ns(t)
                if got:
                    received.append((invite - got) / 1e6)
        return invites, rings, received

    def idle_figures(self, kind, logged_on, seconds):
        c = kind(self, logged_on)
        mark = self.wire.mark()
        c.start()
        try:
            c.after_start()
            if logged_on:
                if not self.wire.find(mark, registered, 20):
                    return None
                c.after_registered()
            time.sleep(10)  # settled: start-up done, a caret stopped blinking
            pids = tree_pids(c.proc.pid)
            before = switches(pids)
            cpu0 = sum(cpu_ticks(p) for p in pids)
            time.sleep(seconds)
            wakes = wakes_between(before, switches(pids)) / seconds
            cpu = 100.0 * (sum(cpu_ticks(p) for p in pids) - cpu0) / os.sysconf("SC_CLK_TCK") / seconds
            rss = pss = 0
            for p in pids:
                r, s = memory_kb(p)
                rss += r
                pss += s
            return {"rss": rss / 1024, "pss": pss / 1024, "wakes": wakes, "cpu": cpu}
        finally:
            c.stop()

    def call_load(self, kind, seconds):
        c = kind(self, True)
        mark = self.wire.mark()
        c.start()
        try:
            c.after_start()
            if not self.wire.find(mark, registered, 20):
                return None
            c.after_registered()
            mark = self.wire.mark()
            c.dial(NUMBER_ANSWERS)
            invite = self.wire.find(mark, invite_out, 5)
            if not invite or not self.wire.find(mark, answered, 10):
                c.hang_up()
                return None
            m = re.search(r"\r\nm=audio (\d+)", invite[4])
            rtp_port = int(m.group(1)) if m else 0
            time.sleep(1)  # the streams start
            pids = tree_pids(c.proc.pid)
            profilers = self.start_profile(c.name, c.proc.pid)
            cpu0 = sum(cpu_ticks(p) for p in pids)
            server0 = cpu_ticks(self.pulse.pid)
            threads0 = thread_ticks(c.proc.pid)
            switches0 = switches(pids)
            begin, peak = now_ns(), 0
            end = time.time() + seconds
            while time.time() < end:
                peak = max(peak, sum(memory_kb(p)[0] for p in pids))
                time.sleep(0.5)
            finish = now_ns()
            for p in profilers:
                p.send_signal(signal.SIGINT)
                p.wait(30)
            cpu = (sum(cpu_ticks(p) for p in pids) - cpu0) / os.sysconf("SC_CLK_TCK")
            # The sound server works for the client's streams too (its own sine and sinks run
            # alike for every client).
            server = (cpu_ticks(self.pulse.pid) - server0) / os.sysconf("SC_CLK_TCK")
            span = (finish - begin) / 1e9
            wakes = wakes_between(switches0, switches(pids)) / span
            per_thread = {}
            for key, t in thread_ticks(c.proc.pid).items():
                used = (t - threads0.get(key, 0)) / os.sysconf("SC_CLK_TCK")
                if used > 0:
                    # Unnamed threads inherit the program's name: the thread id tells them apart.
                    label = "main" if key[1] == str(c.proc.pid) else f"{key[0]}/{key[1]}"
                    per_thread[label] = 100.0 * used / span
            sent = self.wire.packets_from(rtp_port, begin, finish) / span if rtp_port else 0
            c.hang_up()
            time.sleep(0.5)
            return {"cpu": 100.0 * cpu / span, "server": 100.0 * server / span, "rss": peak / 1024, "rtp": sent, "wakes": wakes, "threads": per_thread}
        finally:
            c.stop()

    def start_profile(self, name, pid):
        """perf record (call graphs of every thread) and perf stat (by thread) of the call, in --perf;
        or, with --syscalls, perf trace's summary of its system calls by kind (it costs far more)."""
        if not self.perf:
            return []
        os.makedirs(self.perf, exist_ok=True)
        self.profiled += 1
        out = os.path.join(self.perf, f"{self.profiled:02d}-{name}")
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.syscalls:
            return [subprocess.Popen(["perf", "trace", "-s", "-p", str(pid), "-o", out + ".syscalls"], **quiet)]
        return [subprocess.Popen(["perf", "record", "-q", "-g", "-F", "4999", "-p", str(pid), "-o", out + ".data"],
                                 **quiet),
                subprocess.Popen(["perf", "stat", "--per-thread", "-e",
                                  "task-clock,context-switches,raw_syscalls:sys_enter", "-p", str(pid),
                                  "-o", out + ".stat"], **quiet)]


def median(values):
    return statistics.median(values) if values else None


def fmt(value, unit, digits=1):
    return f"{value:.{digits}f} {unit}" if value is not None else "-"


def compare_builds(bench, other, runs, seconds):
    """The call's CPU and wake-ups of vellicor from --bin and from another build, in turn."""
    class Other(Vellicor):
        folder = os.path.abspath(other)
    calls = {"--bin": [], other: []}
    for _ in range(runs):
        for label, kind in (("--bin", Vellicor), (other, Other)):
            c = bench.call_load(kind, seconds)
            if c:
                calls[label].append(c)
                print(f"  {label}: {c['cpu']:.2f}% of one core, {c['wakes']:.0f} wake-ups/s, "
                      f"{c['rtp']:.1f} RTP packets/s sent; sound server {c['server']:.2f}%", flush=True)
    print(f"== vellicor, {seconds} s PCMU calls, {runs} of each build in turn")
    medians = {}
    for label, done in calls.items():
        if not done:
            continue
        cpu, wakes, server = [c["cpu"] for c in done], [c["wakes"] for c in done], [c["server"] for c in done]
        medians[label] = median(cpu), median(wakes)
        print(f"  {label}: {median(cpu):.2f}% ({min(cpu):.2f}-{max(cpu):.2f}) of one core, "
              f"{median(wakes):.0f} ({min(wakes):.0f}-{max(wakes):.0f}) wake-ups/s; sound server "
              f"{median(server):.2f}% ({min(server):.2f}-{max(server):.2f})")
    if len(medians) == 2:
        (cpu, wakes), (cpu2, wakes2) = medians["--bin"], medians[other]
        print(f"  --bin / {other}: CPU {cpu / cpu2:.2f}x, wake-ups {wakes / wakes2:.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "default", "bin"))
    parser.add_argument("--call-seconds", type=int, default=60)
    parser.add_argument("--idle-seconds", type=int, default=30)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--clients", default="vellicor,baresip,linphonec,twinkle,linphone-desktop",
                        help="comma-separated clients to measure (vellicor, baresip, linphonec, twinkle, "
                             "linphone-desktop)")
    parser.add_argument("--figures", default="ready,calls,idle,load",
                        help="comma-separated figures: ready, calls (INVITE and 180), idle, load (the call's CPU)")
    parser.add_argument("--microphone", choices=("sine-source", "monitor"), default="sine-source",
                        help="the private PulseAudio's microphone: its sine source, or a sine through a sink's monitor")
    parser.add_argument("--speaker", choices=("loudspeaker", "headphones"), default="loudspeaker",
                        help="what the private PulseAudio's speaker says it is: headphones need no echo canceller")
    parser.add_argument("--perf", metavar="DIR",
                        help="profile each measured call with perf record -g and perf stat into DIR")
    parser.add_argument("--syscalls", action="store_true",
                        help="with --perf: perf trace -s (system calls by kind and thread) instead")
    parser.add_argument("--against", metavar="DIR",
                        help="another build's programs: the call's figures of both vellicors in turn, --runs of each")
    args = parser.parse_args()
    wanted, figures = args.clients.split(","), set(args.figures.split(","))
    if os.geteuid() != 0:
        raise SystemExit("compare_peers.py reads the loopback wire with a packet socket: run it as root")
    clients = [k for k in (Vellicor, Baresip, Linphonec, Twinkle, LinphoneDesktop)
               if k.name in wanted and (k is Vellicor or shutil.which(k.program or k.name))]
    bench = Bench(args)
    if args.against:
        try:
            compare_builds(bench, args.against, args.runs, args.call_seconds)
        finally:
            bench.close()
        return
    results = {}
    try:
        for kind in clients:
            r = {"ready": None, "invite": None, "ring": None, "received": None, "off": None, "on": None, "call": None}
            if "ready" in figures:
                r["ready"] = median([t for t in (bench.ready_ms(kind) for _ in range(args.runs)) if t is not None])
            if "calls" in figures:
                invites, rings, received = bench.call_figures(kind, args.runs)
                r["invite"], r["ring"], r["received"] = median(invites), median(rings), median(received)
            if "idle" in figures:
                r["off"] = bench.idle_figures(kind, False, args.idle_seconds)
                r["on"] = bench.idle_figures(kind, True, args.idle_seconds)
            if "load" in figures:
                r["call"] = bench.call_load(kind, args.call_seconds)
            results[kind.name] = r
            print(f"== {kind.name}", flush=True)
            print(f"  start to registered (Ready)        {fmt(r['ready'], 'ms')}")
            print(f"  call command to INVITE on the wire {fmt(r['invite'], 'ms', 2)}")
            print(f"  call command to 180                {fmt(r['ring'], 'ms', 2)}")
            if r["received"] is not None:
                print(f"  command received to INVITE         {fmt(r['received'], 'ms', 2)} (its log's milliseconds)")
            for state in ("off", "on"):
                i = r[state]
                if i:
                    print(f"  idle, logged {state:3}: RSS {i['rss']:.1f} MB, PSS {i['pss']:.1f} MB, "
                          f"{i['wakes']:.2f} wake-ups/s, {i['cpu']:.3f}% CPU over {args.idle_seconds} s")
            c = r["call"]
            if c:
                print(f"  PCMU call: {c['cpu']:.2f}% of one core over {args.call_seconds} s, RSS peak {c['rss']:.1f} MB, "
                      f"{c['rtp']:.1f} RTP packets/s sent, {c['wakes']:.0f} wake-ups/s; sound server {c['server']:.2f}%",
                      flush=True)
                busiest = sorted(c["threads"].items(), key=lambda kv: -kv[1])
                print("    by thread: " + ", ".join(f"{name} {pct:.2f}%" for name, pct in busiest), flush=True)
    finally:
        bench.close()

    # Ratios of vellicor to each peer, from this run.
    phone = results.get("vellicor", {})
    if not phone or len(results) < 2:
        return
    rows = [("start to Ready", lambda r: r["ready"]), ("call command to INVITE", lambda r: r["invite"]),
            ("call command to 180", lambda r: r["ring"]),
            ("idle PSS logged off", lambda r: r["off"] and r["off"]["pss"]),
            ("idle PSS logged on", lambda r: r["on"] and r["on"]["pss"]),
            ("idle wake-ups logged off", lambda r: r["off"] and r["off"]["wakes"]),
            ("idle wake-ups logged on", lambda r: r["on"] and r["on"]["wakes"]),
            ("CPU in a call", lambda r: r["call"] and r["call"]["cpu"]),
            ("RSS in a call", lambda r: r["call"] and r["call"]["rss"])]
    print("== vellicor / peer (same run)")
    for label, get in rows:
        cells = []
        for name, r in results.items():
            if name == "vellicor":
                continue
            mine, theirs = get(phone) if phone else None, get(r)
            cells.append(f"{name} {mine / theirs:.2f}x" if mine and theirs else f"{name} -")
        print(f"  {label:26} " + ", ".join(cells))


if __name__ == "__main__":
    main()
