#!/usr/bin/env python3
"""An independent reading of kt9index's rules for the page variable, the page references, the
head of the index document and the index pass's walk over it, checked on random documents.

Usage: kt9index_head_model.py NEW_BIN_DIR OLD_BIN_DIR [COUNT] [SEED]

Each document has a header holding text, index commands, the page variable in any case and
split by page references, a ruler, accent commands (code 0x60) and regions (some holding a v);
then a body with text, the page variable in pieces, labels, page references before and after
their labels, page commands, index commands, accent commands, later v commands and includes of
a second document. The style library has the index on, chapter paging 0 or 1 and level 1 in
decimal.

The model works out by itself, from the rules:
- the whole body document (.BOD): substitution of the page variable, page references resolved
  on the spot or in the second reading, a reference open inside held bytes that complete the
  page variable standing at the start of the replacement;
- the head of the index document: everything sent to the index stream outside entries, in the
  order met, through the index stream's case-insensitive watch, with an index heading after
  every v closed by its marker that the walk meets (commands with parameters stepped over up
  to the first marker directly after a byte equal to their code, plain ones as three bytes);
- the index's first page, which the contents line shows.
The records part of the index (the lines the entries make) and the rest of the contents do
not depend on these rules: the model takes them from the run of OLD_BIN_DIR (the program
before these rules were mended) and checks that they are the same. Exit status and screen
must be the same too.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

M = 0x7F
PAGE_VARIABLE = b"&%PAGE&"
REPLACEMENT = b"&PREFIX&&%PAGE&"
REGION = b"1     0     0     0     0"
INDEX_WIDTH = 60
# Codes that reach the head, and whether they carry parameters.
HAS_PARAMS = {0x20: True, 0x5B: True, 0x60: True, 0x41: True, 0x76: False, 0x12: True}


def cmd(code, params=None):
    if params is None:
        return bytes([M, code, M])
    return bytes([M, code]) + params + bytes([code, M])


def word(rng):
    return "".join(rng.choice("abcdefghij") for _ in range(rng.randint(1, 5))).encode()


def variable_piece(rng):
    """The page variable, whole or in part, in the body's case or not."""
    text = PAGE_VARIABLE[: rng.randint(1, 7)]
    if rng.random() < 0.3:
        text = bytes(c | 0x20 if 0x41 <= c <= 0x5A and rng.random() < 0.5 else c for c in text)
    return text


def split_variable(rng, labels):
    """The page variable (or its start) with page references, labels and index commands
    standing inside it."""
    variable = variable_piece(rng) if rng.random() < 0.3 else PAGE_VARIABLE
    cuts = sorted(rng.sample(range(len(variable) + 1), min(len(variable) + 1, rng.randint(1, 3))))
    tokens = []
    at = 0
    for cut in cuts:
        if cut > at:
            tokens.append(("text", variable[at:cut]))
        at = cut
        p = rng.random()
        if p < 0.7:
            tokens.append(("ref", rng.choice(labels + [b"NOWHERE"])))
        elif p < 0.85:
            tokens.append(("index", word(rng), b"\xff", rng.choice(b"01")))
        else:
            tokens.append(("label", rng.choice(labels)))
    if at < len(variable):
        tokens.append(("text", variable[at:]))
    return tokens


# A document is a list of tokens: ("text", bytes), ("ref", name), ("label", name),
# ("index", main, sub, flag), ("G",), ("J", n), ("accent", value), ("ruler", left),
# ("v",), ("region", inner bytes), ("include",), ("end",).


def header_tokens(rng, labels):
    tokens = [("text", b"Title ")]
    for _ in range(rng.randint(0, 8)):
        p = rng.random()
        if p < 0.3:
            tokens.append(("text", word(rng) + b" "))
        elif p < 0.42:
            tokens.append(("text", variable_piece(rng)))
        elif p < 0.5:
            tokens += split_variable(rng, labels)
        elif p < 0.6:
            tokens.append(("index", word(rng), word(rng) if rng.random() < 0.5 else b"\xff",
                           rng.choice(b"01")))
        elif p < 0.67:
            tokens.append(("ref", rng.choice(labels)))
        elif p < 0.74:
            tokens.append(("accent", rng.randint(0, 19)))
        elif p < 0.8:
            tokens.append(("ruler", rng.randint(0, 9)))
        elif p < 0.9:
            inner = word(rng) + (cmd(0x76) if rng.random() < 0.6 else b"") + word(rng)
            tokens.append(("region", inner))
        else:
            tokens.append(("label", rng.choice(labels)))
    return tokens


