#!/usr/bin/env python3
"""Differential check of kt9find: two builds (an older one and the one under test) answer the
same queries over random catalogues, and their standard output, standard error and exit status
must be the same byte for byte. The documents mix the awkward cases of the scanner (escapes,
hyphens before line ends and before 0x7F 0x03, bytes of the upper half, the suite's own
documents, long lines, every line end) and some are larger than a read chunk. Queries take
words, parts of words and short words from the documents; each is run with one thread and with
several, and some on a terminal (through script(1)) so that the highlighted places count too.

Usage: kt9find_diff.py OLD_KT9FIND NEW_KT9FIND KT9LOC [CATALOGUES [QUERIES] [SEED]]
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

PIECES = [b"fox", b"Fox", b"FOXES", b"dog", b"harbour", b"master", b"caf\x82", b"K\x84se",
          b"K\x1b\x84\x1cse", b"\x9bA\x1c", b"well-\r\nknown", b"well-\rknown", b"soft-\x7f\x03xbreak",
          b"o'clock", b"e.g.", b"3.5", b"end.", b"x.y.z", b"UPPER-lower", b"\xc8\xc1\xd2bour",
          b"\xe1\xe9t\xe9", b"long\xabword", b"\x1b", b"\x1bx", b"-", b"--\r\n", b"\xad\r\n",
          b"\x7f", b"\x7f\x03", b"\x01\x02", b"\t", b"a", b"of", b"the", b"lazy", b"jumps",
          b"\xc6\xcf\xd8", b"fo\x1bx\x1c", b"\x1b-\x1c\r\n", b"r\xe9sum\xe9", b"\xa4and\xfa"]
ENDS = [b"\r\n", b"\n", b"\r", b" ", b"  ", b" ", b" ", b"\r\n"]
WORDS = ["fox", "foxes", "dog", "harbour", "harbourmaster", "caf\u00e9", "K\u00e4se", "kase",
         "wellknown", "well-known", "softbreak", "o'clock", "e.g.", "3.5", "end", "x.y.z",
         "upper", "lower", "ete", "\u00e9t\u00e9", "longword", "of", "a", "the", "lazy", "jumps",
         "fo", "ox", "FOX DOG", "harbour master", "foxes dog", "\u00d1and", "sum", "zebra",
         "qqqq", "k\u00e4se market", "fox of", "bour"]


def document(rng, size):
    out = bytearray()
    if rng.random() < 0.25:
        out += b"\x7f KT9000 x\x20\x7f"
    while len(out) < size:
        out += rng.choice(PIECES)
        out += rng.choice(ENDS)
        if rng.random() < 0.01:
            out += b"x" * rng.randint(900, 1200)  # a line near the cut at 1024 bytes
    return bytes(out[:size])


def catalogue(rng, root):
    docs = os.path.join(root, "docs")
    os.makedirs(docs)
    for i in range(rng.randint(1, 12)):
        r = rng.random()
        size = rng.randint(0, 300) if r < 0.4 else rng.randint(300, 5000) if r < 0.85 \
            else rng.randint(60000, 200000)
        ext = rng.choice(["TXT", "DOC", "TXT"])
        with open(os.path.join(docs, "F%04d.%s" % (i, ext)), "wb") as f:
            f.write(document(rng, size))
    cwd = os.path.join(root, "cwd")
    os.makedirs(cwd)
    subprocess.run([KT9LOC, "../docs", "31", "30", "7", "15", "112", ""], cwd=cwd,
                   input=b"\r\x1b", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return docs


def words_of(rng, docs):
    """A few words from the documents themselves, and parts of them."""
    names = sorted(os.listdir(docs))
    name = rng.choice(names)
    data = open(os.path.join(docs, name), "rb").read()
    tokens = [t for t in data.replace(b"\r", b" ").replace(b"\n", b" ").split(b" ") if t]
    if not tokens:
        return [b"fox"]
    t = rng.choice(tokens)
    if len(t) > 3 and rng.random() < 0.5:
        a = rng.randint(0, len(t) - 3)
        t = t[a:a + rng.randint(3, len(t) - a)]
    return [t]


def run(binary, args, threads, tty):
    env = dict(os.environ, KT9FIND_THREADS=str(threads))
    if tty:
        cmd = "'%s' %s" % (binary, " ".join("'%s'" % a.decode("latin-1") for a in args))
        p = subprocess.run(["script", "-qec", cmd, "/dev/null"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    else:
        p = subprocess.run([binary] + args, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def main():
    global KT9LOC
    old, new, KT9LOC = sys.argv[1:4]
    catalogues = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    queries = int(sys.argv[5]) if len(sys.argv) > 5 else 30
    rng = random.Random(int(sys.argv[6]) if len(sys.argv) > 6 else 1)
    compared = 0
    failed = 0
    shown = 0  # runs that showed lines, and of them highlighted on a terminal
    highlighted = 0
    for c in range(catalogues):
        root = tempfile.mkdtemp(prefix="kt9find_diff_")
        try:
            docs = catalogue(rng, root)
            for q in range(queries):
                if rng.random() < 0.5:
                    words = [w.encode("utf-8") for w in rng.choice(WORDS).split(" ")]
                else:
                    words = words_of(rng, docs)
                if any(b"'" in w or b"\0" in w for w in words):
                    continue
                verify = [b"--verify"] if rng.random() < 0.8 else []
                args = [b"query"] + verify + [docs.encode()] + words
                tty = rng.random() < 0.15 and b"\x1b" not in b"".join(words)
                want = run(old, args, 1, tty)
                if b"     " in want[1]:
                    shown += 1
                    highlighted += b"\x1b[7m" in want[1]
                for threads in (1, 4, 15):
                    got = run(new, args, threads, tty)
                    compared += 1
                    if got != want:
                        failed += 1
                        keep = root + ".kept"
                        shutil.copytree(root, keep)
                        print("DIFFERENT: %r threads %d tty %s (catalogue kept in %s)"
                              % (args, threads, tty, keep))
        finally:
            shutil.rmtree(root)
    print("%d runs compared, %d different; %d queries showed lines, %d highlighted"
          % (compared, failed, shown, highlighted))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
