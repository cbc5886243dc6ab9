#!/usr/bin/env python3
"""The engines beside the charset and case rows of bench/charset_bench.cpp and
bench/text_bench.cpp: CPython doing the same work on the same inputs.

    python3 bench/engines.py [repeats=5]

Prints one line per case, the best of `repeats` timings per call in µs.
"""
import sys
import timeit

MIXED_TEXT = "The quick brown fox jumps over the lazy dog. 日本語のテキストと中文文本。 Ünïcödé café. "
JAPANESE_TEXT = "日本語の文章をシフトJISで符号化したテキストです。 abc 123, "
FRENCH_TEXT = "Café crème brûlée, naïve façade — déjà vu. Œuvre “quoted” €5. "
PROSE = "It was the best of times, it was the worst of times; Straße, café, naïveté. "
SIZES = {"16 KiB": 16 << 10, "2 MiB": 2 << 20}


def repeat_to(unit: bytes, size: int) -> bytes:
    return (unit * (size // len(unit) + 1))[:size]


def hex_of_repeated(unit: bytes, size: int) -> str:
    return repeat_to(unit, (size + 1) // 3).hex(" ").upper()


def text_of_repeated(unit: str, size: int) -> str:
    b = bytearray(repeat_to(unit.encode(), size))
    while b and b[-1] & 0xC0 == 0x80:
        b.pop()
    if b and b[-1] >= 0xC0:
        b.pop()
    return b.decode()


def cases(size: int):
    utf8_hex = hex_of_repeated(MIXED_TEXT.encode(), size)
    sjis_hex = hex_of_repeated(JAPANESE_TEXT.encode("shift_jis"), size)
    french = text_of_repeated(FRENCH_TEXT, size)
    prose = repeat_to(PROSE.encode(), size).decode(errors="ignore")
    return [
        ("charset, decoding UTF-8 hex text", lambda: bytes.fromhex(utf8_hex).decode("utf-8", "replace")),
        ("charset, decoding Shift_JIS", lambda: bytes.fromhex(sjis_hex).decode("shift_jis", "replace")),
        ("charset, encoding to windows-1252", lambda: french.encode("cp1252").hex(" ").upper()),
        ("charset, encoding to UTF-8", lambda: french.encode().hex(" ").upper()),
        ("case, upper-casing prose", lambda: prose.upper()),
    ]


def main() -> None:
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    for label, size in SIZES.items():
        for name, work in cases(size):
            number = 200 if size < 1 << 20 else 5
            best = min(timeit.repeat(work, number=number, repeat=repeats)) / number
            print(f"{name}, {label}: {best * 1e6:.1f} µs")


if __name__ == "__main__":
    main()
