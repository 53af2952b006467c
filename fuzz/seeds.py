#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus/ (run from anywhere; rewrites the seeds it names).

fuzz_format and fuzz_allocators read their input through libFuzzer's FuzzedDataProvider, which
takes integers from the end of the input and strings from its front. The Input class below lays
out values the same way, so that each seed reads as the case it is meant to be.
"""
import pathlib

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

# fuzz_format_roads reads the same layout; these add pieces around a 16-byte buffer and builders
# that cannot grow.
ROADS_SEEDS = FORMAT_SEEDS[:4] + [
    format_seed(b"abcde{{fghij|abcdefghij{{klmnopqrst|abcdef{{ghijkl"),
    format_seed(b"Expected %4d-%2d-%2d %2d:%2d:%2d, got %v", ("i64", 1900), ("i8", 1),
                ("i8", 1), ("i8", 0), ("i8", 0), ("i8", 0), ("Time", -1)),
    format_seed(b"%-20s|%20s|%q|%v", ("string", b"sixteen bytes!!!"), ("string", b"x" * 40),
                ("string", b"a\n\x01b"), ("location", (b"a/very/long/path.cpp", 7, 3))),
    format_seed(b"%v%v%v%v%v", ("i64", 1), ("i64", -12), ("u64", (1 << 64) - 1),
                ("Duration", 1500), ("Month", 13)),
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
    write("fuzz_format_roads", ROADS_SEEDS)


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


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(exist_ok=True)
    for i, seed in enumerate(seeds):
        (folder / f"seed-{i:02d}").write_bytes(seed)


if __name__ == "__main__":
    main()
