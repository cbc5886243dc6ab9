#!/usr/bin/env python3
"""Peak memory of one request per input family, each in a fresh server.

    python3 bench/peak-memory.py [server=build/server/pelloriand-server] [family ...]

For each family: starts the server, sends one small request of the same tool
(so the code and tables it loads on first use are counted before), reads the
server's peak resident size (VmHWM), sends the 2 MiB request, reads it again
and prints the growth and the growth divided by the request body's size.
"""
import json
import math
import os
import socket
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402  (the same inputs as the speed rows)

SIZE = 2 << 20
BODY_LIMIT = 2 << 20  # the largest body the server reads


def lock_file(size: int) -> str:
    doc = "version = 3\n"
    i = 0
    while True:
        n = str(i)
        package = (f'\n[[package]]\nname = "crate-{n}"\nversion = "1.{n}.0"\n'
                   'source = "registry+https://example.invalid/index"\n'
                   f'checksum = "{"0123456789abcdef"[i % 16] * 64}"\n'
                   f'dependencies = [\n "serde 1.0.{n}",\n "libc",\n]\n')
        if len(doc) + len(package) > size:
            return doc
        doc += package
        i += 1


def inline_tables(size: int) -> str:
    doc = "[t]\n"
    i = 0
    while len(doc) < size - 100:
        doc += f'k{i} = {{ id = 1, name = "item", price = 12.5, tags = ["a", "b"] }}\n'
        i += 1
    return doc


def ring(cx: float, cy: float, vertices: int) -> str:
    points = [[round(cx + 0.01 * math.cos(2 * math.pi * k / vertices), 7),
               round(cy + 0.01 * math.sin(2 * math.pi * k / vertices), 7)] for k in range(vertices)]
    points.append(points[0])
    return json.dumps({"type": "Polygon", "coordinates": [points]}, separators=(",", ":"))


def families(size: int = SIZE):
    mixed = engines.MIXED_TEXT.encode()
    sjis = engines.JAPANESE_TEXT.encode("shift_jis")
    return {
        "charset-utf8-hex": ("charset", engines.hex_of_repeated(mixed, size), {"target": "utf-8"}),
        "charset-shift-jis-hex": ("charset", engines.hex_of_repeated(sjis, size), {"target": "shift-jis"}),
        "charset-encode-1252": ("charset", engines.text_of_repeated(engines.FRENCH_TEXT, size),
                                {"target": "windows-1252"}),
        "charset-encode-utf8": ("charset", engines.text_of_repeated(engines.FRENCH_TEXT, size),
                                {"target": "utf-8"}),
        "case-upper": ("case", engines.repeat_to(engines.PROSE.encode(), size).decode(errors="ignore"),
                       {"target": "upper"}),
        "format-toml-lock-file": ("format", lock_file(size), {"target": "json"}),
        "format-toml-inline-tables": ("format", inline_tables(size), {"target": "json"}),
        "format-toml-numbers": ("format", "a = [" + "1, " * (size // 3 - 4) + "1]\n", {"target": "json"}),
        "geom-intersect": ("geom", ring(10, 50, size // 46) + "\n\n" + ring(10.005, 50, size // 46),
                           {"target": "intersect"}),
        "phone-long-token": ("phone", "+" + "4930123456" * (size // 10), None),
        "romaji-latin": ("romaji", "konnichiwa minna, ramen o tabemasu. " * (size // 36), None),
    }


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def post(port: int, body: bytes, check: bool = True) -> None:
    """Sends one request; a refused one would measure the wrong thing."""
    request = urllib.request.Request(f"http://127.0.0.1:{port}/v1/convert", data=body,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=120) as answer:
        if not json.loads(answer.read())["ok"] and check:
            raise RuntimeError(f"refused: {body[:80]!r}")


def peak_kib(pid: int) -> int:
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def body_of(tool, text, options) -> bytes:
    request = {"tool": tool, "input": text}
    if options:
        request["options"] = options
    return json.dumps(request, ensure_ascii=False).encode()


def fitting(name: str) -> bytes:
    """The family's request at the largest size whose body the server reads."""
    size = SIZE
    while True:
        body = body_of(*families(size)[name])
        if len(body) <= BODY_LIMIT:
            return body
        size = size * BODY_LIMIT // len(body) - 64


def measure(server: str, name: str) -> tuple:
    port = free_port()
    env = dict(os.environ, PELLORIAND_PORT=str(port), TOKIO_WORKER_THREADS="2")
    proc = subprocess.Popen([server], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
                break
            except OSError:
                time.sleep(0.05)
        post(port, body_of(*families(4096)[name]), check=False)
        before = peak_kib(proc.pid)
        body = fitting(name)
        post(port, body)
        growth = peak_kib(proc.pid) - before
        return len(body), growth
    finally:
        proc.terminate()
        proc.wait()


def main() -> None:
    server = sys.argv[1] if len(sys.argv) > 1 else "build/server/pelloriand-server"
    chosen = sys.argv[2:]
    for name in families(64):
        if chosen and name not in chosen:
            continue
        body, growth = measure(server, name)
        print(f"{name}: body {body / 2**20:.2f} MiB, growth {growth / 1024:.1f} MiB, "
              f"ratio {growth * 1024 / body:.1f}")


if __name__ == "__main__":
    main()
