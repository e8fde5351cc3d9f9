#!/usr/bin/env python3
"""Whole-program figures, for measuring only (not run by the tests).

Needs a display with a window manager (DISPLAY), the built program, the swap
counter shim (swap_counter.c built as a shared object), rigctld, xdotool and
ImageMagick's import. For each state (offline, connected with the three
default windows, connected with all twelve) it starts the program in a fresh
folder on a simulated radio, and, in the same run, rigctld on a second
simulated radio with a client asking the S-meter every 25 ms; then it reads
over 30 s the CPU of both processes from /proc, the presents and ImGui frames
of the program from the shim, the wheel-notch-to-CI-V-frame latency at the
simulated radio, and takes a screenshot.

    measure.py --station build/station --shim swap_counter.so --out DIR --label after
"""
import argparse
import json
import os
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TICKS = os.sysconf("SC_CLK_TCK")

ALL_WINDOWS = ["show_wiki_window", "show_config_window", "show_mem_manager_window", "show_csv_window",
               "show_gains_window", "show_keyer_window", "show_menu_window", "show_vfo_window",
               "show_mid_window", "show_right_window", "scope_show_window", "show_clock_window"]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def read_counts(path):
    counts = []
    try:
        with open(path) as f:
            for line in f:
                swaps, sizes, title = line.rstrip("\n").split("\t", 2)
                counts.append((title, int(swaps), int(sizes)))
    except FileNotFoundError:
        pass
    return counts


def xdo(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def window_of(name):
    out = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def start_sim(link, log=None):
    args = [sys.executable, os.path.join(HERE, "radio_sim.py"), "--link", link]
    if log:
        args += ["--log", log]
    p = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    p.stdout.readline()
    return p


def poll_rigctld(port, stop):
    while not stop.is_set():
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=1)
            break
        except OSError:
            time.sleep(0.2)
    else:
        return
    f = s.makefile("rw")
    while not stop.is_set():
        f.write("l STRENGTH\n")
        f.flush()
        f.readline()
        time.sleep(0.025)
    s.close()


def measure_state(opts, state, seconds):
    work = tempfile.mkdtemp(prefix=f"measure_{state}_")
    # A short port name, so that the strip's link buttons sit where they do by default.
    radio = f"/tmp/r{os.getpid() % 1000}"
    rig = os.path.join(work, "ttyRIG")
    freq_log = os.path.join(work, "frequency.log")
    sims = [start_sim(radio, freq_log), start_sim(rig)]
    db = sqlite3.connect(os.path.join(work, "memories.db"))
    db.execute("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
    settings = {"port_name": radio, "vfo_step": "10"}
    if state == "all12":
        for key in ALL_WINDOWS:
            settings[key] = "1"
    for k, v in settings.items():
        db.execute("INSERT INTO settings VALUES (?, ?)", (k, v))
    db.commit()
    db.close()

    counts_file = os.path.join(work, "swaps.tsv")
    env = dict(os.environ, LD_PRELOAD=opts.shim, SWAP_COUNT_FILE=counts_file)
    station = subprocess.Popen([opts.station], cwd=work, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    rigctld = subprocess.Popen(["rigctld", "-m", "3073", "-r", rig, "-s", "115200", "-t", str(opts.rig_port)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stop = threading.Event()
    poller = threading.Thread(target=poll_rigctld, args=(opts.rig_port, stop), daemon=True)
    poller.start()
    time.sleep(4)
    if state == "all12":
        # The tool windows' show flags are not stored: tick them in the menu.
        menu = window_of("Menu Principal")
        for y in opts.menu_rows.split(","):
            if menu:
                xdo("mousemove", "--window", menu, "20", y, "click", "1")
                time.sleep(0.7)
    strip = window_of("Zorvane")
    if state != "offline" and strip:
        xdo("mousemove", "--window", strip, "810", "19", "click", "1")
        time.sleep(3)
    xdo("mousemove", "1900", "1000")  # the pointer out of every window
    time.sleep(2)

    c0, r0, n0 = cpu_seconds(station.pid), cpu_seconds(rigctld.pid), read_counts(counts_file)
    t0 = time.monotonic()
    time.sleep(seconds)
    c1, r1, n1 = cpu_seconds(station.pid), cpu_seconds(rigctld.pid), read_counts(counts_file)
    elapsed = time.monotonic() - t0

    def totals(counts):
        swaps = sum(c[1] for c in counts)
        strip_sizes = sum(c[2] for c in counts if c[0].startswith("Zorvane"))
        return swaps, strip_sizes

    s0, f0 = totals(n0)
    s1, f1 = totals(n1)
    result = {
        "state": state,
        "seconds": elapsed,
        "cpu_percent": 100 * (c1 - c0) / elapsed,
        "rigctld_cpu_percent": 100 * (r1 - r0) / elapsed,
        "presents_per_s": (s1 - s0) / elapsed,
        "frames_per_s": (f1 - f0) / 2 / elapsed,  # two size reads per frame of the strip
        "windows": len([c for c in n1 if c[1] > 0]),
    }
    result["cpu_ratio_to_rigctld"] = (result["cpu_percent"] / result["rigctld_cpu_percent"]
                                      if result["rigctld_cpu_percent"] > 0 else None)

    if state != "offline":
        vfo = window_of("Double VFO")
        latencies = []
        if vfo:
            xdo("windowraise", vfo)
            time.sleep(0.5)
            xdo("mousemove", "--window", vfo, "200", "150")
            time.sleep(1)
            for _ in range(opts.notches):
                with open(freq_log) as f:
                    before = len(f.readlines())
                t = time.monotonic()
                xdo("click", "4")
                deadline = t + 1.0
                got = None
                while time.monotonic() < deadline and got is None:
                    with open(freq_log) as f:
                        lines = f.readlines()[before:]
                    for line in lines:
                        stamp = float(line.split()[0])
                        if stamp >= t:
                            got = stamp
                            break
                    time.sleep(0.002)
                if got is not None:
                    latencies.append(1000 * (got - t))
                time.sleep(0.6)
        result["wheel_ms"] = latencies
        result["wheel_median_ms"] = statistics.median(latencies) if latencies else None
        xdo("mousemove", "1900", "1000")
        time.sleep(1)
    subprocess.run(["import", "-window", "root", os.path.join(opts.out, f"{opts.label}_{state}.png")])

    stop.set()
    for p in [station, rigctld, *sims]:
        p.terminate()
    for p in [station, rigctld, *sims]:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--station", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--label", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--notches", type=int, default=15)
    parser.add_argument("--rig-port", type=int, default=45321)
    parser.add_argument("--states", default="offline,default3,all12")
    # Where, in the menu window, the five tool windows' check boxes are.
    parser.add_argument("--menu-rows", default="38,59,80,101,122")
    opts = parser.parse_args()
    os.makedirs(opts.out, exist_ok=True)
    results = [measure_state(opts, s, opts.seconds) for s in opts.states.split(",")]
    with open(os.path.join(opts.out, f"{opts.label}.json"), "w") as f:
        json.dump(results, f, indent=1)
    for r in results:
        print(json.dumps({k: v for k, v in r.items() if k != "wheel_ms"}))


if __name__ == "__main__":
    main()
