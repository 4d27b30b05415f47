#!/usr/bin/env python3
"""Where the call key's time goes before the INVITE is on the wire, call by call.

Runs vellicor as compare_peers.py does (private Xvfb, PulseAudio and local service, the Return key
sent through XTEST with the number keyed in) and follows each call with `perf record` of
user-space probes on the phone's key handler, its `PlaceCall`, the engine's call command and
liblinphone's invite (with --inside three steps inside it too), and of the system calls that read
the key's X event and write the INVITE, the key's send and the wire's receive stamp brought onto
perf's monotonic clock. Prints, per stage, the median and range over the calls: key sent → X
event read by Qt's event thread → key handler → `PlaceCall` → engine call command →
liblinphone's invite (→ call object made → addresses set → SIP call started) → INVITE written →
INVITE on the wire. With --against DIR the phone of another build's folder runs as well, in
turn, each `--rounds` times. Needs root (perf, uprobes, the packet socket). Usage:
invite_path.py [--bin DIR] [--calls N] [--rounds N] [--against DIR] [--inside]
"""
import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_peers as cp  # noqa: E402

TRACING = "/sys/kernel/tracing"
# (probe, file, symbol, on return): our key handler, PlaceCall, the engine's call command,
# liblinphone's invite.
PROBES = (("key", "vellicor", "_ZN11CMainWindow13keyPressEventEP9QKeyEvent", False),
          ("place", "vellicor", "_ZN11CMainWindow9PlaceCallEv", False),
          ("call", "libvellicor_rtc.so",
           "_ZN17LinphoneRtcEngine4CallEiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi", False),
          ("invite", "liblinphone.so", "linphone_core_invite_address_with_params", False))
# With --inside, three steps inside the invite: the call object made (its RTP sockets, the
# local-address probe, the offer), the request's addresses set (From, To, Route and Contact parsed
# from text) and belle-sip's SIP call started (the request built and sent). Their probes (two on
# returns) cost the invite about a tenth more.
INSIDE = (("made", "liblinphone.so", "linphone_call_new_outgoing", True),
          ("addressed", "liblinphone.so", "_ZN15LinphonePrivate18CallSessionPrivate8createOpEv", True),
          ("sip_call", "liblinphone.so",
           "_ZN15LinphonePrivate9SalCallOp4callERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES8_S8_",
           False))
INSIDE_STAGES = ("made", "addressed", "sip_call")
STAGES = (("key sent → X event read by Qt", "key_ns", "xread"),
          ("X event read → key handler", "xread", "key"),
          ("key handler → PlaceCall", "key", "place"),
          ("PlaceCall → engine call command", "place", "call"),
          ("engine call command → liblinphone invite", "call", "invite"),
          ("liblinphone invite → INVITE written", "invite", "write"),
          ("  invite → call object made", "invite", "made"),
          ("  call object made → addresses set", "made", "addressed"),
          ("  addresses set → SIP call started", "addressed", "sip_call"),
          ("  SIP call started → INVITE written", "sip_call", "write"),
          ("INVITE written → on the wire", "write", "wire_ns"),
          ("key sent → INVITE on the wire", "key_ns", "wire_ns"))


