#!/usr/bin/env python3
"""Checks the end of a demonstration run of scripts/run, step by step.

installed: every file of the chosen package's modules (and the language
module) is installed with the SHA-256 digest the signed server list gives,
modstatus.lst marks those modules installed, the server logged the
registration, the updater ran, and the casino host started when it is part of
the installation. connection-error / download-error: the installer showed that
error, nothing of the package was installed and the updater was not started.
"""
import argparse
import hashlib
import os
import re
import sys
import time


def log(text):
    print("   " + text, flush=True)


def fail(text):
    print("FAILED: " + text, flush=True)
    sys.exit(1)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def server_list(path):
    """Module name -> normal file names, and file name -> SHA-256, of srvmap.lst."""
    text = read(path)
    if text is None:
        fail("no server list at " + path)
    modules, digests, current = {}, {}, None
    for line in text.decode("utf-8", "replace").splitlines():
        line = line.strip()
        m = re.match(r"\{ = module, (.+)$", line)
        if m:
            current = m.group(1).strip()
            modules[current] = []
            continue
        if line == "}":
            current = None
            continue
        m = re.match(r"File = TRUE, ([^,]+),", line)
        if m and current:
            modules[current].append(m.group(1).strip())
        m = re.match(r"SHA256 = ([^,]+), ([0-9a-f]{64})$", line)
        if m:
            digests[m.group(1).strip()] = m.group(2)
    return modules, digests


def first_package(path):
    """The modules of the first package of the installer's package file."""
    text = read(path).decode("utf-8", "replace")
    block = re.search(r"\{ = GamePackage,[^\n]*\n(.*?)\}", text, re.S)
    return re.findall(r"Module = (\S+)", block.group(1)) if block else []


def statuses(paths):
    for path in paths:
        text = read(path)
        if text is not None:
            return {m.group(1).strip(): int(m.group(2))
                    for m in re.finditer(r"modstatus = ([^,\n]+), *(-?\d+)", text.decode("utf-8", "replace"))}
    return {}


def installed_copy(install, data, name):
    """The installation's copy of a file: relocated into the per-user data folder, or in place."""
    for path in (os.path.join(data, "Didiru") + install + "/" + name, os.path.join(install, name)):
        if os.path.exists(path):
            return path
    return None


def programs_running(install, names):
    running = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % pid)
        except OSError:
            continue
        exe = exe.replace(" (deleted)", "")
        if os.path.dirname(exe) == install and os.path.basename(exe) in names:
            running.append(os.path.basename(exe))
    return running


def sanitizer_check(base):
    """A sanitizer build's findings in the installer, the updater or the casino host."""
    text = (read(os.path.join(base, "programs.err")) or b"").decode("utf-8", "replace")
    found = re.search(r"ERROR: (?:Address|Leak|Undefined)Sanitizer|runtime error:", text)
    if found:
        fail("a sanitizer reported an error in the installed programs: " + found.group(0))


