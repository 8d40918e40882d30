#!/usr/bin/env python3
"""Two machines share one history through Syncthing: two instances on loopback (configuration
folders of their own; discovery, relays and NAT traversal off), each sharing its machine's
history folder with the other. Sessions on both machines, each machine with its own id, append
while the engine syncs; once both instances say the folder is idle and in sync, a session on
each machine lists the history, and both list the same union in the same order, every command
once. The whole run is bounded: a Syncthing that never syncs fails it with its state.

usage: syncthing_test.py SYNCTHING KIVSH ECHOLOG_SO
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

FOLDER_ID = "kivsh-history"
DEADLINE_S = 60
SESSIONS_PER_MACHINE = 2
COMMANDS_PER_SESSION = 30
PAUSE_S = 0.04  # between a session's commands, so that appends go on across several syncs


def fail(why):
    print("syncthing_test: " + why, file=sys.stderr)
    sys.exit(1)


def free_ports(count):
    """Ports free on 127.0.0.1 now, all distinct."""
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class Machine:
    """A machine of the test: a HOME, a state folder (where its history folder and its id are)
    and a Syncthing home, all under `root`."""

    def __init__(self, root, name, listen_port, gui_port):
        self.name = name
        self.root = os.path.join(root, name)
        self.home = os.path.join(self.root, "home")
        self.state = os.path.join(self.root, "state")
        self.history = os.path.join(self.state, "kivsh")
        self.syncthing_home = os.path.join(self.root, "syncthing")
        self.listen_port = listen_port
        self.gui_port = gui_port
        self.api_key = "kivsh-test-" + name
        self.device_id = None
        self.monitor = None
        for folder in (self.home, self.history):
            os.makedirs(folder, mode=0o700)
        open(os.path.join(self.history, ".stfolder"), "w").close()

    def environment(self):
        # Empty prompts, so that a session's standard error holds only what it warns of.
        return {"HOME": self.home, "XDG_STATE_HOME": self.state, "PATH": "/usr/bin:/bin",
                "LC_ALL": "C", "STNOUPGRADE": "1", "STNODEFAULTFOLDER": "1", "PS1": "", "PS2": ""}


def generate(syncthing, machine):
    subprocess.run([syncthing, "generate", "--home=" + machine.syncthing_home,
                    "--no-default-folder", "--skip-port-probing"], env=machine.environment(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=30)
    with open(os.path.join(machine.syncthing_home, "config.xml")) as config:
        machine.device_id = re.search(r'<device id="([A-Z0-9-]+)"', config.read()).group(1)


def write_config(machine, other):
    devices = "".join(
        f'<device id="{m.device_id}" name="{m.name}" compression="metadata" introducer="false">'
        f"<address>{address}</address><autoAcceptFolders>false</autoAcceptFolders></device>"
        for m, address in ((machine, "dynamic"), (other, f"tcp://127.0.0.1:{other.listen_port}")))
    config = f"""<configuration version="36">
<folder id="{FOLDER_ID}" label="history" path="{machine.history}" type="sendreceive"
  rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false">
  <device id="{machine.device_id}"></device><device id="{other.device_id}"></device>
  <minDiskFree unit="%">0</minDiskFree><markerName>.stfolder</markerName>
</folder>
{devices}
<gui enabled="true" tls="false"><address>127.0.0.1:{machine.gui_port}</address>
  <apikey>{machine.api_key}</apikey></gui>
<options>
  <listenAddress>tcp://127.0.0.1:{machine.listen_port}</listenAddress>
  <globalAnnounceEnabled>false</globalAnnounceEnabled>
  <localAnnounceEnabled>false</localAnnounceEnabled>
  <relaysEnabled>false</relaysEnabled><natEnabled>false</natEnabled>
  <urAccepted>-1</urAccepted><crashReportingEnabled>false</crashReportingEnabled>
  <autoUpgradeIntervalH>0</autoUpgradeIntervalH><startBrowser>false</startBrowser>
  <minHomeDiskFree unit="%">0</minHomeDiskFree><setLowPriority>false</setLowPriority>
  <reconnectionIntervalS>1</reconnectionIntervalS>
