#!/usr/bin/env python3
"""A normal client's view of a server under hostile or heavy load.

One client asks for a small file again and again (a new connection each time,
as a browser opening a page would) and measures how long each answer takes,
while other clients load the server:

  slow   many connections that send one header byte every few seconds and
         never finish their request; a connection that the server closes is
         opened again at once. They come from many loopback addresses
         (127.0.1.1, 127.0.1.2, ...), as many machines would. With --body
         PATH they send a whole POST head at once and then trickle its body;
         with --tls-port more of them do the same over TLS.
  storm  a few clients asking for thumbnails of large pictures without pause;
         before each request the picture's time is moved, so that every
         thumbnail has to be made afresh.

Prints the small file's answer times (p50, p99, worst) and how many requests
were lost (no complete answer within the timeout, refused or reset).

Usage:
  load_probe.py slow  HOST PORT PATH [--clients 1000] [--addresses 250]
                      [--first-address 127.0.1.1] [--interval 4] [--seconds 30]
                      [--body PATH --auth USER:PASSWORD]
                      [--tls-port PORT --tls-clients 1000]
  load_probe.py storm HOST PORT PATH --pictures DIR --prefix /photos/
                      [--clients 8] [--seconds 30]
"""

import argparse
import asyncio
import base64
import ipaddress
import os
import socket
import ssl
import threading
import time

TIMEOUT = 5.0


def client_tls():
    """TLS without checking the certificate: the benchmark's servers sign their own."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def fetch(host, port, path, source=None, tls=False):
    """One HTTP/1.0 GET; returns (seconds, status) or raises OSError."""
    start = time.monotonic()
    with socket.create_connection((host, port), timeout=TIMEOUT,
                                  source_address=(source, 0) if source else None) as raw:
        s = client_tls().wrap_socket(raw) if tls else raw
        s.sendall(f"GET {path} HTTP/1.0\r\nHost: {host}\r\n\r\n".encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, sep, body = data.partition(b"\r\n\r\n")
    if not sep:
        raise OSError("no complete answer")
    status = int(head.split(b" ", 2)[1])
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length" and int(value) != len(body):
            raise OSError("short answer")
    return time.monotonic() - start, status


class Probe(threading.Thread):
    """The normal client: one request after another, a short pause between."""

    def __init__(self, host, port, path, seconds, tls=False):
        super().__init__(daemon=True)
        self.args = (host, port, path, None, tls)
        self.name = "https" if tls else "http"
        self.seconds = seconds
        self.times = []
        self.lost = 0

    def run(self):
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            try:
                took, status = fetch(*self.args)
                if status == 200:
                    self.times.append(took)
                else:
                    self.lost += 1
            except OSError:
                self.lost += 1
            time.sleep(0.02)

    def report(self):
        t = sorted(self.times)
        if not t:
            print(f"small file ({self.name}): 0 answers, {self.lost} lost")
            return
        pick = lambda q: t[min(len(t) - 1, int(q * (len(t) - 1) + 0.5))] * 1000
        print(f"small file ({self.name}): {len(t)} answers, p50 {pick(0.5):.1f} ms, "
              f"p99 {pick(0.99):.1f} ms, worst {t[-1] * 1000:.1f} ms, lost {self.lost}")


def slow_request(a, host):
    """The bytes a slow client sends: (sent at once, trickled)."""
    if not a.body:
        return b"", b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 4096
    auth = ""
    if a.auth:
        auth = "Authorization: Basic " + base64.b64encode(a.auth.encode()).decode() + "\r\n"
    head = (f"POST {a.body} HTTP/1.1\r\nHost: {host}\r\n{auth}"
            f"Content-Type: application/x-www-form-urlencoded\r\n"
            f"Content-Length: 100000\r\n\r\n").encode()
    return head, b"a" * 100000


async def slow_client(a, port, source, tls, stop, counts):
    head, trickled = slow_request(a, a.host)
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection(
                a.host, port, local_addr=(source, 0), ssl=client_tls() if tls else None,
                ssl_handshake_timeout=a.interval * 4 if tls else None)
        except (OSError, asyncio.TimeoutError, ssl.SSLError):
            counts["failed"] += 1
            await asyncio.sleep(a.interval)
            continue
        counts["open"] += 1
        try:
            if head:
                writer.write(head)
                await writer.drain()
            for byte in trickled:
                writer.write(bytes([byte]))
                await writer.drain()
                try:
                    # Anything read, or the end, means the server let go.
                    await asyncio.wait_for(reader.read(4096), a.interval)
                    break
                except asyncio.TimeoutError:
                    pass
                if stop.is_set():
                    break
        except (OSError, ssl.SSLError):
            pass
        counts["open"] -= 1
        counts["closed"] += 1
        writer.close()


def source_address(a, i):
    """The i-th slow client's address: one of a.addresses from a.first_address on."""
    return str(ipaddress.ip_address(a.first_address) + i % a.addresses)


