#!/usr/bin/env python3
"""Times filsift against what an operator would write instead, and against
the floor of reading and writing every byte once, durably.

Run it through bench/run, which installs the peers and builds what is
missing. Every run works on a fresh copy of the generated list in a scratch
directory (filsift replaces its input), made and flushed to disk before the
clock starts. The contenders take turns (A B C A B C ...), so that a busy
moment of the machine falls on all of them alike; each figure is a median.
"""
import argparse
import hashlib
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import signal
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
AWK = os.path.join(HERE, "split.awk")
PERL = os.path.join(HERE, "split.pl")
GEN = os.path.join(HERE, "genlist.py")

# What each case is: generator options, the contenders and the rounds.
ALL = ["filsift", "mawk", "gawk", "perl", "cat+sync", "cat+sync+mv", "dd+sync+mv"]
CASES = {
    "base": dict(gen=[], desc="mixed layouts, CR LF"),
    "lf": dict(gen=["--eol", "lf"], desc="LF only"),
    "cr": dict(gen=["--eol", "cr"], desc="CR only"),
    "long": dict(gen=["--long-every", "1", "--long-len", "10240"], scale=0.01,
                 desc="every entry has a line of 10 KB"),
    "huge": dict(gen=["--huge-line", str(100 * 1024 * 1024)], scale=0.001,
                 desc="one line of 100 MB"),
    "big": dict(gen=None, times=10, contenders=["filsift", "cat+sync"], rounds=3,
                desc="ten times the base list"),
}


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def sha(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                return h.hexdigest()
            h.update(b)


def fsync_path(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def spawn(helper, argv, cwd, env, log_path, timeout=None):
    """Runs argv once through the spawn helper, in a session of its own and
    without a terminal. Returns (seconds, peak RSS in KiB of the child and
    its descendants, exit code); all three are None when the run was killed
    after `timeout` seconds."""
    p = subprocess.Popen([helper, "-o", log_path, "1", *argv], cwd=cwd, env=env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
                         start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return None, None, None
    if p.returncode != 0:
        raise RuntimeError("cannot start %s" % argv[0])
    secs, kib, code = out.split()
    return float(secs), int(kib), int(code)


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = args.workdir
        self.env = dict(os.environ, LC_ALL="C")
        self.env.pop("COMSPEC", None)
        self.sh = shutil.which("sh")

    # ---- lists -------------------------------------------------------------

    def make_list(self, name, case):
        plan = CASES[case]
        path = os.path.join(self.work, "lists", name)
        if os.path.exists(path):
            return path
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if plan.get("gen") is None:
            base = self.make_list(self.list_name("base"), "base")
            log("making %s: %d copies of %s" % (name, plan["times"], os.path.basename(base)))
            with open(path + ".part", "wb") as out:
                for _ in range(plan["times"]):
                    with open(base, "rb") as f:
                        shutil.copyfileobj(f, out, 1 << 20)
        else:
            entries = max(1, int(self.args.entries * plan.get("scale", 1)))
            argv = [sys.executable, GEN, "--entries", str(entries), "--seed", str(self.args.seed),
                    *plan["gen"], "-o", path + ".part"]
            log("making %s: %s" % (name, " ".join(argv[2:-2])))
            subprocess.run(argv, check=True)
        os.rename(path + ".part", path)
        return path

    def list_name(self, case):
        return "%s-%d-s%d.bbs" % (case, self.args.entries, self.args.seed)

    # ---- contenders --------------------------------------------------------

    def command(self, who, d):
        inp, out, tmp = os.path.join(d, "files.bbs"), os.path.join(d, "nodesc.txt"), os.path.join(d, "files.new")
        durable = 'sync "$2" "$3" && mv "$3" "$1" && sync "$4"'
        if who == "filsift":
            return [self.args.filsift, inp, out]
        if who in self.args.compare:
            return [self.args.compare[who], inp, out]
        if who in ("mawk", "gawk"):
            script = '%s -v out="$2" -v kept="$3" -f "$5" "$1" && %s' % (who, durable)
            return [self.sh, "-c", script, "sh", inp, out, tmp, d, AWK]
        if who == "perl":
            script = 'perl "$5" "$1" "$2" "$3" && %s' % durable
            return [self.sh, "-c", script, "sh", inp, out, tmp, d, PERL]
        if who == "cat+sync":
            return [self.sh, "-c", 'cat "$1" > "$2" && sync "$2"', "sh", inp, out]
        if who == "cat+sync+mv":
            return [self.sh, "-c", 'cat "$1" > "$3" && sync "$3" && mv "$3" "$1" && sync "$4"',
                    "sh", inp, out, tmp, d]
        if who == "dd+sync+mv":
            # The bytes through a program's own buffers (cat copies in the
            # kernel), read 64 KiB and written 1 MiB at a time as filsift does.
            return [self.sh, "-c", 'dd if="$1" of="$3" ibs=64K obs=1M conv=fsync status=none && '
                    'mv "$3" "$1" && sync "$4"', "sh", inp, out, tmp, d]
        raise ValueError(who)

    def fresh(self, listpath):
        d = os.path.join(self.work, "run")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        shutil.copyfile(listpath, os.path.join(d, "files.bbs"))
        # Nothing of the copy, or of the last run's deletions, is left for
        # the kernel to write while the clock runs.
        os.sync()
        return d

    def run_one(self, who, listpath, timeout=None):
        d = self.fresh(listpath)
        secs, rss, rc = spawn(self.args.spawnloop, self.command(who, d), d, self.env,
                              os.path.join(self.work, "log.txt"), timeout)
        if secs is None:
            return d, None, rss
        if rc != 0:
            with open(os.path.join(self.work, "log.txt"), errors="replace") as f:
                tail = f.read()[-2000:]
            raise RuntimeError("%s ended with %d:\n%s" % (who, rc, tail))
        return d, secs, rss

    def results_of(self, who, d):
        inp, out = os.path.join(d, "files.bbs"), os.path.join(d, "nodesc.txt")
        if who.startswith(("cat", "dd")):
            return None
        return (sha(inp), os.path.getsize(inp),
                sha(out) if os.path.exists(out) else None)

    def run_case(self, case):
        plan = CASES[case]
        listpath = self.make_list(self.list_name(case), case)
        contenders = [c for c in plan.get("contenders", ALL) if c in self.args.contenders]
        contenders[1:1] = list(self.args.compare)
        rounds = self.args.rounds if "rounds" not in plan else min(plan["rounds"], self.args.rounds)
        log("case %s (%s): %s, %.1f MB" % (case, plan["desc"], os.path.basename(listpath),
                                           os.path.getsize(listpath) / 1e6))
        # The peers count only when their two files are filsift's, byte for byte.
        # A peer that takes too long is stopped and left out.
        ref = None
        checked = []
        left_out = {}
        for who in contenders:
            d, secs, _ = self.run_one(who, listpath, None if who == "filsift" else self.args.timeout)
            if secs is None:
                left_out[who] = "stopped after %g s" % self.args.timeout
                log("  %s: %s; left out" % (who, left_out[who]))
                continue
            res = self.results_of(who, d)
            if who == "filsift":
                ref = res
                checked.append(who)
            elif res is None or res == ref:
                checked.append(who)
            else:
                left_out[who] = "output differs from filsift's"
                log("  %s: %s; left out" % (who, left_out[who]))
        times = {w: [] for w in checked}
        rss = {w: [] for w in checked}
        for r in range(rounds):
            for who in checked:
                _, secs, kib = self.run_one(who, listpath)
                times[who].append(secs)
                rss[who].append(kib)
            log("  round %d: %s" % (r + 1, "  ".join("%s %.3f" % (w, times[w][-1]) for w in checked)))
        shutil.rmtree(os.path.join(self.work, "run"), ignore_errors=True)
        f = statistics.median(times["filsift"])
        rows = {}
        for who in checked:
            m = statistics.median(times[who])
            rows[who] = dict(median_s=round(m, 4), min_s=round(min(times[who]), 4),
                             max_s=round(max(times[who]), 4), ratio=round(m / f, 3),
                             peak_kib=max(rss[who]))
        return dict(list=os.path.basename(listpath), bytes=os.path.getsize(listpath),
                    desc=plan["desc"], rounds=rounds, verified=checked,
                    left_out=left_out, rows=rows)

    # ---- start-up and batch ------------------------------------------------

    def loop(self, n, argv, cwd):
        out = subprocess.run([self.args.spawnloop, str(n), *argv], cwd=cwd, env=self.env,
                             check=True, capture_output=True, text=True, start_new_session=True)
        secs, kib, _ = out.stdout.split()
        return float(secs) / n, int(kib)

    def startup(self):
        d = os.path.join(self.work, "start")
        os.makedirs(d, exist_ok=True)
        n = 200
        true = shutil.which("true")
        builds = {"filsift": self.args.filsift, **self.args.compare}
        got = {w: [] for w in list(builds) + ["true"]}
        for _ in range(self.args.rounds):
            for who, path in builds.items():
                got[who].append(self.loop(n, [path, os.path.join(d, "missing.bbs"),
                                              os.path.join(d, "out.txt")], d))
            got["true"].append(self.loop(n, [true], d))
        ms = {w: statistics.median(x[0] for x in v) * 1e3 for w, v in got.items()}
        log("start-up: " + ", ".join("%s %.3f ms" % (w, m) for w, m in ms.items()))
        res = dict(filsift_ms=round(ms["filsift"], 4), true_ms=round(ms["true"], 4),
                   ratio=round(ms["filsift"] / ms["true"], 3), runs_per_round=n,
                   filsift_peak_kib=max(x[1] for x in got["filsift"]),
                   true_peak_kib=max(x[1] for x in got["true"]))
        for who in self.args.compare:
            res[who] = dict(ms=round(ms[who], 4), ratio=round(ms[who] / ms["true"], 3))
        return res

    def batch(self):
        d0 = os.path.join(self.work, "batch")
        os.makedirs(d0, exist_ok=True)
        listpath = os.path.join(d0, "files.bbs")
        subprocess.run([sys.executable, GEN, "--entries", str(self.args.batch_entries), "--seed",
                        str(self.args.seed), "-o", listpath], check=True, capture_output=True)
        script = os.path.join(d0, "nop.sh")
        with open(script, "w") as f:
            f.write("# does nothing with the file named in $1\nexit 0\n")
        env = dict(self.env, COMSPEC=self.sh)
        whole, runner, bare = [], [], []
        described = None
        for _ in range(self.args.rounds):
            logp = os.path.join(self.work, "log.txt")
            # The same run without the batch file: what the run costs besides
            # the runner (start, pass, flushes, replacement), taken off so
            # that the runner's own cost per entry stands against the loop.
            d = self.fresh(listpath)
            plain, _, rc = spawn(self.args.spawnloop, [self.args.filsift, "files.bbs", "nodesc.txt"],
                                 d, env, logp)
            if rc != 0:
                raise RuntimeError("filsift without a batch file ended with %d" % rc)
            d = self.fresh(listpath)
            argv = [self.args.filsift, "files.bbs", "nodesc.txt", "=" + script]
            secs, _, rc = spawn(self.args.spawnloop, argv, d, env, logp)
            with open(logp, errors="replace") as f:
                text = f.read()
            if rc != 0:
                raise RuntimeError("filsift with a batch file ended with %d:\n%s" % (rc, text[-2000:]))
            described = int(re.search(r"Total descriptions retained in input:\s+(\d+)", text).group(1))
            whole.append(secs / described)
            runner.append((secs - plain) / described)
            bare.append(self.loop(described, [self.sh, script, "FILE.ZIP"], d0)[0])
        shutil.rmtree(os.path.join(self.work, "run"), ignore_errors=True)
        fw, fr, fb = statistics.median(whole), statistics.median(runner), statistics.median(bare)
        log("batch: filsift %.3f ms per described entry (the runner alone %.3f ms), posix_spawn loop"
            " of %s %.3f ms" % (fw * 1e3, fr * 1e3, self.sh, fb * 1e3))
        return dict(entries=described, filsift_ms_per_entry=round(fw * 1e3, 4),
                    runner_ms_per_entry=round(fr * 1e3, 4),
                    spawn_loop_ms_per_entry=round(fb * 1e3, 4), ratio=round(fr / fb, 3),
                    whole_run_ratio=round(fw / fb, 3), interpreter=self.sh)


def targets(res):
    t = {}
    base = res["cases"].get("base")
    if base:
        rows = base["rows"]
        if "cat+sync" in rows:
            t["filsift <= 1.4x cat+sync"] = 1 / rows["cat+sync"]["ratio"] <= 1.4
        if "mawk" in rows:
            t["mawk >= 5x filsift"] = rows["mawk"]["ratio"] >= 5
        if "perl" in rows:
            t["perl >= 7x filsift"] = rows["perl"]["ratio"] >= 7
        t["filsift peak < 8 MiB"] = rows["filsift"]["peak_kib"] < 8 * 1024
    big = res["cases"].get("big")
    if big:
        t["filsift peak < 8 MiB at 10x"] = big["rows"]["filsift"]["peak_kib"] < 8 * 1024
    for case in ("lf", "cr", "long", "huge"):
        c = res["cases"].get(case)
        if c and "cat+sync" in c["rows"]:
            t["%s: filsift <= 1.4x cat+sync" % case] = 1 / c["rows"]["cat+sync"]["ratio"] <= 1.4
    if "startup" in res:
        t["start-up <= 1.3x true"] = res["startup"]["ratio"] <= 1.3
    if "batch" in res:
        t["batch <= spawn loop"] = res["batch"]["ratio"] <= 1.0
    return t


def table(res):
    lines = []
    for case, c in res["cases"].items():
        lines.append("")
        lines.append("%s: %s, %.1f MB, median of %d" % (case, c["desc"], c["bytes"] / 1e6, c["rounds"]))
        lines.append("  %-12s %9s %9s %9s %8s %10s" % ("", "median s", "min s", "max s",
                                                     "x filsift", "peak MiB"))
        for who, r in c["rows"].items():
            lines.append("  %-12s %9.3f %9.3f %9.3f %8.2f %10.1f" % (
                who, r["median_s"], r["min_s"], r["max_s"], r["ratio"], r["peak_kib"] / 1024))
        for who, why in c["left_out"].items():
            lines.append("  %-12s left out: %s" % (who, why))
    if "startup" in res:
        s = res["startup"]
        lines += ["", "start-up (run ending at the input probe): filsift %.3f ms, true %.3f ms, %.2fx;"
                  " peak %.1f MiB (true %.1f MiB)"
                  % (s["filsift_ms"], s["true_ms"], s["ratio"], s["filsift_peak_kib"] / 1024,
                     s["true_peak_kib"] / 1024)]
        for who in res.get("compare", []):
            if who in s:
                lines.append("  %s: %.3f ms, %.2fx" % (who, s[who]["ms"], s[who]["ratio"]))
    if "batch" in res:
        b = res["batch"]
        lines += ["batch runner, %d described entries: %.3f ms per entry, posix_spawn loop %.3f ms,"
                  " %.2fx; the whole run %.3f ms per entry, %.2fx"
                  % (b["entries"], b["runner_ms_per_entry"], b["spawn_loop_ms_per_entry"], b["ratio"],
                     b["filsift_ms_per_entry"], b["whole_run_ratio"])]
    lines += ["", "targets:"]
    for k, v in res["targets"].items():
        lines.append("  %-34s %s" % (k, "met" if v else "NOT met"))
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--filsift", default=os.path.join(ROOT, "build", "filsift"))
    p.add_argument("--spawnloop", required=True, help="the posix_spawn loop helper")
    p.add_argument("--entries", type=int, default=1_000_000)
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--cases", default=",".join(list(CASES) + ["startup", "batch"]),
                   help="comma-separated (default: %(default)s)")
    p.add_argument("--contenders", default=",".join(ALL))
    p.add_argument("--compare", action="append", default=[], metavar="LABEL=PATH",
                   help="another filsift build to time beside the first, as contender LABEL")
    p.add_argument("--timeout", type=float, default=120,
                   help="seconds after which a peer's run is stopped and the peer left out")
    p.add_argument("--batch-entries", type=int, default=1000)
    p.add_argument("--check", action="store_true",
                   help="exit with 1 when a peer's files differ from filsift's (a smoke test)")
    p.add_argument("--workdir", help="scratch directory; kept, and its lists reused (default: "
                   "a new one under $TMPDIR, removed at the end)")
    args = p.parse_args()
    args.filsift = os.path.abspath(args.filsift)
    args.contenders = args.contenders.split(",")
    compare = {}
    for c in args.compare:
        label, sep, path = c.partition("=")
        if not sep or not label or label in ALL:
            p.error("--compare wants LABEL=PATH with a new label")
        compare[label] = os.path.abspath(path)
    args.compare = compare
    names = args.cases.split(",")
    for n in names:
        if n not in CASES and n not in ("startup", "batch"):
            p.error("unknown case " + n)
    own = args.workdir is None
    args.workdir = os.path.abspath(args.workdir or tempfile.mkdtemp(prefix="filsift-bench-"))
    os.makedirs(args.workdir, exist_ok=True)
    b = Bench(args)
    res = dict(machine=dict(host=platform.node(), kernel=platform.release(),
                            cpus=os.cpu_count(), python=platform.python_version()),
               filsift=args.filsift, compare=args.compare, entries=args.entries, seed=args.seed, cases={})
    try:
        for n in names:
            if n in CASES:
                res["cases"][n] = b.run_case(n)
        if "startup" in names:
            res["startup"] = b.startup()
        if "batch" in names:
            res["batch"] = b.batch()
    finally:
        if own:
            shutil.rmtree(args.workdir, ignore_errors=True)
    res["targets"] = targets(res)
    print(table(res))
    print(json.dumps(res, separators=(",", ":")))
    if args.check:
        differ = ["%s: %s" % (n, who) for n, c in res["cases"].items()
                  for who, why in c["left_out"].items() if why.startswith("output differs")]
        if differ:
            log("files differ from filsift's: " + ", ".join(differ))
            sys.exit(1)


if __name__ == "__main__":
    main()