def check_terminated(args, install, data, base):
    """The run's time ran out: the installer got SIGTERM and must have ended through its own shutdown."""
    installer_log = (read(os.path.join(install, "logs", "log.txt")) or b"").decode("utf-8", "replace")
    if args.installer_exit == 137:
        fail("the installer ignored SIGTERM and was killed")
    if args.installer_exit != 124:
        fail("the installer ended by itself (exit code %d) before its time ran out" % args.installer_exit)
    if not re.search(r"Main: Signal 15: shutting down installer", installer_log):
        fail("the installer did not log that SIGTERM shut it down")
    log("SIGTERM ended the installer through its shutdown")
    if "Handed over to the updater" in installer_log:
        fail("the updater was started")
    log("the updater was not started")
    sanitizer_check(base)
    print("PASSED", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--expect", default="installed")
    parser.add_argument("--installer-exit", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=180)
    parser.add_argument("--interactive", action="store_true")
    args = parser.parse_args()
    base = args.dir
    install = os.path.join(base, "install")
    data = os.path.join(base, "data")

    print("== checking the result", flush=True)
    if args.expect == "terminated":
        check_terminated(args, install, data, base)
        return
    if args.installer_exit == 124:
        fail("the installer did not end within the time allowed")
    if args.installer_exit == 86:
        fail("a sanitizer reported an error in the installer (see its output above)")
    if args.installer_exit == 0:
        fail("the installer could not start (exit code 0)")
    if args.installer_exit != 1:
        fail("the installer ended with exit code %d (its normal end is 1)" % args.installer_exit)
    log("the installer ended normally (exit code 1)")

    # The updater waits for the installer to go, replaces staged files and starts the casino host.
    deadline = time.time() + min(args.timeout, 60)
    while programs_running(install, {"patchrunner"}) and time.time() < deadline:
        time.sleep(0.2)
    if programs_running(install, {"patchrunner"}):
        fail("the updater is still running")

    modules, digests = server_list(os.path.join(base, "site", "srvmap.lst"))
    package = first_package(os.path.join(install, "xrs", "config_installer_gamepackages.xrs")) + ["Lang_en"]
    status = statuses([os.path.join(data, "Didiru") + install + "/modstatus.lst",
                       os.path.join(install, "modstatus.lst")])
    server_log = (read(os.path.join(base, "server.log")) or b"").decode("utf-8", "replace")
    installer_log = (read(os.path.join(install, "logs", "log.txt")) or b"").decode("utf-8", "replace")

    if args.expect in ("connection-error", "download-error"):
        shown = "OnUnableToConnect" if args.expect == "connection-error" else "OnDownloadError"
        if shown not in installer_log:
            fail("the installer did not show the %s" % args.expect)
        log("the installer showed the %s and ended" % args.expect)
        for module in package:
            if status.get(module, 0) == 1:
                fail("module %s is marked installed" % module)
        for module in package:
            for name in modules.get(module, []):
                if installed_copy(install, data, name):
                    fail("%s of %s is installed" % (name, module))
        log("no module of the package is marked installed, and none of its files is")
        if "Handed over to the updater" in installer_log:
            fail("the updater was started")
        log("the updater was not started")
        sanitizer_check(base)
        print("PASSED", flush=True)
        return

    checked = 0
    for module in package:
        if module not in modules:
            fail("module %s is not in the server list" % module)
        for name in modules[module]:
            path = installed_copy(install, data, name)
            if path is None:
                fail("%s of %s is not installed" % (name, module))
            digest = hashlib.sha256(read(path)).hexdigest()
            if digest != digests.get(name):
                fail("%s does not match the signed list" % name)
            checked += 1
        if status.get(module) != 1:
            fail("modstatus.lst marks %s as %s, not installed (1)" % (module, status.get(module)))
    log("%d installed files match the signed list; modstatus.lst marks %s installed" % (checked, ", ".join(package)))

    registered = re.findall(r"DEDEVOUser\.Create login=(\S+) .*registered", server_log)
    if not args.interactive or registered:
        if not registered:
            fail("the server logged no registration")
        log("the server registered the player %s" % registered[-1])
    refused = re.findall(r"login=(\S+) (?:taken|refused)", server_log)
    if refused:
        log("the server refused the taken name(s) %s first" % ", ".join(sorted(set(refused))))

    if os.path.exists(os.path.join(install, "casino")) and not args.interactive:
        # The headless run starts it with its test hook: it saves the lobby
        # as drawn and then shuts itself down.
        shot = os.path.join(install, "screenshots", "lobby.png")
        deadline = time.time() + args.timeout
        while not os.path.exists(shot) and time.time() < deadline:
            time.sleep(0.2)
        if not os.path.exists(shot):
            fail("the casino host did not show the lobby")
        log("the updater started the casino host; it showed the lobby (%s)" % shot)
        while programs_running(install, {"casino"}) and time.time() < deadline:
            time.sleep(0.2)
        if programs_running(install, {"casino"}):
            fail("the casino host did not end")
        log("the casino host ended")
    elif os.path.exists(os.path.join(install, "casino")):
        marker = os.path.join(install, "logs", "casino.started")
        deadline = time.time() + 30
        while not os.path.exists(marker) and not programs_running(install, {"casino"}) and time.time() < deadline:
            time.sleep(0.2)
        if not os.path.exists(marker) and not programs_running(install, {"casino"}):
            fail("the casino host did not start")
        log("the updater started the casino host")
    else:
        log("no casino host in this build: the run ends where the updater would start it")
    sanitizer_check(base)
    print("PASSED", flush=True)


if __name__ == "__main__":
    main()