async def run_slow(a):
    stop = asyncio.Event()
    counts = {"open": 0, "closed": 0, "failed": 0}
    tasks = []
    clients = [(a.port, False)] * a.clients + [(a.tls_port, True)] * a.tls_clients
    for i, (port, tls) in enumerate(clients):
        tasks.append(asyncio.create_task(
            slow_client(a, port, source_address(a, i), tls, stop, counts)))
        if i % 100 == 99:
            await asyncio.sleep(0.05)
    # Let every slow connection settle in before measuring.
    await asyncio.sleep(2)
    print(f"slow connections open: {counts['open']}")
    probes = [Probe(a.host, a.port, a.path, a.seconds)]
    if a.tls_port:
        probes.append(Probe(a.host, a.tls_port, a.path, a.seconds, tls=True))
    for probe in probes:
        probe.start()
    while any(probe.is_alive() for probe in probes):
        await asyncio.sleep(0.5)
    print(f"slow connections open at the end: {counts['open']}, closed by the server and "
          f"opened again: {counts['closed']}, connects that failed: {counts['failed']}")
    for probe in probes:
        probe.report()
    stop.set()
    for t in tasks:
        t.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)


def run_storm(a):
    pictures = sorted(n for n in os.listdir(a.pictures) if n.lower().endswith(".jpg"))
    stop = threading.Event()
    counts = {"made": 0, "busy": 0, "failed": 0}
    lock = threading.Lock()

    def client(k):
        i = k
        while not stop.is_set():
            name = pictures[i % len(pictures)]
            i += a.clients
            # A new time makes a new picture: no thumbnail from the cache.
            os.utime(os.path.join(a.pictures, name))
            try:
                _, status = fetch(a.host, a.port, a.prefix + name + ".x32.jpg")
                key = "made" if status == 200 else "busy" if status == 503 else "failed"
            except OSError:
                key = "failed"
            with lock:
                counts[key] += 1

    workers = [threading.Thread(target=client, args=(k,), daemon=True) for k in range(a.clients)]
    for w in workers:
        w.start()
    time.sleep(1)
    probe = Probe(a.host, a.port, a.path, a.seconds)
    probe.start()
    probe.join()
    stop.set()
    for w in workers:
        w.join()
    print(f"thumbnails: {counts['made']} made, {counts['busy']} answered busy (503), "
          f"{counts['failed']} failed")
    probe.report()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("mode", choices=["slow", "storm"])
    p.add_argument("host")
    p.add_argument("port", type=int)
    p.add_argument("path")
    p.add_argument("--clients", type=int)
    p.add_argument("--addresses", type=int, default=250)
    p.add_argument("--first-address", default="127.0.1.1")
    p.add_argument("--body", help="slow clients post to this path and trickle the body")
    p.add_argument("--auth", help="USER:PASSWORD for the slow posts")
    p.add_argument("--tls-port", type=int, default=0)
    p.add_argument("--tls-clients", type=int, default=0)
    p.add_argument("--interval", type=float, default=4.0)
    p.add_argument("--seconds", type=float, default=30.0)
    p.add_argument("--pictures")
    p.add_argument("--prefix", default="/photos/")
    a = p.parse_args()
    if a.mode == "slow":
        a.clients = a.clients or 1000
        asyncio.run(run_slow(a))
    else:
        if not a.pictures:
            p.error("storm needs --pictures")
        a.clients = a.clients or 8
        run_storm(a)


if __name__ == "__main__":
    main()
