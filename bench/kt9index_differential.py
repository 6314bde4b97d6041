#!/usr/bin/env python3
"""Runs two kt9index binaries over the same random documents and compares what they leave.

Usage: kt9index_differential.py OLD_BIN_DIR NEW_BIN_DIR [COUNT] [SEED] [SMALL_DISK_DIR]

Each case is a document of text, headings, captions, labels, page references (back and
forward), index commands, page commands, rulers, the page variable, stray and broken
commands, and includes of a second document (or of itself); the style library is the sample
one with the index on or off and chapter paging 0 or 1. Both binaries run headless in folders
of their own; every file left, the exit status and the screen must be the same.

With SMALL_DISK_DIR (a folder on a small file system, such as a tmpfs of 128 KB) the runs
take place there and the documents are padded with text, so that the writes fail at varied
points: the screens of the failures must be the same as well.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

M = b"\x7f"


def cmd(code, params=None):
    c = bytes([code])
    if params is None:
        return M + c + M
    return M + c + params + c + M


def word(rng):
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    return "".join(rng.choice(letters) for _ in range(rng.randint(1, 9))).encode()


def heading(rng, code):
    inner = b""
    for _ in range(rng.randint(0, 3)):
        pick = rng.random()
        if pick < 0.5:
            inner += word(rng) + b" "
        elif pick < 0.6:
            inner += cmd(0x03)
        elif pick < 0.7:
            inner += cmd(0x05)
        elif pick < 0.8:
            inner += cmd(0x06)
        elif pick < 0.85:
            inner += cmd(0x13)
        elif pick < 0.9:
            inner += cmd(ord("G"), b" 1")
        elif pick < 0.95:
            inner += b"\r\n"
        else:
            inner += b"\t" + word(rng)
    if rng.random() < 0.7:
        inner += b"\r\n"
    params = b"  1   0   0    0    0"
    return cmd(code, params) + inner + cmd(code, params)


def body(rng, labels, depth, include_name):
    out = b""
    for _ in range(rng.randint(0, 60)):
        pick = rng.random()
        if pick < 0.25:
            out += word(rng) + rng.choice([b" ", b"\r\n", b". ", b"&%PAGE& ", b"&%PA"])
        elif pick < 0.40:
            out += heading(rng, rng.choice(b"klmnklmkopqr"))
        elif pick < 0.47:
            name = rng.choice(labels)
            out += cmd(0x0B, name + b" ")
        elif pick < 0.55:
            name = rng.choice(labels + [b"NOWHERE"])
            out += cmd(0x0C, name + b" ")
        elif pick < 0.65:
            main = word(rng) if rng.random() < 0.9 else b"\"" + word(rng)
            sub = word(rng) if rng.random() < 0.5 else b"\xff"
            flag = rng.choice([b"0", b"1", b""])
            out += cmd(0x12, main + b" " + sub + b" " + flag + b" ")
        elif pick < 0.70:
            out += cmd(ord(rng.choice("GH")), b" 1")
        elif pick < 0.73:
            out += cmd(ord("J"), str(rng.randint(0, 40)).encode())
        elif pick < 0.75:
            out += cmd(ord("t"), str(rng.randint(-2, 9)).encode())
        elif pick < 0.77:
            out += cmd(0x60, b"1 %2d  0" % rng.randint(0, 20))
        elif pick < 0.79:
            out += cmd(0x5B, bytes([rng.randint(0, 20), 70] + [0xFF] * 62 +
                                   [rng.randint(0, 20), 70] + [0xFF] * 62))
        elif pick < 0.83 and depth == 0:
            out += cmd(ord("Q"), rng.choice([include_name, b"BOOK.DOC", b"MISSING.DOC"]) + b" ")
        elif pick < 0.85:
            out += cmd(ord(rng.choice("ISTU"))) if rng.random() < 0.5 else cmd(0x04)
        elif pick < 0.86:
            out += M + bytes([rng.randint(0x80, 0xFF)])
        elif pick < 0.87:
            out += M + bytes([0x03]) + b"A"
        else:
            out += b"Some running text of the document.\r\n"
    return out


def document(rng, labels, depth, include_name):
    head = cmd(0x20, b"Title Author      0")
    header = b"Header line\r\n"
    if rng.random() < 0.8:
        header += cmd(0x5B, bytes([rng.randint(0, 12), 65] + [0xFF] * 62 +
                                  [rng.randint(0, 12), 65] + [0xFF] * 62))
    if rng.random() < 0.3:
        header += cmd(0x60, b"1  3  0")
    text = head + header
    if rng.random() < 0.95:
        text += cmd(0x76)
    text += body(rng, labels, depth, include_name)
    ending = rng.random()
    if ending < 0.85:
        text += cmd(0x01) + b"after the end"
    elif ending < 0.92:
        text += M + b"k  1"  # ends inside a command
    return text


def style(base, rng, index_on, paging):
    s = bytearray(base)
    s[0x6AA] = index_on
    s[0x474] = paging
    s[0x475] = rng.randint(0, 1)
    s[0x23F] = rng.randint(0, 1)
    s[0x6AD] = rng.randint(0, 1)
    s[0x6AC] = rng.randint(1, 2)
    if rng.random() < 0.3:
        s[0x23E] = rng.randint(0, 5)
    return bytes(s)


def run(bin_dir, work, files):
    os.makedirs(work)
    for name, data in files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    p = subprocess.run([os.path.join(bin_dir, "kt9index"), "BOOK.DOC", "BOOK.STY"], cwd=work,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    left = {}
    for name in sorted(os.listdir(work)):
        with open(os.path.join(work, name), "rb") as f:
            left[name] = f.read()
    shutil.rmtree(work)  # a small disk holds one run at a time
    return p.returncode, p.stdout, left


def main():
    old_bin, new_bin = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    small_disk = sys.argv[5] if len(sys.argv) > 5 else None
    with open(os.path.join(old_bin, "STANDARD.STY"), "rb") as f:
        base_style = f.read()
    rng = random.Random(seed)
    differences = 0
    top = tempfile.mkdtemp(dir=small_disk)
    try:
        for case in range(count):
            labels = [word(rng) for _ in range(rng.randint(1, 6))]
            files = {
                "BOOK.DOC": document(rng, labels, 0, b"INC.DOC"),
                "INC.DOC": document(rng, labels, 1, b"INC.DOC"),
                "BOOK.STY": style(base_style, rng, case % 2, (case // 2) % 2),
            }
            if small_disk:
                text = files["BOOK.DOC"]
                pad = b"Some running text of the document.\r\n" * rng.randint(100, 2500)
                files["BOOK.DOC"] = text[:len(text) // 2] + pad + text[len(text) // 2:]
            if rng.random() < 0.2:
                files["BOOK.IDX"] = b"an older index"
            broken = rng.random()
            if broken < 0.02:
                files["BOOK.DOC"] = b"no document" + files["BOOK.DOC"]  # the prompt: status 3
            elif broken < 0.04:
                files["BOOK.STY"] = files["BOOK.STY"][:100]  # no style library either
            old = run(old_bin, os.path.join(top, "old%d" % case), files)
            new = run(new_bin, os.path.join(top, "new%d" % case), files)
            if old != new:
                differences += 1
                where = os.path.join(tempfile.gettempdir(), "kt9diff_case%d" % case)
                os.makedirs(where)
                for name, data in files.items():
                    with open(os.path.join(where, name), "wb") as f:
                        f.write(data)
                print("case %d differs (kept in %s)" % (case, where), file=sys.stderr)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("cases: %d, differences: %d" % (count, differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
