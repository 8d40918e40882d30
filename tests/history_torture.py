#!/usr/bin/env python3
"""Sessions side by side on one machine's history, killed and starved: each of SESSIONS slots
types COMMANDS commands through interactive kivsh sessions that are killed (SIGKILL) at random
moments and started again (on the commands the killed one had not started), with a small
KIVSH_HISTSIZE so that trims run all the time; half of the slots run under a file size limit
(`ulimit -f`), and the disk fills up and empties again at random (a small tmpfs when this may
mount one, else a preloaded write() that fails with ENOSPC while the disk is "full"). At the end
the limits are lifted and each slot's last session types one more command and ends.

Amid the writes, as often as it can be read, and afterwards, the history file holds every command
that started exactly once and whole, in its slot's order, save the oldest a trim dropped; a
command its killed session had not yet written (its write failed and it was killed before the
next) is the only one missing, and only when the session said its write failed. Every end record
follows its command's record, nothing else is in the file, and a new session reads it without a
warning.

usage: history_torture.py KIVSH ECHOLOG_SO
  KIVSH_TORTURE_SESSIONS (32), KIVSH_TORTURE_COMMANDS (200) and KIVSH_TORTURE_SEED (random)
  change the run; KIVSH_TORTURE_DISK=preload fills the disk by the preload even where a tmpfs
  could be mounted.
"""
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SESSIONS = int(os.environ.get("KIVSH_TORTURE_SESSIONS", "32"))
COMMANDS = int(os.environ.get("KIVSH_TORTURE_COMMANDS", "200"))
SEED = int(os.environ.get("KIVSH_TORTURE_SEED", str(random.randrange(1 << 30))))
KEEP = 40  # KIVSH_HISTSIZE: a trim once the file passes 160 lines
FILE_LIMIT = 12 * 1024  # the limited slots' `ulimit -f`, in bytes: above a trimmed file, below a full one
TMPFS_SIZE = "4m"

# A preloaded write() that fails, at random, while the file $TORTURE_FULL names exists, when it
# would grow a regular file: at once with ENOSPC, or after writing part of what it was given, as a
# disk filling up does. Bytes written over within the file take no more room, and never fail.
SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
ssize_t write(int fd, const void *bytes, size_t size) {
  static ssize_t (*real)(int, const void *, size_t);
  if (real == NULL)
    real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  const char *full = getenv("TORTURE_FULL");
  struct stat held;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (full != NULL && access(full, F_OK) == 0 && fstat(fd, &held) == 0 &&
      S_ISREG(held.st_mode) && ((fcntl(fd, F_GETFL) & O_APPEND) || at + (off_t)size > held.st_size)) {
    int pick = rand() % 3;
    if (pick == 0) {
      errno = ENOSPC;
      return -1;
    }
    if (pick == 1 && size > 1)
      return real(fd, bytes, size / 2);
  }
  return real(fd, bytes, size);
}
"""


class Failure(Exception):
    pass


def fail(why):
    raise Failure(why)


# Every kivsh started, so that none outlives a run that failed.
LIVE = []


def command_text(slot, n, rng):
    """The command numbered `n` of `slot`: it prints its name, s<slot>-<n>, first."""
    name = f"s{slot}-{n}"
    pick = rng.randrange(10)
    if pick == 0:
        return f"if true\nthen echo {name}\nfi"
    if pick == 1:
        return f"echo {name} '{'x' * rng.randrange(500, 3000)}' > /dev/null; echo {name}"
    if pick == 2:
        return f"echo {name} 'a\tb\\\\c'"
    if pick == 3 and rng.randrange(5) == 0:  # long enough for others to trim its record away
        return f"sleep 0.05; echo {name}"
    return f"echo {name}"


class Disk:
    """Fills the state folder's disk and empties it again: a tmpfs filled by a file, or the
    preload's flag file."""

    def __init__(self, root, state, kivsh_env):
        self.mounted = False
        self.filler = os.path.join(state, ".filler")
        self.flag = os.path.join(root, "full")
        if os.environ.get("KIVSH_TORTURE_DISK") != "preload" and os.geteuid() == 0 and subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=" + TMPFS_SIZE + ",mode=0700", "tmpfs", state],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            self.mounted = True
            return
        shim_c, shim = os.path.join(root, "enospc.c"), os.path.join(root, "enospc.so")
        with open(shim_c, "w") as out:
            out.write(SHIM)
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim, shim_c, "-ldl"], check=True)
        kivsh_env.update({"LD_PRELOAD": shim, "TORTURE_FULL": self.flag,
                          "ASAN_OPTIONS": "verify_asan_link_order=0"})

    def fill(self):
        if not self.mounted:
            open(self.flag, "w").close()
            return
        try:
            with open(self.filler, "wb", buffering=0) as out:
                block = b"\0" * 65536
                while True:
                    out.write(block)
        except OSError:
            pass

    def empty(self):
        for path in (self.flag, self.filler):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass

    def release(self, state):
        self.empty()
        if self.mounted:
            subprocess.run(["umount", "--lazy", state], check=True)


