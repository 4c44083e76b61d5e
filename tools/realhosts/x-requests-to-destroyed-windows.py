#!/usr/bin/env python3
"""Finds, in an xtrace log, the X requests that name a window already destroyed.

    x-requests-to-destroyed-windows.py TRACE [--limit N]
    x-requests-to-destroyed-windows.py --self-check

A window counts as destroyed from the DestroyWindow request that names it (or
one of its ancestors, as known from CreateWindow, ReparentWindow and
ReparentNotify), or from a DestroyNotify event about it, whichever the trace
shows first. Every later request from any connection that names it in a window
or drawable field is reported, with where the window was made and destroyed.
X errors are reported too, each with the request it answers.

Connections are shown as xtrace numbers them (000, 001, ...), with the
resource-id base the server gave each one and the window titles each one set,
which tells the host's connections from the plug-in's.

xtrace numbers a connection's requests on and on, past 0xffff, while an error
carries the 16 low bits of its request's number only (as the protocol does):
an error's number is unwrapped against the connection's latest request.
--self-check runs the pairing on a small made-up trace and exits.
"""

import argparse
import collections
import os
import re
import sys
import tempfile

REQUEST = re.compile(r"^(\d{3}):<:([0-9a-f]+):\s*\d+: (\S*Request)\(([\d,]+)\): (\S+)(.*)$")
ERROR = re.compile(r"^(\d{3}):>:([0-9a-f]+):Error (\d+)=(\w+): major=(\d+), minor=(\d+), bad=(0x[0-9a-f]+), seq=([0-9a-f]+)")
EVENT = re.compile(r"^(\d{3}):>:[0-9a-f]+: Event (\(generated\) )?(\w+)\(\d+\)(.*)$")
SETUP = re.compile(r"^(\d{3}):>: Success, .*resource-id=(0x[0-9a-f]+) resource-mask=(0x[0-9a-f]+)")
WINDOW_FIELD = re.compile(
    r"\b(window|drawable|src-window|dst-window|destination|parent|grab-window|confine-to|focus|requestor|owner)=(0x[0-9a-f]{8})"
)
FIELD = re.compile(r"\b([a-z-]+)=(0x[0-9a-f]{8})")
TITLE = re.compile(r"property=0x[0-9a-f]+\(\"(?:WM_NAME|_NET_WM_NAME)\"\).*?data=(?:'([^']*)'|((?:0x[0-9a-f]{2},?)+))")


class Window:
    def __init__(self, wid):
        self.wid = wid
        self.parent = None
        self.children = set()
        self.made = None       # (line number, connection)
        self.destroyed = None  # (line number, how)


def unwrap(seq16, latest):
    """The full number of the request whose 16 low bits are seq16: the latest
    such number not after `latest`, the connection's latest request."""
    full = (latest & ~0xffff) | seq16
    return full - 0x10000 if full > latest and full >= 0x10000 else full


def parse(path):
    windows = {}
    bases = {}
    titles = collections.defaultdict(list)
    last_request = {}  # (connection, full seq) -> (line number, text)
    latest_seq = {}    # connection -> full seq of its latest request
    hits = []          # (line number, connection, request name, window, text)
    errors = []        # (line number, connection, kind, major, bad, request line, request text)
    requests = collections.Counter()

    def window(wid):
        if wid not in windows:
            windows[wid] = Window(wid)
        return windows[wid]

    def reparent(wid, parent):
        w = window(wid)
        if w.parent is not None:
            windows[w.parent].children.discard(wid)
        w.parent = parent
        window(parent).children.add(wid)

    def destroy(wid, line, how):
        pending = [(wid, how)]
        while pending:
            current, reason = pending.pop()
            w = window(current)
            if w.destroyed is None:
                w.destroyed = (line, reason)
            for child in w.children:
                pending.append((child, "with its ancestor %s" % wid))

    with open(path, errors="replace") as trace:
        for number, text in enumerate(trace, 1):
            text = text.rstrip("\n")
            m = REQUEST.match(text)
            if m:
                conn, seq, _, _, name, rest = m.groups()
                requests[conn] += 1
                latest_seq[conn] = int(seq, 16)
                last_request[(conn, int(seq, 16))] = (number, text)
                for field, wid in WINDOW_FIELD.findall(rest):
                    if field == "parent" and name != "ReparentWindow":
                        continue
                    w = windows.get(wid)
                    if w is not None and w.destroyed is not None and not (name == "CreateWindow" and field == "window"):
                        hits.append((number, conn, name, wid, text))
                        break
                fields = dict(FIELD.findall(rest))
                if name == "CreateWindow" and "window" in fields:
                    w = window(fields["window"])
                    w.destroyed = None
                    w.made = (number, conn)
                    reparent(fields["window"], fields.get("parent", "0x00000000"))
                elif name == "ReparentWindow" and "window" in fields and "parent" in fields:
                    reparent(fields["window"], fields["parent"])
                elif name == "DestroyWindow" and "window" in fields:
                    destroy(fields["window"], number, "DestroyWindow from %s" % conn)
                elif name == "DestroySubwindows" and "window" in fields:
                    for child in list(window(fields["window"]).children):
                        destroy(child, number, "DestroySubwindows from %s" % conn)
                t = TITLE.search(rest) if name == "ChangeProperty" else None
                if t:
                    title = t.group(1)
                    if t.group(2):
                        title = bytes(int(b, 16) for b in t.group(2).rstrip(",").split(",")).decode("utf-8", "replace")
                    if title and title not in titles[conn]:
                        titles[conn].append(title)
                continue
            m = ERROR.match(text)
            if m:
                conn, _, _, kind, major, _, bad, seq = m.groups()
                full = unwrap(int(seq, 16), latest_seq.get(conn, 0))
                at, request = last_request.get((conn, full), (None, ""))
                errors.append((number, conn, kind, int(major), bad, at, request))
                continue
            m = EVENT.match(text)
            if m:
                _, generated, name, rest = m.groups()
                if generated:
                    continue
                fields = dict(FIELD.findall(rest))
                if name == "DestroyNotify" and "window" in fields:
                    destroy(fields["window"], number, "DestroyNotify")
                elif name == "ReparentNotify" and "window" in fields and "parent" in fields:
                    reparent(fields["window"], fields["parent"])
                continue
            m = SETUP.match(text)
            if m:
                bases[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))

    return windows, bases, titles, hits, errors, requests


