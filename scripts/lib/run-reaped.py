#!/usr/bin/env python3
"""Runs the installer and waits for every program it leads to, with their exit statuses.

  run-reaped.py --statuses <file> [--cwd <folder>] [--timeout <s>] [--grace <s>] [--follow <s>] -- <command>...

The installer hands over to the updater, and the updater to the casino host;
each goes on after its parent has ended. This script makes itself the
"subreaper" of everything it starts (prctl PR_SET_CHILD_SUBREAPER), so such a
program becomes its child when its parent ends, and its exit status is seen
here instead of being lost to init.

--timeout: when the installer still runs after this many seconds it gets
SIGTERM, and SIGKILL when it still runs --grace seconds later. --follow: the
programs that outlive the installer get this long (from the installer's end)
before they are ended the same way; 0 waits without a limit.

The statuses file (JSON) holds the installer's status, whether the run sent it
SIGTERM or SIGKILL, and the status of every other program in the order they
ended. A status is {"exit": n} or {"signal": n}. The script's own exit code is
0 once the statuses are written.
"""
import argparse
import ctypes
import json
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("run-reaped.py: cannot become the subreaper of the programs (prctl: %s)"
                 % os.strerror(ctypes.get_errno()))


def status_of(wait_status):
    if os.WIFSIGNALED(wait_status):
        return {"signal": os.WTERMSIG(wait_status)}
    return {"exit": os.WEXITSTATUS(wait_status)}


def name_of(pid):
    """The program of a child that has ended but is not reaped yet (its comm stays readable)."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def children():
    """The pids of this process's children, adopted ones and ended ones not yet reaped included."""
    found = []
    me = str(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == me:
            found.append(int(entry))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--statuses", required=True)
    parser.add_argument("--timeout", type=float, default=0)
    parser.add_argument("--grace", type=float, default=10)
    parser.add_argument("--follow", type=float, default=0)
    parser.add_argument("--cwd", help="the folder the command starts in")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    become_subreaper()
    # Children from before the start (a shell's "exec" into this script hands
    # on what the shell had started, such as the tee of a process
    # substitution) are not the run's: they are neither waited for nor ended.
    earlier = set(children())
    try:
        installer = subprocess.Popen(args.command, cwd=args.cwd)
    except OSError as error:
        sys.exit("run-reaped.py: cannot start %s: %s" % (args.command[0], error.strerror))
    result = {"installer": None, "signalled": False, "killed": False, "programs": [], "ended_by_the_run": []}
    started = time.monotonic()
    installer_ended = None
    term_sent = follow_term = None
    follow_kill = False
    while True:
        # Reap whatever has ended: the installer, or a program adopted from it.
        try:
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        except ChildProcessError:
            break
        if info is not None and info.si_pid in earlier:
            os.waitpid(info.si_pid, 0)
            earlier.discard(info.si_pid)
            continue
        if info is None and installer_ended is not None and set(children()) <= earlier:
            break
        if info is not None:
            name = name_of(info.si_pid)
            pid, wait_status = os.waitpid(info.si_pid, 0)
            if pid == installer.pid:
                installer.returncode = 0  # reaped here, not by Popen
                result["installer"] = status_of(wait_status)
                installer_ended = time.monotonic()
            else:
                result["programs"].append({"name": name, "pid": pid, **status_of(wait_status)})
            continue
        now = time.monotonic()
        if installer_ended is None:
            if args.timeout > 0 and term_sent is None and now - started >= args.timeout:
                os.kill(installer.pid, signal.SIGTERM)
                result["signalled"] = True
                term_sent = now
            elif term_sent is not None and not result["killed"] and now - term_sent >= args.grace:
                os.kill(installer.pid, signal.SIGKILL)
                result["killed"] = True
        elif args.follow > 0 and now - installer_ended >= args.follow:
            # Programs that outlived the time they had: ended by the run, and said so.
            left = [pid for pid in children() if pid not in earlier]
            if follow_term is None:
                for pid in left:
                    result["ended_by_the_run"].append(name_of(pid))
                    os.kill(pid, signal.SIGTERM)
                follow_term = now
            elif not follow_kill and now - follow_term >= args.grace:
                for pid in left:
                    os.kill(pid, signal.SIGKILL)
                follow_kill = True
        time.sleep(0.05)

    with open(args.statuses + ".tmp", "w") as f:
        json.dump(result, f, indent=1)
    os.replace(args.statuses + ".tmp", args.statuses)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        # Ctrl-C reached the programs as well; what they do with it is theirs.
        sys.exit("run-reaped.py: interrupted")