class Session:
    """One kivsh process of a slot, its output read as it comes."""

    def __init__(self, kivsh, plugin, env, first, limited):
        def limit():
            if limited:
                resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, resource.RLIM_INFINITY))

        self.first = first
        self.sent = first  # the commands before this one have been typed
        self.process = subprocess.Popen([kivsh, "-i", "--plugin", plugin], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, preexec_fn=limit)
        LIVE.append(self.process)
        self.output = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.output.append(line.decode(errors="replace").rstrip("\n"))

    def type(self, texts):
        try:
            self.process.stdin.write("".join(t + "\n" for t in texts).encode())
            self.process.stdin.flush()
        except BrokenPipeError:
            pass
        self.sent += len(texts)

    def end(self, kill):
        if kill:
            self.process.kill()
        else:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail(f"a session (commands from {self.first}) did not end")
        self.reader.join()
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass


def account(slot, session, killed, expected):
    """What the ended session's output says of its commands: `expected` gets, for each command it
    typed, "must" (it ran), "unsaved" (it ran while the session's writes failed, and the session
    was killed before one worked again), "may" (the one a kill may have cut off between its record
    and its output) or "never"."""
    ran, failed_from, skipped = session.first - 1, None, 0
    name = re.compile(rf"^s{slot}-(\d+)\b")
    for line in session.output:
        found = name.match(line)
        if found:
            ran = int(found.group(1))
        elif line.startswith("kivsh:") and "is not saved yet" in line:
            failed_from = ran + 1  # the command whose record was about to be written
        elif line.startswith("kivsh:") and "no command kivsh can read left out" in line:
            skipped += 1  # the torn start of a record, which a kill cut short
        elif line.startswith("kivsh:") and "is not trimmed" not in line or "ERROR" in line:
            fail(f"slot {slot} said: {line}")
    if not killed and ran != session.sent - 1:
        fail(f"slot {slot}: a session typed up to {session.sent - 1} but ran up to {ran}")
    for n in range(session.first, session.sent):
        if n <= ran:
            expected[n] = "unsaved" if killed and failed_from is not None and n >= failed_from \
                else "must"
        else:
            expected[n] = "may" if killed and n == ran + 1 else "never"
    return failed_from is not None, skipped, ran


def typing(expected, lock, first, end):
    """Marks the commands from `first` to before `end` as typed into a running session."""
    with lock:
        for n in range(first, end):
            expected[n] = "running"


def tally(counts, said):
    """Counts what a session said; the last command it ran."""
    with counts["lock"]:
        counts["warned"] += said[0]
        counts["skipped"] += said[1]
    return said[2]


def run_slot(slot, kivsh, plugin, env, rng, texts, expected, ready, go, counts, problems):
    try:
        limited = slot % 2 == 1
        n = 0
        while True:
            session = Session(kivsh, plugin, env, n, limited)
            burst = min(COMMANDS - n, rng.randrange(1, 60))
            typing(expected, counts["lock"], n, n + burst)
            session.type(texts[n:n + burst])
            n += burst
            if n == COMMANDS:
                break
            time.sleep(rng.random() * 0.03)
            session.end(kill=True)
            counts["killed"] += 1
            # The commands after the one the kill may have cut off never started: typed again.
            with counts["lock"]:
                said = account(slot, session, True, expected)
            n = min(n, tally(counts, said) + 2)
        # The last session waits for the limits to be lifted, then types its final command.
        ready.release()
        go.wait()
        if limited:
            resource.prlimit(session.process.pid, resource.RLIMIT_FSIZE,
                             (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        typing(expected, counts["lock"], n, n + 1)
        session.type(texts[n:n + 1])
        session.end(kill=False)
        with counts["lock"]:
            said = account(slot, session, False, expected)
        tally(counts, said)
    except Exception as problem:  # reported by the main thread, which ends the run (Failure too)
        problems.append(f"slot {slot}: {problem!r}")
        ready.release()


def unescaped(field):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), field)