</options>
</configuration>
"""
    with open(os.path.join(machine.syncthing_home, "config.xml"), "w") as out:
        out.write(config)


def start(syncthing, machine):
    log = open(os.path.join(machine.root, "syncthing.log"), "w")
    machine.monitor = subprocess.Popen(
        [syncthing, "serve", "--home=" + machine.syncthing_home, "--no-browser", "--no-restart"],
        env=machine.environment(), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
        start_new_session=True)
    log.close()


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def stop(machine):
    """Ends the instance's monitor and the Syncthing it started, each by its pid."""
    if machine.monitor is None:
        return
    for pid in children_of(machine.monitor.pid) + [machine.monitor.pid]:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    machine.monitor.wait()
    machine.monitor = None


def rest(machine, path, method="GET"):
    request = urllib.request.Request(f"http://127.0.0.1:{machine.gui_port}{path}", method=method,
                                     headers={"X-API-Key": machine.api_key})
    with urllib.request.urlopen(request, timeout=5) as answer:
        body = answer.read()
    return json.loads(body) if body else None


def folder_state(machine, other):
    """The folder's status on `machine`, and how complete `other` is as `machine` sees it."""
    status = rest(machine, f"/rest/db/status?folder={FOLDER_ID}")
    completion = rest(machine, f"/rest/db/completion?folder={FOLDER_ID}&device={other.device_id}")
    return status, completion


def in_sync(status, completion):
    return (status["state"] == "idle" and status["needTotalItems"] == 0 and
            status["globalBytes"] == status["localBytes"] and completion["completion"] == 100 and
            completion["needItems"] == 0)


def wait_until(began, what, ready):
    """Polls `ready` until it holds, failing once the test has run for DEADLINE_S."""
    problem = ""
    while time.monotonic() - began < DEADLINE_S:
        try:
            if ready():
                return
        except (OSError, ValueError, KeyError) as error:  # not listening yet
            problem = f" ({error})"
        time.sleep(0.1)
    fail(f"{what}: not after {DEADLINE_S} s{problem}")


def history_files(machine):
    """The history folder's files as a session reads them: name to contents, hidden ones left out."""
    files = {}
    for name in sorted(os.listdir(machine.history)):
        if not name.startswith("."):
            with open(os.path.join(machine.history, name), "rb") as f:
                files[name] = f.read()
    return files


