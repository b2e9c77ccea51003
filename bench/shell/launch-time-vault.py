#!/usr/bin/env python3
"""Launch to ready with a large vault (seed_vault.py): each launch gets fresh
settings and a data folder holding a vault index of CAPTURES captures, quits
once ready (QUIBRA_QUIT_WHEN_READY) and is timed from exec to the "quit" line
of its own log (the event loop ending at ready) and to its exit (the quit
path included), ours and an earlier build taking turns, each pinned to CORES.
Run inside scripts/test-session.
    launch-time-vault.py [--captures N] [--rounds N] OURS [EARLIER]
"""
import argparse
import datetime
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def ready_at(data):
    """The wall-clock time of the log's "quit" line, in seconds."""
    for path in glob.glob(os.path.join(data, "Quibra", "Logs", "*")):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.rstrip().endswith("[app] quit"):
                    stamp = datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
                    return stamp.timestamp()
    return None


def measure(program, template, work, name, round_, cores):
    home = os.path.join(work, "%s-%d" % (name, round_))
    config, data = os.path.join(home, "config"), os.path.join(home, "data")
    os.makedirs(config)
    shutil.copytree(template, data)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QUIBRA_QUIT_WHEN_READY="1", XDG_CONFIG_HOME=config,
               XDG_DATA_HOME=data)
    start = time.time()
    subprocess.run(["taskset", "-c", cores, program], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    end = time.time()
    ready = ready_at(data)
    shutil.rmtree(home, ignore_errors=True)
    ready_ms = "%5d" % ((ready - start) * 1000) if ready else "    ?"
    print("| %-6s | %2d | %s | %5d |" % (name, round_, ready_ms, (end - start) * 1000), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--captures", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("ours")
    parser.add_argument("earlier", nargs="?")
    args = parser.parse_args()
    cores = os.environ.get("CORES", "0,1")
    with tempfile.TemporaryDirectory() as work:
        template = os.path.join(work, "template")
        subprocess.run([sys.executable, os.path.join(HERE, "seed_vault.py"), os.path.join(template, "Quibra"),
                        str(args.captures)], check=True)
        print("| side   | round | exec to ready ms | exec to exit ms |")
        for round_ in range(1, args.rounds + 1):
            measure(args.ours, template, work, "ours", round_, cores)
            if args.earlier:
                measure(args.earlier, template, work, "before", round_, cores)


if __name__ == "__main__":
    main()