def check(content, texts, expected):
    """The file's `content` against what the sessions did: its commands, its empty lines and its
    torn records. Commands still "running" in a session are not looked for."""
    commands, ids, empty, torn = {}, set(), 0, 0
    order = {slot: [] for slot in texts}
    lines = content.split(b"\n")
    if lines[-1] != b"":
        if not (lines[-1].startswith(b"#\\") or lines[-1] == b"#"):
            fail(f"the file ends in an unended line that is no record: {lines[-1]!r}")
        torn += 1  # a killed session's write cut short, which the next append is glued onto
    for number, raw in enumerate(lines[:-1], 1):
        line = raw.decode()
        while line.startswith("#"):
            glued = re.search(r"(?<=.)#\\\d+\t", line)
            if not glued:
                break
            torn += 1
            line = line[glued.start():]
        if line == "":
            empty += 1
            continue
        fields = line.split("\t")
        if fields[:2] == ["#\\1", "cmd"] and len(fields) == 7:
            text = unescaped(fields[6])
            found = re.match(r"(?:if true\nthen |sleep [.\d]+; )?echo s(\d+)-(\d+)\b", text)
            slot, n = (int(found.group(1)), int(found.group(2))) if found else (None, None)
            if slot not in texts or n >= len(texts[slot]) or texts[slot][n] != text:
                fail(f"line {number} holds no command typed whole: {line!r}")
            if (slot, n) in commands:
                fail(f"line {number}: s{slot}-{n} is in the file twice")
            if fields[2] in ids:
                fail(f"line {number}: the id {fields[2]} is in the file twice")
            commands[(slot, n)] = text
            ids.add(fields[2])
            order[slot].append(n)
        elif fields[:2] == ["#\\1", "end"] and len(fields) == 5:
            if fields[2] not in ids:
                fail(f"line {number}: an end record without its command before it: {line!r}")
        else:
            fail(f"line {number} is no record of a session's: {line!r}")
    for slot, numbers in order.items():
        if numbers != sorted(numbers):
            fail(f"slot {slot}'s commands are out of their order: {numbers}")
        oldest = numbers[0] if numbers else len(texts[slot])  # a trim dropped those before it
        for n in range(oldest, len(texts[slot])):
            what, there = expected[slot].get(n), (slot, n) in commands
            if what == "must" and not there:
                fail(f"s{slot}-{n} ran but is not in the file (the slot's oldest there: {oldest})")
            if what == "never" and there:
                fail(f"s{slot}-{n} never ran but is in the file")
    return commands, empty, torn


def snapshot(folder, texts, expected, lock):
    """Checks the history file as it is now, amid the sessions' writes, against what the sessions
    that ended did, so that a loss is seen before a trim takes its place away."""
    # Read while no session is started on new commands, which would not be known yet.
    with lock:
        known = {slot: dict(e) for slot, e in expected.items()}
        files = []
        for name in os.listdir(folder):
            if re.fullmatch(r"history-[0-9a-f]{32}", name):
                with open(os.path.join(folder, name), "rb") as f:
                    files.append(f.read())
    for content in files:
        check(content, texts, known)