def body_tokens(rng, labels, with_include):
    tokens = []
    for _ in range(rng.randint(0, 30)):
        p = rng.random()
        if p < 0.25:
            tokens.append(("text", word(rng) + rng.choice([b" ", b"\r\n", b""])))
        elif p < 0.33:
            tokens.append(("text", variable_piece(rng)))
        elif p < 0.4:
            tokens += split_variable(rng, labels)
        elif p < 0.5:
            tokens.append(("ref", rng.choice(labels + [b"NOWHERE"])))
        elif p < 0.58:
            tokens.append(("label", rng.choice(labels)))
        elif p < 0.66:
            tokens.append(("index", word(rng), word(rng) if rng.random() < 0.5 else b"\xff",
                           rng.choice(b"01")))
        elif p < 0.72:
            tokens.append(("G",))
        elif p < 0.75:
            tokens.append(("J", rng.randint(1, 30)))
        elif p < 0.82:
            tokens.append(("accent", rng.randint(0, 19)))
        elif p < 0.86:
            tokens.append(("v",))
        elif p < 0.92 and with_include:
            tokens.append(("include",))
    return tokens


def token_bytes(t):
    kind = t[0]
    if kind == "text":
        return t[1]
    if kind == "ref":
        return cmd(0x0C, t[1] + b" ")
    if kind == "label":
        return cmd(0x0B, t[1] + b" ")
    if kind == "index":
        return cmd(0x12, t[1] + b" " + t[2] + b" " + bytes([t[3]]) + b" ")
    if kind == "G":
        return cmd(0x47, b" 1")
    if kind == "J":
        return cmd(0x4A, str(t[1]).encode())
    if kind == "accent":
        return cmd(0x60, b"1 %2d  0" % t[1])
    if kind == "ruler":
        return cmd(0x5B, bytes([t[1], 70] + [0xFF] * 62 + [t[1], 70] + [0xFF] * 62))
    if kind == "v":
        return cmd(0x76)
    if kind == "region":
        return cmd(0x41, REGION) + t[1] + cmd(0x41, REGION)
    if kind == "include":
        return cmd(0x51, b"INC.DOC ")
    raise ValueError(kind)


def accent_value(value):
    # The number is read from the command's sixth byte on: of a two-digit field only the
    # second digit, of a blank and a digit the digit.
    text = b"1 %2d  0" % value
    digits = b""
    for c in text[3:]:
        if 0x30 <= c <= 0x39:
            digits += bytes([c])
        elif digits:
            break
    return int(digits) if digits else 0


class BodyStream:
    """The body stream with its exact watch; positions count bytes written."""

    def __init__(self, paging):
        self.out = bytearray()
        self.held = b""
        self.paging = paging
        self.on_replacement = None

    def put(self, data):
        for c in data:
            if not self.paging:
                self.out.append(c)
                continue
            if c == PAGE_VARIABLE[len(self.held)]:
                self.held += bytes([c])
                if len(self.held) == 7:
                    if self.on_replacement:
                        self.on_replacement(len(self.out))
                    self.out += REPLACEMENT
                    self.held = b""
                continue
            self.out += self.held
            self.held = b""
            self.out.append(c)

    def finish(self):
        self.out += self.held
        self.held = b""


class IndexHead:
    """The head of the index document as the index stream builds it."""

    def __init__(self, paging):
        self.out = bytearray()
        self.held = b""
        self.paging = paging

    def put(self, data):
        for c in data:
            if not self.paging:
                self.out.append(c)
                continue
            up = c - 0x20 if 0x61 <= c <= 0x7A else c
            if up == PAGE_VARIABLE[len(self.held)]:
                self.held += bytes([c])
                if len(self.held) == 7:
                    self.out += REPLACEMENT
                    self.held = b""
                continue
            self.out += self.held
            self.held = b""
            self.out.append(c)

    def finish(self):
        self.out += self.held
        self.held = b""


