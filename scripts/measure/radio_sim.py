#!/usr/bin/env python3
"""A simulated IC-7300 on a pseudo-terminal, for whole-program measurements.

Prints the slave's path (and links it at --link), answers the station's or
rigctld's CI-V requests, moves the S-meter at every reading, and writes one
line per set-frequency frame received, with its CLOCK_MONOTONIC time, to
--log. Runs until killed.
"""
import argparse
import os
import random
import select
import sys
import time
import tty

ADDRESS = 0x94
CONTROLLER = 0xE0


def bcd(value, digits):
    out = []
    for _ in range(digits // 2):
        lo = value % 10
        value //= 10
        hi = value % 10
        value //= 10
        out.append(hi << 4 | lo)
    return bytes(out)


def level(value):
    # 0000..0255 as two BCD bytes, most significant first.
    return bytes([value // 100, ((value // 10) % 10) << 4 | value % 10])


class Radio:
    def __init__(self, log):
        self.frequency = 14_074_000
        self.s_meter = 60
        self.log = log

    def answer(self, body):
        cmd = body[0]
        if cmd == 0x15 and len(body) == 2:
            if body[1] == 0x02:
                self.s_meter = max(0, min(241, self.s_meter + random.randint(-12, 12)))
                return body + level(self.s_meter)
            return body + level(0)
        if cmd == 0x03 and len(body) == 1:
            return b"\x03" + bcd(self.frequency, 10)
        if cmd == 0x04 and len(body) == 1:
            return b"\x04\x01\x01"
        if cmd in (0x05, 0x00) and len(body) == 6:
            hz = 0
            for b in reversed(body[1:]):
                hz = hz * 100 + (b >> 4) * 10 + (b & 0x0F)
            self.frequency = hz
            if self.log:
                self.log.write(f"{time.monotonic():.6f} {hz}\n")
                self.log.flush()
            return b"\xFB"
        if cmd == 0x14 and len(body) == 2:
            return body + level(128)
        if cmd == 0x1A and len(body) == 4 and body[1] == 0x05:
            return body + level(128)
        if cmd in (0x16, 0x1C) and len(body) == 2:
            return body + b"\x00"
        if cmd in (0x0F, 0x11) and len(body) == 1:
            return body + b"\x00"
        if cmd == 0x19 and len(body) == 2:
            return body + bytes([ADDRESS])
        return b"\xFB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()
    master, slave = os.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    if os.path.lexists(args.link):
        os.unlink(args.link)
    os.symlink(name, args.link)
    print(name, flush=True)
    radio = Radio(open(args.log, "w") if args.log else None)
    buffer = b""
    while True:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            continue
        try:
            buffer += os.read(master, 4096)
        except OSError:
            time.sleep(0.01)
            continue
        while True:
            start = buffer.find(b"\xFE\xFE")
            if start < 0:
                buffer = b""
                break
            end = buffer.find(b"\xFD", start)
            if end < 0:
                buffer = buffer[start:]
                break
            frame = buffer[start:end + 1]
            buffer = buffer[end + 1:]
            # Strip the extra preamble bytes of a wake-up block.
            head = 0
            while head < len(frame) and frame[head] == 0xFE:
                head += 1
            if len(frame) - head < 3 or frame[head] != ADDRESS:
                continue
            body = frame[head + 2:-1]
            if not body:
                continue
            reply = radio.answer(body)
            os.write(master, b"\xFE\xFE" + bytes([CONTROLLER, ADDRESS]) + reply + b"\xFD")


if __name__ == "__main__":
    sys.exit(main())