def main():
    kivsh, plugin = (os.path.abspath(path) for path in sys.argv[1:3])
    began = time.monotonic()
    root = tempfile.mkdtemp()
    state, home = os.path.join(root, "state"), os.path.join(root, "home")
    for folder in (state, home):
        os.makedirs(folder, mode=0o700)
    # Empty prompts: a session on a pipe shows them, and its output is read line by line.
    env = {"HOME": home, "XDG_STATE_HOME": state, "PATH": "/usr/bin:/bin", "LC_ALL": "C",
           "KIVSH_HISTSIZE": str(KEEP), "PS1": "", "PS2": ""}
    disk = Disk(root, state, env)
    try:
        rng = random.Random(SEED)
        texts = {slot: [command_text(slot, n, rng) for n in range(COMMANDS + 1)]
                 for slot in range(SESSIONS)}
        expected = {slot: {} for slot in range(SESSIONS)}
        counts = {"killed": 0, "warned": 0, "skipped": 0, "full": 0, "lock": threading.Lock()}
        ready, go, problems = threading.Semaphore(0), threading.Event(), []
        threads = [threading.Thread(target=run_slot, daemon=True, args=(
            slot, kivsh, plugin, env, random.Random(rng.random()), texts[slot], expected[slot],
            ready, go, counts, problems)) for slot in range(SESSIONS)]
        for thread in threads:
            thread.start()
        waiting = 0
        looking = threading.Event()
        snapshots = []

        def look():
            folder = os.path.join(state, "kivsh")
            while not looking.is_set():
                try:
                    if os.path.isdir(folder):
                        snapshot(folder, texts, expected, counts["lock"])
                        snapshots.append(None)
                except Failure as failure:
                    problems.append(f"amid the writes: {failure}")
                    return
                time.sleep(0.002)

        looker = threading.Thread(target=look, daemon=True)
        looker.start()
        while waiting < SESSIONS and not problems:
            time.sleep(rng.random() * 0.02)
            disk.fill()
            counts["full"] += 1
            time.sleep(rng.random() * 0.01)
            disk.empty()
            while ready.acquire(blocking=False):
                waiting += 1
        go.set()
        for thread in threads:
            thread.join()
        looking.set()
        looker.join()
        if problems:
            fail("; ".join(problems))

        files = sorted(os.listdir(os.path.join(state, "kivsh")))
        machine = [name for name in files if re.fullmatch(r"history-[0-9a-f]{32}", name)]
        temporaries = [name for name in files if ".trim-" in name]
        if len(machine) != 1 or len(files) != 1 + len(temporaries):
            fail(f"the history folder holds {files}")
        with open(os.path.join(state, "kivsh", machine[0]), "rb") as f:
            commands, empty, torn = check(f.read(), texts, expected)
        musts = sum(what == "must" for e in expected.values() for what in e.values())
        if len(commands) < min(KEEP, musts):
            fail(f"only {len(commands)} commands are in the file")
        listing = subprocess.run([kivsh, "-i", "--plugin", plugin], input=b"history\n", env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if listing.returncode != 0 or b"kivsh:" in listing.stderr and not torn:
            fail(f"a new session said {listing.stderr!r} and ended with {listing.returncode}")
        # The newest records of the file load; an end whose command is older takes a line too.
        entries = listing.stdout.decode().rstrip("\n").split("\n    ")[1:-1]
        if not min(KEEP, len(commands)) // 2 <= len(entries) <= min(KEEP, len(commands)) or \
                len(set(entries)) != len(entries) or not set(entries) <= set(commands.values()):
            fail(f"a new session listed {entries}")
    except Failure as failure:
        print(f"history_torture (KIVSH_TORTURE_SEED={SEED}): {failure}", file=sys.stderr)
        sys.exit(1)
    finally:
        for process in LIVE:
            if process.poll() is None:
                process.kill()
                process.wait()
        disk.release(state)
        shutil.rmtree(root)
    started = sum(what in ("must", "unsaved") for e in expected.values() for what in e.values())
    print(f"{SESSIONS} slots x {COMMANDS} commands in {time.monotonic() - began:.1f} s "
          f"({'tmpfs' if disk.mounted else 'ENOSPC preload'}): {started} ran, "
          f"{counts['killed']} sessions killed, {len(temporaries)} of them during a trim, "
          f"{counts['warned']} said a write failed, {counts['skipped']} skipped a torn record, "
          f"the disk full {counts['full']} times, {len(snapshots)} looks at the file amid the "
          f"writes; "
          f"{len(commands)} commands, {empty} empty lines and "
          f"{torn} torn records in the file")


if __name__ == "__main__":
    main()
