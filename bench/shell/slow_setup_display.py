#!/usr/bin/env python3
"""A display :NUMBER in front of the local X display $DISPLAY that answers
each new connection's set-up DELAY_MS late, as a busy X server does, and
passes everything after it straight on, file descriptors included (shared
memory segments travel as those). Prints NUMBER once it listens.
usage: slow_setup_display.py DELAY_MS"""
import array
import os
import signal
import socket
import sys
import threading
import time

delay = int(sys.argv[1]) / 1000.0
target = "/tmp/.X11-unix/X" + os.environ["DISPLAY"].split(":")[1].split(".")[0]
FDS = socket.CMSG_SPACE(16 * array.array("i").itemsize)


def pipe(source, sink, first_delay):
    try:
        first = True
        while True:
            data, ancillary, _, _ = source.recvmsg(65536, FDS)
            if not data:
                break
            fds = array.array("i")
            for level, kind, payload in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    fds.frombytes(payload[: len(payload) - len(payload) % fds.itemsize])
            if first and first_delay:
                time.sleep(first_delay)
            first = False
            sink.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, fds)] if fds else [])
            for fd in fds:
                os.close(fd)
    except OSError:
        pass
    finally:
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(client):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.connect(target)
    threading.Thread(target=pipe, args=(client, server, 0.0), daemon=True).start()
    threading.Thread(target=pipe, args=(server, client, delay), daemon=True).start()


def main():
    # The socket file goes with the proxy (see main's finally).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    for number in range(200, 300):
        path = f"/tmp/.X11-unix/X{number}"
        if os.path.exists(path):
            continue
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind(path)
        except OSError:
            continue
        listener.listen(64)
        print(number, flush=True)
        try:
            while True:
                client, _ = listener.accept()
                serve(client)
        finally:
            os.unlink(path)
    sys.exit("no free display number")


main()