def session(kivsh, plugin, machine, lines, pause):
    """An interactive session on `machine` typing `lines`, `pause` seconds apart: its output."""
    process = subprocess.Popen([kivsh, "-i", "--plugin", plugin], env=machine.environment(),
                               cwd=machine.home, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    out, errors = [], []
    readers = [threading.Thread(target=lambda: out.append(process.stdout.read())),
               threading.Thread(target=lambda: errors.append(process.stderr.read()))]
    for reader in readers:
        reader.start()
    for line in lines:
        process.stdin.write(line.encode() + b"\n")
        process.stdin.flush()
        time.sleep(pause)
    process.stdin.close()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    for reader in readers:
        reader.join()
    warnings = [w for w in errors[0].decode().splitlines() if w.startswith("kivsh:")]
    if process.returncode != 0 or warnings:
        raise RuntimeError(f"a session on {machine.name} ended with {process.returncode}: "
                           f"{warnings}")
    return out[0].decode()


def listing(kivsh, plugin, machine):
    """The history as a fresh session on `machine` lists it, without its own `history` line."""
    out = session(kivsh, plugin, machine, ["history"], 0)
    entries = [line[4:] for line in out.splitlines()[1:]]
    if entries[-1:] != ["history"]:
        fail(f"{machine.name} listed {entries}")
    return entries[:-1]


def main():
    syncthing = sys.argv[1]
    kivsh, plugin = (os.path.abspath(path) for path in sys.argv[2:4])
    began = time.monotonic()
    with tempfile.TemporaryDirectory() as root:
        ports = free_ports(4)
        a = Machine(root, "a", ports[0], ports[1])
        b = Machine(root, "b", ports[2], ports[3])
        try:
            for machine in (a, b):
                generate(syncthing, machine)
            for machine, other in ((a, b), (b, a)):
                write_config(machine, other)
                start(syncthing, machine)

            wait_until(began, "the instances connected", lambda: all(
                rest(m, "/rest/system/connections")["connections"][o.device_id]["connected"]
                for m, o in ((a, b), (b, a))))

            # Sessions type their commands, and more until each machine has received the other's
            # file while they type.
            synced = threading.Event()
            sent, threads, problems = {}, [], []

            def typed(machine, number, lines):
                def more():
                    while len(lines) < COMMANDS_PER_SESSION or not synced.is_set() and \
                            time.monotonic() - began < DEADLINE_S / 2:
                        lines.append(f"echo {machine.name}{number}-{len(lines)}")
                        yield lines[-1]
                try:
                    session(kivsh, plugin, machine, more(), PAUSE_S)
                except (RuntimeError, OSError, subprocess.SubprocessError) as problem:
                    problems.append(str(problem))

            for machine in (a, b):
                for s in range(SESSIONS_PER_MACHINE):
                    sent[(machine.name, s)] = []
                    threads.append(threading.Thread(
                        target=typed, args=(machine, s, sent[(machine.name, s)])))
                    threads[-1].start()
            while any(thread.is_alive() for thread in threads):
                if all(len(history_files(m)) == 2 for m in (a, b)):
                    synced.set()
                time.sleep(0.1)
            if problems:
                fail("; ".join(problems))
            if not synced.is_set():
                fail("neither machine received the other's file while the sessions typed")

            # Each instance looks at its folder once more, then both are polled until the folder
            # is idle and complete on both sides and the two folders hold the same files.
            seen = "not polled yet"
            while True:
                if time.monotonic() - began > DEADLINE_S:
                    fail(f"not in sync after {DEADLINE_S} s: {seen}; logs in "
                         f"{a.root}/syncthing.log, {b.root}/syncthing.log")
                try:
                    for machine in (a, b):
                        rest(machine, f"/rest/db/scan?folder={FOLDER_ID}", method="POST")
                    states = [folder_state(a, b), folder_state(b, a)]
                    files = [history_files(a), history_files(b)]
                    seen = json.dumps([[s["state"], s["needTotalItems"], c["completion"]]
                                       for s, c in states]) + " files " + json.dumps(
                        [{name: len(data) for name, data in f.items()} for f in files])
                    if all(in_sync(*state) for state in states) and files[0] == files[1] and \
                            len(files[0]) == 2:
                        break
                except (OSError, ValueError, KeyError) as error:  # not listening yet
                    seen = str(error)
                time.sleep(0.25)
        finally:
            stop(a)
            stop(b)

        try:
            on_a, on_b = listing(kivsh, plugin, a), listing(kivsh, plugin, b)
        except RuntimeError as problem:
            fail(str(problem))
        if on_a != on_b:
            fail(f"the machines list different histories:\n{on_a}\n{on_b}")
        every = sorted(line for lines in sent.values() for line in lines)
        if sorted(on_a) != every:
            fail(f"the listing is not every command once:\n{on_a}")
        for lines in sent.values():
            if [line for line in on_a if line in set(lines)] != lines:
                fail(f"a session's commands are listed out of their order:\n{on_a}")
    print(f"in sync after {time.monotonic() - began:.1f} s: {len(every)} commands, "
          "listed alike on both machines")


if __name__ == "__main__":
    main()
