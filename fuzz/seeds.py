#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus/ (run from anywhere; rewrites the seeds it names).

fuzz_format and fuzz_allocators read their input through libFuzzer's FuzzedDataProvider, which
takes integers from the end of the input and strings from its front. The Input class below lays
out values the same way, so that each seed reads as the case it is meant to be.
"""
import os
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order of consumption, i.e. reversed at the end

    def integer(self, value, low, high):
        """ConsumeIntegralInRange(low, high); ConsumeIntegral<T> is the full range of T."""
        span = high - low
        raw = value - low
        count = 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        # The first byte taken is the most significant one.
        for i in reversed(range(count)):
            self.back.append((raw >> (8 * i)) & 0xFF)
        return self

    def string(self, text):
        """ConsumeRandomLengthString: a backslash is doubled, and backslash-; ends the string."""
        self.front += text.replace(b"\\", b"\\\\") + b"\\;"
        return self

    def rest(self, text):
        return bytes(self.front + text + bytes(reversed(self.back)))


def signed(bits):
    return -(1 << (bits - 1)), (1 << (bits - 1)) - 1


def unsigned(bits):
    return 0, (1 << bits) - 1


# The argument kinds of fuzz_format.cpp, in their order there.
KINDS = ["i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "int", "bool", "string_view",
         "string", "Time", "Duration", "Month", "location", "void*", "int64*", "nested", "absent"]
WIDTHS = {"i8": signed(8), "i16": signed(16), "i32": signed(32), "i64": signed(64),
          "u8": unsigned(8), "u16": unsigned(16), "u32": unsigned(32), "u64": unsigned(64),
          "int": signed(32), "Time": signed(64), "Duration": signed(64), "Month": signed(64),
          "void*": unsigned(64), "int64*": signed(64), "nested": signed(64)}


def format_seed(text, *args):
    seed = Input().integer(len(args), 0, 8)
    for kind, value in args:
        seed.integer(KINDS.index(kind), 0, len(KINDS) - 1)
        if kind in WIDTHS:
            seed.integer(value, *WIDTHS[kind])
        elif kind == "bool":
            seed.integer(int(value), 0, 255)
        elif kind in ("string_view", "string"):
            seed.string(value)
        elif kind == "location":
            path, line, column = value
            seed.string(path).integer(line, *signed(32)).integer(column, *signed(32))
    return seed.rest(text)


FORMAT_SEEDS = [
    format_seed(b"plain text"),
    format_seed(b"%%|%5%|100%"),
    format_seed(b"{{|}}|}"),
    format_seed(b"%v", ("i64", 0)),
    format_seed(b"%d", ("i64", -(1 << 63))),
    format_seed(b"%4d|%4d|%4d|%4d", ("int", 1900), ("int", 5), ("int", -5), ("int", 12345)),
    format_seed(b"%2d|%2d|%v", ("i8", 1), ("Month", 3), ("Month", 13)),
    format_seed(b"% 4d|%-4d|% -4d|%+d|%+4d", *[("i64", 5)] * 5),
    format_seed(b"%#x|%#X|%#o|%#b|%#z|%z|%x", ("u64", 255), ("u64", 255), ("i32", 8),
                ("u8", 5), ("i16", 12), ("u32", 11), ("i64", -255)),
    format_seed(b"%.0d|%3.0d|%.5d|%U|%c", ("i64", 0), ("i64", 0), ("i64", 42), ("i64", 65),
                ("i64", 65)),
    format_seed(b"%m|%m|%m|%m|%M|%#m|%.1m|%+m", ("i64", 0), ("i64", 1023), ("i64", 1152),
                ("i64", 1048576), ("i64", 1536), ("i64", 48), ("i64", 1536), ("i64", 48)),
    format_seed(b"%5s|%-5s|%x|% x|%q", ("string", b"ab"), ("string_view", b"ab"),
                ("string", b"hi"), ("string", b"hi"), ("string", b"a\"\n\xff")),
    format_seed(b"%v|%d|%t", ("bool", True), ("bool", True), ("bool", False)),
    format_seed(b"%p|%v|%p|%v", ("void*", 0), ("void*", 0), ("void*", 0x7F12A0),
                ("int64*", 7)),
    format_seed(b"%v|%v|%v", ("Time", 0), ("Time", 482196050520000000), ("Time", -1)),
    format_seed(b"%v %v %v %v %v %v", ("Duration", 0), ("Duration", 999),
                ("Duration", 1500), ("Duration", 90000000000), ("Duration", -1000000000),
                ("Duration", -(1 << 63))),
    format_seed(b"%v|%-9v", ("location", (b"a/b", 7, 3)), ("location", (b"c", -1, 0))),
    format_seed(b"%v", ("i64", 1), ("i64", 2), ("i64", 3)),
    format_seed(b"%v", ("i64", 1), ("absent", 0), ("i64", 3)),
    format_seed(b"%[2]v %[1]v|{1} {0}", ("string", b"a"), ("string", b"b")),
    format_seed(b"%[0]v|%[1]5d|%[99999999999999999999]v", ("i64", 1)),
    format_seed(b"%*d|%-*d|%.*d", ("i64", 5), ("i64", 42), ("i64", -3), ("i64", 1),
                ("i64", 2), ("i64", 7)),
    format_seed(b"%*d", ("string", b"x"), ("i64", 42)),
    format_seed(b"{x}|{0|{0x}|{:d}|{0:x}|{99999999999999999999}", ("i64", 7), ("i64", 255)),
    format_seed(b"%T %T %T %T %T %T", ("u16", 1), ("Month", 1), ("Time", 1), ("location", (b"", 0, 0)),
                ("nested", 3), ("absent", 0)),
    format_seed(b"%v %d %s", ("nested", 3), ("u8", 200), ("absent", 0)),
    format_seed(b"%d %x %v %s", ("u64", (1 << 64) - 1), ("i16", -32768), ("u32", 4294967295),
                ("int", 3)),
    format_seed(b"%300d|%.300x|%1000001d|%.99999999999999999999d", ("i64", 1), ("i64", 2), ("i64", 3),
                ("i64", 4)),
    format_seed(b"%\xe2\x82\xac|%\xff|%\xc3", ("i64", 1), ("i64", 2)),
]

def size(seed, value):
    if value >= 1 << 62:
        return seed.integer(0, 0, 7).integer((1 << 63) - 1 - value, 0, 8192)
    if value > 1 << 16:
        return seed.integer(1, 0, 7).integer(value, 0, 1 << 20)
    if value > 256:
        return seed.integer(2, 0, 7).integer(value, 0, 1 << 16)
    return seed.integer(3, 0, 7).integer(value, 0, 256)


def alignment(seed, value):
    return seed.integer(value.bit_length() - 1 if value else -1, -1, 12)


# The requests of fuzz_allocators.cpp, by their numbers there.
ALLOC, ALLOC_NON_ZEROED, RESIZE, RESIZE_NON_ZEROED, MEM_RESIZE, FREE = range(6)
FREE_FOREIGN, FREE_ALL, QUERY_FEATURES, QUERY_INFO, UNKNOWN_MODE = range(6, 11)
HEAP, ARENA, TRACKED_HEAP, TRACKED_ARENA = range(4)


def allocator_seed(subject, block_log2, requests):
    """requests: (request, size, alignment, block index) tuples. Assumes that every allocation
    succeeds with a non-empty block and that frees succeed on the heap only, as in the seeds."""
    seed = Input().integer(subject, 0, 3).integer(block_log2, 5, 17)
    blocks = 0

    def pick(index):
        if blocks > 1:
            seed.integer(index, 0, blocks - 1)

    for op, n, align, index in requests:
        seed.integer(op, 0, 10)
        if op in (ALLOC, ALLOC_NON_ZEROED):
            size(seed, n)
            alignment(seed, align)
            blocks += 1
        elif op in (RESIZE, RESIZE_NON_ZEROED, MEM_RESIZE):
            pick(index)
            size(seed, n)
            alignment(seed, align)
        elif op == FREE:
            pick(index)
            if subject in (HEAP, TRACKED_HEAP):
                blocks -= 1
        elif op == QUERY_INFO:
            pick(index)
        elif op == UNKNOWN_MODE:
            seed.integer(8 + index, 8, 255)
        elif op == FREE_ALL and subject in (ARENA, TRACKED_ARENA):
            blocks = 0
    return seed.rest(b"")


A_FEW_OF_EACH = [
    (ALLOC, 16, 8, 0), (ALLOC_NON_ZEROED, 100, 64, 0), (ALLOC, 0, 0, 0), (ALLOC, 3, 4096, 0),
    (RESIZE, 200, 8, 0), (RESIZE_NON_ZEROED, 10, 64, 1), (MEM_RESIZE, 5000, 32, 2),
    (QUERY_INFO, 0, 0, 1), (QUERY_FEATURES, 0, 0, 0), (UNKNOWN_MODE, 0, 0, 0),
    (FREE, 0, 0, 0), (FREE_FOREIGN, 0, 0, 0), (FREE_ALL, 0, 0, 0),
]
GROWING_PAST_BLOCKS = [
    (ALLOC, 40, 1, 0), (ALLOC, 24, 32, 0), (ALLOC, 100000, 1, 0), (RESIZE, 200000, 16, 2),
    (ALLOC, 300, 256, 0), (RESIZE, 1, 1, 3), (FREE_ALL, 0, 0, 0), (ALLOC, 8, 8, 0),
]
TOO_LARGE = [
    (ALLOC, (1 << 63) - 1, 8, 0), (ALLOC, (1 << 63) - 100, 4096, 0), (ALLOC, 8, 8, 0),
    (RESIZE, (1 << 63) - 1, 1, 0), (MEM_RESIZE, (1 << 63) - 16, 64, 0),
]
WIDE_ALIGNMENT_RESIZES = [
    (ALLOC, 64, 2048, 0), (RESIZE, 70000, 2048, 0), (RESIZE, 100, 4096, 0),
    (RESIZE_NON_ZEROED, 300000, 1024, 0), (MEM_RESIZE, 0, 1, 0),
]
ALLOCATOR_SEEDS = [
    allocator_seed(subject, log2, requests)
    for subject in (HEAP, ARENA, TRACKED_HEAP, TRACKED_ARENA)
    for log2, requests in ((6, A_FEW_OF_EACH), (12, GROWING_PAST_BLOCKS), (17, TOO_LARGE),
                           (8, WIDE_ALIGNMENT_RESIZES))
]


def main():
    CORPUS.mkdir(exist_ok=True)
    write("fuzz_format", FORMAT_SEEDS)
    write("fuzz_rfc3339", [line.encode() for line in RFC3339_SEEDS])
    write("fuzz_allocators", ALLOCATOR_SEEDS)
    write("fuzz_tz", tz_seeds())
    write("fuzz_duration", [line.encode() for line in DURATION_SEEDS])
    write("fuzz_rfc3339_write", RFC3339_WRITE_SEEDS)
    write("fuzz_civil", [line.encode() for line in CIVIL_SEEDS])
    write("fuzz_layout", LAYOUT_SEEDS)


# fuzz_civil: ISO 8601 durations, each shape of the grammar and its near misses.
CIVIL_SEEDS = [
    "P1Y2M3W4DT5H6M7.123456789S", "-P1D", "PT0S", "+P1D", "p1dt2h", "PT1.5H", "PT1,25H",
    "PT0.1M", "PT1H0.5M", "PT1.000000001H", "PT46H66M71.50040904S", "P1W1D", "PT0.5H30M",
    "P0.5D", "P", "PT", "P1DT", "PT1M1H", "PT0.0000000001S", "P9223372036854775807D",
    "-P9223372036854775808D", "PT9223372036854775807S", "P1Y1Y",
]


RFC3339_SEEDS = [
    "1985-04-12T23:20:50.52Z",
    "1996-12-19T16:39:57-08:00",
    "1996-12-20T00:39:57Z",
    "1990-12-31T23:59:60Z",
    "1990-12-31T15:59:60-08:00",
    "1937-01-01T12:00:27.87+00:20",
    "1996-12-20T00:39:57",
    "1996-12-20 00:39:57Z",
    "1996-12-20t00:39:57Z",
    "1996-12-20T00:39:57z",
    "1996-12-20T00:39:57.5Z",
    "1996-12-20T00:39:57.123Z",
    "1996-12-20T00:39:57+0100",
    "1996-12-20T00:39:57+01:00xyz",
    "1996-12-20T00:39:57-00:00",
    "1996-12-20T00:39:60Z",
    "1996-02-30T00:00:00Z",
    "2000-02-29T23:59:59.99+99:99",
    "0000-01-01T00:00:00Z",
    "1677-09-21T00:12:43.14Z",
    "2262-04-11T23:47:16.85Z",
    "2262-04-11T23:47:16.85-99:59",
    "1677-09-21T00:12:43.15+99:59",
    "9999-12-31T23:59:59.99Z",
]


# fuzz_tz: a 2-byte little-endian length, the zone's bytes (real TZif files copied from the zone
# directory, or rule strings), then 16-byte probes: an instant and a wall clock reading's bits.
TZ_FILES = ["America/New_York", "Europe/Dublin", "Australia/Lord_Howe", "Pacific/Apia",
            "Asia/Kathmandu", "Africa/Casablanca", "Etc/UTC", "right/UTC"]
TZ_RULES = ["EST5EDT,M3.2.0,M11.1.0", "EST5EDT,0/0,J365/25", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
            "AAA0BBB,J60/0,300/25", "<+0330>-3:30"]


def tz_reading(year, month, day, hour, minute, second):
    """The 8 bytes fuzz_tz makes a wall clock reading of: fields from the low bytes, the year
    from the top two."""
    fields = [month, day, hour, minute, second, 0]
    return sum(value << (8 * i) for i, value in enumerate(fields)) | (year - 1600) << 48


TZ_PROBES = b"".join(
    struct.pack("<qQ", instant, reading)
    for instant, reading in [
        (0, tz_reading(2000, 2, 29, 12, 0, 0)),
        (1_772_953_200_000_000_000, tz_reading(2026, 3, 8, 2, 30, 0)),  # New York's 2026 gap
        (-(2**63), tz_reading(2026, 11, 1, 1, 30, 0)),  # and its fold
        (2**63 - 1, tz_reading(2011, 12, 30, 12, 0, 0)),  # Samoa's skipped day
    ])


def tz_seeds():
    zone_directory = pathlib.Path(os.environ.get("TZDIR") or "/usr/share/zoneinfo")
    zones = [(zone_directory / name).read_bytes() for name in TZ_FILES]
    zones += [rule.encode() for rule in TZ_RULES]
    return [struct.pack("<H", len(zone)) + zone + TZ_PROBES for zone in zones]
DURATION_SEEDS = [
    "0", "0s", "1ns", "999ns", "1\u00b5s", "1.5\u03bcs", "1us", "2ms", "1.5s", "1m30s", "1h0m0s",
    "-1s", "+1h1h", ".5m", "1.s", "1.9999999999s", "2562047h47m16.854775807s",
    "-2562047h47m16.854775808s", "2562047h47m16.854775808s", "1", "-", "1 s", "1h-1m",
]


def rfc3339_write_seed(nanos, offset, fraction, text):
    """An instant, an offset and a fraction setting as fuzz_rfc3339_write takes them, then text."""
    return (nanos.to_bytes(8, "little", signed=True) + offset.to_bytes(2, "little", signed=True)
            + fraction.to_bytes(1, "little", signed=True) + text.encode())


RFC3339_WRITE_SEEDS = [
    rfc3339_write_seed(0, 0, -1, "1970-01-01T00:00:00Z"),
    rfc3339_write_seed(-1, -480, 9, "1969-12-31T15:59:59.999999999-08:00"),
    rfc3339_write_seed(-(1 << 63), -1439, 3, "1677-09-21T00:12:43.145224192Z"),
    rfc3339_write_seed((1 << 63) - 1, 1439, -1, "2262-04-12T23:46:16.854775807+23:59"),
    rfc3339_write_seed(1500000000, 20, 2, "1990-12-31T23:59:60.5z"),
    rfc3339_write_seed(482196050520000000, 1440, 10, "1985-04-12t23:20:50.5200000000001+00:20"),
    rfc3339_write_seed(851042397000000000, -1440, -2, "1996-12-19T16:39:57-24:00"),
]


def layout_seed(nanos, offset, choices, pattern, text):
    """An instant, an offset in seconds and eight choices as fuzz_layout takes them, then a
    pattern and a text split by a 0 byte."""
    return (nanos.to_bytes(8, "little", signed=True) + offset.to_bytes(4, "little", signed=True)
            + bytes(choices) + pattern.encode() + b"\0" + text.encode())


LAYOUT_SEEDS = [
    layout_seed(0, 0, [0] * 8, "%Y-%m-%d %H:%M:%S %z", "1970-01-01 00:00:00 +0000"),
    layout_seed(-1, -59, [1, 2, 1, 2, 3, 4, 5, 6], "%FT%T.%N%:z", "1969-12-31T23:59:59.5-00:01"),
    layout_seed(-(1 << 63), -86399, [2, 3, 2, 1, 9, 17, 33, 65], "%c %Z",
                "Mon Sep 20 00:12:44 1677 ZZZ"),
    layout_seed((1 << 63) - 1, 86399, [3, 4, 3, 2, 10, 200, 100, 7], "%G-W%V-%u %r",
                "2262-W15-5 11:47:16 PM"),
    layout_seed(1709622489123456789, 3600, [4, 5, 4, 3, 11, 255, 128, 64],
                "%_10a|%-e|%#B|%^p|%012s|%3N|%10z", "TUE 5 march am 1709622489 123 +0100"),
    layout_seed(951782400000000000, 86400, [5, 6, 5, 0, 12, 1, 2, 3], "%Y-%j %U %W %Ed",
                "2000-060 08 09"),
    layout_seed(1104537600000000000, -45296, [6, 7, 0, 1, 13, 9, 8, 7], "%C%y %Oy %EY %%",
                "2005 05 2005 %"),
    layout_seed(43200000000000, 0, [7, 0, 1, 2, 14, 3, 2, 1], "%I %p %l %P %k %s", "12 pm"),
]


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(exist_ok=True)
    for i, seed in enumerate(seeds):
        (folder / f"seed-{i:02d}").write_bytes(seed)


if __name__ == "__main__":
    main()