def self_check():
    """The errors of a made-up trace, one before and one after the request
    numbers pass 0xffff, paired with the requests that caused them."""
    lines = [
        "000:<:000a:  8: Request(8): MapWindow window=0x00200001",
        "000:>:000a:Error 3=Window: major=8, minor=0, bad=0x00200001, seq=000a",
        "000:<:11c3:  4: Request(127): NoOperation ",
        "000:<:ffff:  4: Request(127): NoOperation ",
        "000:<:10000:  4: Request(127): NoOperation ",
        "000:<:111c3:  8: Request(10): UnmapWindow window=0x00200001",
        "000:<:111c4:  4: Request(43): GetInputFocus ",
        "000:>:11c3:Error 3=Window: major=10, minor=0, bad=0x00200001, seq=11c3",
        "000:<:1ffff:  4: Request(127): NoOperation ",
        "000:<:20000:  8: Request(10): UnmapWindow window=0x00200001",
        "000:>:ffff:Error 3=Window: major=127, minor=0, bad=0x00000000, seq=ffff",
        "000:>:0000:Error 3=Window: major=10, minor=0, bad=0x00200001, seq=0000",
    ]
    with tempfile.NamedTemporaryFile("w", suffix=".trace", delete=False) as f:
        f.write("\n".join(lines) + "\n")
    try:
        errors = parse(f.name)[4]
    finally:
        os.unlink(f.name)
    paired = [at for _, _, _, _, _, at, _ in errors]
    expected = [1, 6, 9, 10]
    if paired != expected:
        print("self-check failed: errors paired with lines %s, not %s" % (paired, expected))
        return 1
    print("self-check passed: %d errors paired with their requests" % len(errors))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("trace", nargs="?")
    parser.add_argument("--limit", type=int, default=12, help="requests and errors to list in full (default 12)")
    parser.add_argument("--self-check", action="store_true", help="check the pairing of errors with requests, and exit")
    args = parser.parse_args()
    if args.self_check:
        return self_check()
    if args.trace is None:
        parser.error("a trace file is needed")

    windows, bases, titles, hits, errors, requests = parse(args.trace)

    def owner(wid):
        value = int(wid, 16)
        for conn, (base, mask) in bases.items():
            if value & ~mask == base:
                return conn
        return "?"

    print("connections:")
    for conn in sorted(set(bases) | set(requests)):
        base = "0x%08x" % bases[conn][0] if conn in bases else "?"
        named = ", ".join(repr(t) for t in titles[conn][:3]) or "-"
        print("  %s: ids %s, %d requests, titles set: %s" % (conn, base, requests[conn], named))

    destroyed = sum(1 for w in windows.values() if w.destroyed is not None)
    by_kind = collections.Counter((conn, name) for _, conn, name, _, _ in hits)
    print("windows destroyed: %d; requests naming a destroyed window: %d" % (destroyed, len(hits)))
    for (conn, name), count in sorted(by_kind.items(), key=lambda item: -item[1]):
        print("  %5d %s from %s" % (count, name, conn))
    stale = collections.Counter((owner(wid), conn) for _, conn, _, wid, _ in hits)
    for (made_by, sent_by), count in sorted(stale.items(), key=lambda item: -item[1]):
        print("  %5d to windows of %s, sent by %s" % (count, made_by, sent_by))

    for number, conn, name, wid, text in hits[: args.limit]:
        w = windows[wid]
        made = "made by %s at line %d" % (w.made[1], w.made[0]) if w.made else "made by %s" % owner(wid)
        print("  line %d: %s" % (number, text[:200]))
        print("      %s: %s, destroyed at line %d (%s)" % (wid, made, w.destroyed[0], w.destroyed[1]))

    kinds = collections.Counter((kind, major) for _, _, kind, major, _, _, _ in errors)
    print("X errors: %d" % len(errors))
    for (kind, major), count in sorted(kinds.items(), key=lambda item: -item[1]):
        print("  %5d Bad%s, request %d" % (count, kind, major))
    for number, conn, kind, major, bad, at, request in errors[: args.limit]:
        print("  line %d: Bad%s from %s on %s (made by %s) for line %s: %s"
              % (number, kind, conn, bad, owner(bad), at, request[:160]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