def page_text(paging, page):
    return b" " + (b"0-" if paging else b"") + str(page).encode() + b" "


def model(main_tokens, inc_tokens, paging, title_attributes):
    """The body document, the head with its headings and the index's first page."""
    # Includes expanded (the included document's own include of itself is skipped).
    tokens = []
    for t in main_tokens:
        if t[0] == "include":
            tokens += [u for u in inc_tokens if u[0] != "include"]
        else:
            tokens.append(t)
    body = BodyStream(paging)
    head = IndexHead(paging)
    labels = {}
    pending = []  # [position, name]
    page = 1
    header_done = False
    accent = 0

    def move_into_replacement(start):
        for p in reversed(pending):
            if p[0] <= start:
                break
            p[0] = start

    body.on_replacement = move_into_replacement
    for t in tokens:
        kind = t[0]
        b = token_bytes(t)
        if kind == "text":
            body.put(b)
            if not header_done:
                head.put(b)
        elif kind == "label":
            labels.setdefault(t[1], page)
        elif kind == "ref":
            if t[1] in labels:
                body.put(page_text(paging, labels[t[1]]))
            else:
                pending.append([len(body.out) + len(body.held), t[1]])
        elif kind == "index":
            pass
        elif kind in ("G", "J"):
            body.put(b)
            page = page + 1 if kind == "G" else t[1]
        elif kind == "accent":
            body.put(b)
            head.put(b)
            accent = accent_value(t[1]) & 0xFFFF
        elif kind == "ruler":
            body.put(b)
            if not header_done:
                left = t[1]
                head.put(bytes([M, 0x5B, left, INDEX_WIDTH] + [0xFF] * 62 +
                               [left, INDEX_WIDTH, 1, 3, 1, (INDEX_WIDTH // 2 + accent + 3) & 0xFF]
                               + [0xFF] * 58 + [0x5B, M]))
        elif kind == "v":
            body.put(b)
            head.put(b)
            header_done = True
        elif kind == "region":
            body.put(b)
            if not header_done:
                head.put(b)
    body.finish()
    body.on_replacement = None
    head.finish()
    # The second reading.
    first = bytes(body.out)
    second = BodyStream(paging)
    at = 0
    for position, name in pending:
        second.put(first[at:position])
        at = position
        second.put(page_text(paging, labels[name]) if name in labels else b" 0 ")
    second.put(first[at:])
    second.finish()
    bod = bytes(second.out) if pending else first

    # The index pass's walk over the head.
    text = bytes(head.out)
    out = bytearray()
    first_page = 0
    i = 0
    while i < len(text):
        c = text[i]
        out.append(c)
        i += 1
        if c != M or i >= len(text):
            continue
        code = text[i]
        out.append(code)
        i += 1
        if code > 0x7F:
            continue
        if not HAS_PARAMS.get(code, False):
            if i < len(text):
                nxt = text[i]
                out.append(nxt)
                i += 1
                if code == 0x76 and nxt == M:
                    page = (page + 1) & 0xFFFF
                    first_page = page
                    if paging:
                        out += cmd(0x4D, b"Ix- PREFIX ")
                        first_page = page = 1
                    out += cmd(0x4A, str(first_page).encode())
                    out += title_line(title_attributes)
            continue
        previous = code
        while i < len(text):
            c = text[i]
            out.append(c)
            i += 1
            if previous == code and c == M:
                break
            previous = c
    return bod, bytes(out), first_page


def title_line(a):
    out = bytearray()
    if a & 1:
        out += cmd(0x13)
    if a & 2:
        out += cmd(0x05)
    if a & 5:
        out += cmd(0x06)
    for ch in b"Index":
        if a & 4:
            out += b" "
        out.append(ch)
    if a & 5:
        out += cmd(0x06)
    if a & 2:
        out += cmd(0x05)
    return bytes(out) + b"\r\n"


# The whole run of one case, as the differential runs it: files in, status, screen and files out.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from kt9index_differential import run  # noqa: E402


def records_part(idx):
    """The lines the entries make: from the first letter group on (a header holds no LF LF
    and no command directly after one)."""
    at = idx.find(b"\n\n\x7f")
    return idx[at:] if at >= 0 else b""


def contents_line(toc):
    """The contents with the index line's page taken out, and that page (dots and page
    together keep their width)."""
    found = list(re.finditer(rb"Index(\.+)(\d+)", toc))
    if not found:
        return toc, None
    m = found[-1]
    return toc[: m.start(1)] + b"#" * (len(m.group(1)) + len(m.group(2))) + toc[m.end(2):], m.group(2)


def main():
    new_bin, old_bin = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    with open(os.path.join(new_bin, "STANDARD.STY"), "rb") as f:
        base = bytearray(f.read())
    rng = random.Random(seed)
    top = tempfile.mkdtemp()
    failures = 0
    changed = 0
    try:
        for case in range(count):
            labels = [b"L" + bytes([0x41 + k]) for k in range(rng.randint(1, 4))]
            paging = rng.randint(0, 1)
            attributes = rng.randint(0, 7)
            main_tokens = [("text", cmd(0x20, b"T A      0"))] + header_tokens(rng, labels)
            if rng.random() < 0.95:
                main_tokens.append(("v",))
            main_tokens += body_tokens(rng, labels, True)
            inc_tokens = body_tokens(rng, labels, True)
            main = b"".join(token_bytes(t) for t in main_tokens)
            main += cmd(0x01) + b"after the end"
            inc = cmd(0x20, b"I A      0") + cmd(0x76) + b"".join(
                token_bytes(t) for t in inc_tokens) + cmd(0x01)
            style = bytearray(base)
            style[0x6AA] = 1
            style[0x474] = paging
            style[0x6AB] = INDEX_WIDTH
            style[0xAED + 0x21] = 1
            style[0x6AE:0x6B1] = b"Ix\0"
            style[0x9C7:0x9CD] = b"Index\0"
            style[0x9C7 + 0x21] = attributes
            files = {"BOOK.DOC": main, "INC.DOC": inc, "BOOK.STY": bytes(style)}
            bod, head, first_page = model(main_tokens, inc_tokens, paging, attributes)
            new = run(new_bin, os.path.join(top, "new%d" % case), files)
            old = run(old_bin, os.path.join(top, "old%d" % case), files)
            problems = []
            if new[0] != old[0] or new[1] != old[1]:
                problems.append("status or screen")
            got = new[2]
            if got.get("BOOK.BOD") != bod:
                problems.append("BOD")
            want_idx = head + records_part(old[2].get("BOOK.IDX", b""))
            if got.get("BOOK.IDX") != want_idx:
                problems.append("IDX")
            old_toc, _ = contents_line(old[2].get("BOOK.TOC", b""))
            new_toc, new_page = contents_line(got.get("BOOK.TOC", b""))
            want_page = b"Ix-1" if paging else str(first_page).encode()
            if paging:
                toc_ok = got.get("BOOK.TOC") == old[2].get("BOOK.TOC")
            else:
                toc_ok = new_toc == old_toc and new_page == want_page
            if not toc_ok:
                problems.append("TOC")
            if got != old[2]:
                changed += 1
            if problems:
                failures += 1
                where = os.path.join(tempfile.gettempdir(), "kt9model_case%d" % case)
                os.makedirs(where, exist_ok=True)
                for name, data in files.items():
                    with open(os.path.join(where, name), "wb") as f:
                        f.write(data)
                with open(os.path.join(where, "model.BOD"), "wb") as f:
                    f.write(bod)
                with open(os.path.join(where, "model.IDX"), "wb") as f:
                    f.write(want_idx)
                print("case %d: %s (kept in %s)" % (case, ", ".join(problems), where),
                      file=sys.stderr)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("cases: %d, outputs changed from the old program: %d, disagreements with the model: %d"
          % (count, changed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