def file_offset(path, symbol):
    """The file offset of a defined function symbol, for a uprobe."""
    for flags in ([], ["-D"]):
        out = subprocess.run(["nm", *flags, path], capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[2] == symbol and parts[1] in "Tt":
                vaddr = int(parts[0], 16)
                break
        else:
            continue
        break
    else:
        raise SystemExit(f"{symbol} not found in {path}")
    for line in subprocess.run(["readelf", "-lW", path], capture_output=True, text=True).stdout.splitlines():
        f = line.split()
        if f and f[0] == "LOAD":
            offset, start, size = int(f[1], 16), int(f[2], 16), int(f[5], 16)
            if start <= vaddr < start + size:
                return vaddr - start + offset
    raise SystemExit(f"{symbol} of {path} lies in no loaded segment")


def mapped_file(pid, name):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith(name):
                return path
    raise SystemExit(f"{name} is not mapped into the phone")


class Probes:
    """Uprobes of one phone process in a group of their own, removed again by close()."""

    def __init__(self, pid, inside):
        self.group = f"pelmora_invite_{pid}"
        self.names = []
        for name, file, symbol, on_return in PROBES + (INSIDE if inside else ()):
            path = mapped_file(pid, file)
            self.write(f"{'r' if on_return else 'p'}:{self.group}/{name} {path}:{file_offset(path, symbol):#x}")
            self.names.append(name)

    @staticmethod
    def write(definition):
        # Appended with one write each; the file takes no seek, as a buffered append would do.
        fd = os.open(os.path.join(TRACING, "uprobe_events"), os.O_WRONLY | os.O_APPEND)
        try:
            os.write(fd, (definition + "\n").encode())
        finally:
            os.close(fd)

    def close(self):
        for name in self.names:
            self.write(f"-:{self.group}/{name}")


def first_after(events, since, predicate):
    for e in events:
        if e["t"] >= since and predicate(e):
            return e["t"]
    return None


def phone_calls(bench, folder, calls, out, inside):
    """One phone from `folder`, `calls` calls to the number that rings; each call's stamps."""
    kind = type("Phone", (cp.Vellicor,), {"folder": folder})
    c = kind(bench, True)
    mark = bench.wire.mark()
    c.start()
    probes = recorder = None

    keys = []
    try:
        c.after_start()
        if not bench.wire.find(mark, cp.registered, 20):
            return []
        c.after_registered()
        pid = c.proc.pid
        probes = Probes(pid, inside)
        # System-wide: following the process instead would trace every thread it starts, which
        # costs the starting thread itself.
        recorder = subprocess.Popen(["perf", "record", "-q", "-a", "-k", "mono", "-o", out,
                                     "-e", f"{probes.group}:*", "-e", "syscalls:sys_enter_sendto",
                                     "-e", "syscalls:sys_exit_recvmsg"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        for _ in range(calls):
            mark = bench.wire.mark()
            # The key and the wire are stamped by the wall clock, perf by the monotonic one.
            to_monotonic = time.monotonic_ns() - time.time_ns()
            t = c.dial(cp.NUMBER_RINGS)
            invite = bench.wire.find(mark, cp.invite_out, 5)
            keys.append((t + to_monotonic, invite[0] + to_monotonic if invite else None))
            time.sleep(0.3)
            c.hang_up()
            time.sleep(1.0)
        recorder.send_signal(signal.SIGINT)
        recorder.wait(30)
    finally:
        if recorder and recorder.poll() is None:
            recorder.kill()
        if probes:
            probes.close()
        c.stop()
    script = subprocess.run(["perf", "script", "-i", out, "-F", "comm,pid,tid,time,event,trace", "--ns"],
                            capture_output=True, text=True).stdout
    events = []
    for line in script.splitlines():
        m = re.match(r"\s*(\S+)\s+(\d+)/(\d+)\s+([\d.]+):\s+(\S+):\s*(.*)", line)
        if not m or int(m.group(2)) != pid:
            continue
        sec, _, frac = m.group(4).partition(".")
        length = re.search(r"len: (0x[0-9a-f]+)", m.group(6))
        events.append({"comm": m.group(1), "tid": int(m.group(3)),
                       "t": int(sec) * 1_000_000_000 + int(frac.ljust(9, "0")[:9]),
                       "event": m.group(5).split(":")[-1], "len": int(length.group(1), 16) if length else 0})
    rows = []
    for key_ns, wire_ns in keys:
        r = {"key_ns": key_ns, "wire_ns": wire_ns}
        for name in ("key", "place", "call", "invite") + INSIDE_STAGES:
            r[name] = first_after(events, key_ns, lambda e, n=name: e["event"] == n)
        # Qt's event thread reads the key press from the X connection; the last read before the
        # handler runs is the one that brought it.
        reads = [e["t"] for e in events if e["event"] == "sys_exit_recvmsg" and e["comm"] == "QXcbEventQueue" and
                 r["key"] and key_ns <= e["t"] <= r["key"]]
        r["xread"] = reads[-1] if reads else None
        # The INVITE with its SDP is the window thread's first large write after the invite.
        r["write"] = first_after(events, r["invite"] or key_ns,
                                 lambda e: e["event"] == "sys_enter_sendto" and e["tid"] == pid and e["len"] > 800)
        rows.append(r)
    return rows


def report(label, rows, inside):
    print(f"== {label} ({len(rows)} calls)")
    for text, a, b in STAGES:
        if not inside and (a in INSIDE_STAGES or b in INSIDE_STAGES):
            continue
        spans = [(r[b] - r[a]) / 1e6 for r in rows if r.get(a) and r.get(b)]
        if spans:
            print(f"  {text:44s} median {statistics.median(spans):6.3f} ms  "
                  f"({min(spans):.3f}-{max(spans):.3f})")
        else:
            print(f"  {text:44s} -")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "default", "bin"))
    parser.add_argument("--calls", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--against", metavar="DIR", help="another build's programs, measured in turn")
    parser.add_argument("--inside", action="store_true", help="also time three steps inside liblinphone's invite")
    args = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("invite_path.py needs root (perf, uprobes, the packet socket)")
    # What compare_peers.py's Bench reads of its own options: the sine source, no profile.
    args.microphone, args.speaker, args.perf, args.syscalls = "sine-source", "loudspeaker", None, False
    bench = cp.Bench(args)
    folders = [("--bin", os.path.abspath(args.bin))]
    if args.against:
        folders.append((args.against, os.path.abspath(args.against)))
    rows = {label: [] for label, _ in folders}
    try:
        for _ in range(args.rounds):
            for label, folder in folders:
                out = os.path.join(bench.root, "invite.perf")
                rows[label] += phone_calls(bench, folder, args.calls, out, args.inside)
    finally:
        bench.close()
    for label, _ in folders:
        report(label, rows[label], args.inside)


if __name__ == "__main__":
    main()
