#!/usr/bin/env python3
"""Builds the catalogues of random directories with two kt9loc binaries and compares them.

  kt9loc_identity.py OLD_KT9LOC NEW_KT9LOC [DIRECTORIES [SEED]]

Each directory gets documents of random words (some of the suite's own documents, some
database and worksheet heads, names of both cases), and three update runs: a new catalogue,
then documents added, changed and deleted, then more changes. Each binary runs headless in a
copy of its own (the same bytes and times) with a small bitmap buffer, so that runs merge in
their middle too. Every catalogue file, the final screen and the exit status must agree.
"""
import os, random, shutil, subprocess, sys, tempfile

OLD, NEW = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
DIRS = int(sys.argv[3]) if len(sys.argv) > 3 else 10
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
WORDS = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(500)]


def document(rng):
    size = rng.choice([0, 1, 50, 300, 2000, 20000, 70000])
    text = []
    n = 0
    while n < size:
        w = rng.choice(WORDS)
        if rng.random() < 0.05:
            w = w.upper() + "-\r\n"
        text.append(w)
        n += len(w) + 1
    body = (" ".join(text))[:size].encode()
    kind = rng.random()
    if kind < 0.15:
        body = b"\x7f\x20KT9000" + body
    elif kind < 0.2:
        body = bytes([0x82, 0x8a, 0xe1, 0x1b]) + body + bytes(range(0x80, 0xa8))
    return body


def name(rng):
    base = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(rng.randint(1, 8)))
    ext = rng.choice(["TXT", "DOC", "txt", "DBF", "WKS", "", "ME", "exe"])
    if rng.random() < 0.2:
        base = base.lower()
    return base + ("." + ext if ext else "")


def write(path, data, stamp):
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (stamp, stamp))


def mutate(rng, docs, step):
    names = sorted(os.listdir(docs))
    names = [n for n in names if not n.lower().startswith("kt9loc")]
    for n in names:
        r = rng.random()
        if r < 0.15:
            os.remove(os.path.join(docs, n))
        elif r < 0.35:
            write(os.path.join(docs, n), document(rng), 500000000 + step * 1000 + rng.randint(0, 99) * 2)
    for _ in range(rng.randint(1, 12)):
        n = name(rng)
        p = os.path.join(docs, n)
        if any(m.lower() == n.lower() for m in os.listdir(docs)):
            continue
        if n.lower().startswith("dbf") or n.lower().endswith(".dbf"):
            write(p, bytes([3, 0x57]) + document(rng), 500000000 + step * 1000)
        elif n.lower().endswith(".wks"):
            write(p, bytes([0, 0, 2, 0]) + document(rng), 500000000 + step * 1000)
        else:
            write(p, document(rng), 500000000 + step * 1000)


def run(binary, work, memory):
    env = dict(os.environ, TZ="UTC", KT9LOC_MEMORY=str(memory))
    env.pop("DAVUDU", None)
    p = subprocess.run([binary, "docs", "31", "30", "7", "15", "112", ""], cwd=work,
                       input=b"\r\x1b\x1bn", capture_output=True, env=env, timeout=120)
    # Row 11 of the final screen says how many documents the update run just ended indexed,
    # a line the baseline does not have; the rest of the screen must agree.
    rows = p.stdout.split(b"\n")
    if len(rows) > 11 and rows[11].startswith(b" Documents indexed by the update"):
        rows[11] = b""
    return p.returncode, b"\n".join(rows)


def catalogue(work):
    docs = os.path.join(work, "docs")
    return {n: open(os.path.join(docs, n), "rb").read() for n in sorted(os.listdir(docs))
            if n.lower().startswith("kt9loc")}


compared = differ = files_compared = bytes_compared = 0
statuses = {}
root = tempfile.mkdtemp()
try:
    for d in range(DIRS):
        memory = 10240 + 257 * rng.choice([1, 2, 4, 16, 64])
        seed_dir = os.path.join(root, "seed")
        shutil.rmtree(seed_dir, ignore_errors=True)
        os.makedirs(os.path.join(seed_dir, "docs"))
        for _ in range(rng.randint(1, 40)):
            n = name(rng)
            p = os.path.join(seed_dir, "docs", n)
            if not os.path.exists(p):
                write(p, document(rng), 400000000 + rng.randint(0, 10**6) * 2)
        works = {}
        for which in ("old", "new"):
            works[which] = os.path.join(root, which)
            shutil.rmtree(works[which], ignore_errors=True)
            shutil.copytree(seed_dir, works[which], copy_function=shutil.copy2)
        for step in range(3):
            if step > 0:
                state = rng.getstate()
                for which in ("old", "new"):
                    rng.setstate(state)
                    mutate(rng, os.path.join(works[which], "docs"), step)
            results = {w: run(b, works[w], memory) for w, b in (("old", OLD), ("new", NEW))}
            files = {w: catalogue(works[w]) for w in works}
            compared += 1
            files_compared += len(files["new"])
            bytes_compared += sum(len(b) for b in files["new"].values())
            statuses[results["new"][0]] = statuses.get(results["new"][0], 0) + 1
            same = results["old"] == results["new"] and files["old"] == files["new"]
            if not same:
                differ += 1
                print(f"directory {d} run {step}: differ (status {results['old'][0]} / "
                      f"{results['new'][0]}, files {sorted(files['old'])} / {sorted(files['new'])})")
            elif not files["new"].get("kt9loc.ctl"):
                print(f"directory {d} run {step}: no control file (status {results['new'][0]})")
    print(f"{compared} runs compared ({DIRS} directories), {differ} differ; {files_compared} "
          f"catalogue files ({bytes_compared} bytes) compared byte for byte, with the screens; "
          f"exit statuses {statuses}")
finally:
    shutil.rmtree(root)
sys.exit(1 if differ else 0)
