#!/usr/bin/env python3
"""Checks the end of a demonstration run of scripts/run, step by step.

The run's programs are started through run-reaped.py, whose statuses file
tells how the installer, the updater and the casino host ended.

installed: every file of the chosen package's modules (and the language
module) is installed with the SHA-256 digest the signed server list gives,
modstatus.lst marks those modules installed, and no game of another package
is; the server logged the registration; the updater ran and ended well; the
casino host showed the lobby (a real picture) and ended well; no program
crashed. connection-error / download-error: the installer showed that error,
nothing of the package was installed and the updater was not started.
terminated: the run sent the installer SIGTERM and it ended through its own
shutdown with its normal exit code.

--interactive (a person chose in a window): says what the person chose and
checks that the installation holds that, instead of assuming the recorded
session's choices.
"""
import argparse
import hashlib
import json
import os
import re
import signal
import subprocess
import sys

# The installer's normal end; 0 means it could not start.
INSTALLER_NORMAL_END = 1
# What scripts/run makes a sanitizer build end with on a finding.
SANITIZER_EXIT = 86
LANGUAGE_MODULE = "Lang_en"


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


def text_of(path):
    return (read(path) or b"").decode("utf-8", "replace")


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


def packages_of(path):
    """Package name -> its modules, in the order of the installer's package file."""
    packages = {}
    for m in re.finditer(r"\{ = GamePackage, *(\S+)[^\n]*\n(.*?)\}", text_of(path), re.S):
        packages[m.group(1)] = re.findall(r"Module = (\S+)", m.group(2))
    return packages


def package_title(install, name):
    m = re.search(r"^\s*" + re.escape(name) + r"\s*=\s*\"([^\"]*)\"", text_of(os.path.join(install, "xrs", "string_gui.xrs")),
                  re.M)
    return '"%s" (%s)' % (m.group(1), name) if m else name


def statuses_of(paths):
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


def described(status):
    if status is None:
        return "no status"
    if "signal" in status:
        try:
            return "signal %d (%s)" % (status["signal"], signal.Signals(status["signal"]).name)
        except ValueError:
            return "signal %d" % status["signal"]
    return "exit code %d" % status["exit"]


class Run:
    """What the run left: its folders, logs and the programs' statuses."""

    def __init__(self, base):
        self.base = base
        self.install = os.path.join(base, "install")
        self.data = os.path.join(base, "data")
        path = os.path.join(base, "statuses.json")
        try:
            with open(path) as f:
                self.statuses = json.load(f)
        except (OSError, ValueError) as error:
            fail("no statuses of the programs at %s (%s)" % (path, error))
        self.installer_log = text_of(os.path.join(self.install, "logs", "log.txt"))
        self.server_log = text_of(os.path.join(base, "server.log"))
        self.modstatus = statuses_of([os.path.join(self.data, "Didiru") + self.install + "/modstatus.lst",
                                      os.path.join(self.install, "modstatus.lst")])

    def program(self, name):
        """Every status of the program of that name, in the order they ended."""
        return [p for p in self.statuses.get("programs", []) if p.get("name") == name]

    def updater_ran(self):
        return bool(self.program("patchrunner"))


# The normal exit codes of the programs the installer leads to: the updater
# ends with 1, or with 0 when it handed over to a copy of itself to replace
# its own file; the casino host ends with 0.
NORMAL_EXITS = {"patchrunner": (0, 1), "casino": (0,)}


def check_programs_ended_well(run):
    """Each run of the updater and the casino host ended normally, without a sanitizer finding."""
    for name, normal in NORMAL_EXITS.items():
        for status in run.program(name):
            if status.get("exit") == SANITIZER_EXIT:
                fail("a sanitizer reported an error in %s (see its output above)" % name)
            if status.get("exit") not in normal:
                fail("%s ended with %s" % (name, described(status)))
    left = run.statuses.get("ended_by_the_run", [])
    if left:
        fail("%s did not end within the time allowed" % ", ".join(left))


def check_no_crash_report(run):
    for folder in (run.install, run.data):
        for root, _, files in os.walk(folder):
            if "core.dmp" in files:
                fail("a program crashed: crash report %s" % os.path.join(root, "core.dmp"))
    log("no crash report")


def sanitizer_check(run):
    """A sanitizer build's findings in the installer, the updater or the casino host."""
    text = text_of(os.path.join(run.base, "programs.err"))
    found = re.search(r"ERROR: (?:Address|Leak|Undefined)Sanitizer|runtime error:", text)
    if found:
        fail("a sanitizer reported an error in the installed programs: " + found.group(0))


def check_installer_ended_normally(run):
    status = run.statuses.get("installer")
    if run.statuses.get("signalled"):
        fail("the installer did not end within the time allowed")
    if status == {"exit": SANITIZER_EXIT}:
        fail("a sanitizer reported an error in the installer (see its output above)")
    if status == {"exit": 0}:
        fail("the installer could not start (exit code 0)")
    if status != {"exit": INSTALLER_NORMAL_END}:
        fail("the installer ended with %s (its normal end is exit code 1)" % described(status))
    log("the installer ended normally (exit code 1)")


def check_updater_not_started(run):
    if run.updater_ran() or "Handed over to the updater" in run.installer_log:
        fail("the updater was started")
    log("the updater was not started")


def check_nothing_installed(run, modules, package):
    for module in package:
        if run.modstatus.get(module, 0) == 1:
            fail("module %s is marked installed" % module)
        for name in modules.get(module, []):
            if installed_copy(run.install, run.data, name):
                fail("%s of %s is installed" % (name, module))
    log("no module of the package is marked installed, and none of its files is")


def check_files_match(run, modules, digests, package):
    """Every file of the modules is installed with the digest of the signed list; the count checked."""
    checked = 0
    for module in package:
        if module not in modules:
            fail("module %s is not in the server list" % module)
        for name in modules[module]:
            path = installed_copy(run.install, run.data, name)
            if path is None:
                fail("%s of %s is not installed" % (name, module))
            if hashlib.sha256(read(path)).hexdigest() != digests.get(name):
                fail("%s does not match the signed list" % name)
            checked += 1
    return checked


def check_package_installed(run, modules, digests, package, others):
    """The package's files match the signed list and are marked installed; the other games are not there."""
    checked = check_files_match(run, modules, digests, package)
    for module in package:
        if run.modstatus.get(module) != 1:
            fail("modstatus.lst marks %s as %s, not installed (1)" % (module, run.modstatus.get(module)))
    if checked == 0:
        fail("no file of the package's modules %s was checked" % ", ".join(package))
    log("%d installed files match the signed list; modstatus.lst marks %s installed" % (checked, ", ".join(package)))
    # Files that only another package brings.
    ours = {name for module in package for name in modules.get(module, [])}
    for module in others:
        if run.modstatus.get(module, 0) == 1:
            fail("modstatus.lst marks %s installed, which the chosen package does not hold" % module)
        for name in modules.get(module, []):
            if name not in ours and installed_copy(run.install, run.data, name):
                fail("%s of %s is installed, which the chosen package does not hold" % (name, module))
    if others:
        log("%s, not in the package, %s not installed" % (", ".join(others), "is" if len(others) == 1 else "are"))


def registrations(run):
    """Logins the server registered: only its line of a successful create counts."""
    return re.findall(r"^\S+ DEDEVOUser\.Create login=(\S+) country=\S* registered$", run.server_log, re.M)


def check_registration(run, required, refused_first=None):
    registered = registrations(run)
    if registered:
        log("the server registered the player %s" % registered[-1])
    elif required:
        fail("the server logged no registration")
    else:
        log("no new player was registered")
    refused = re.findall(r"DEDEVOUser\.Create login=(\S+) refused: ([a-z ]+) \((\d+)\)$", run.server_log, re.M)
    taken = re.findall(r"DEDEVOUser\.CheckLoginPassword login=(\S+) taken", run.server_log)
    for login in sorted(set(taken)):
        log("the server refused the taken name %s first" % login)
    for login, reason, code in refused:
        log("the server refused to register %s first: %s (error %s)" % (login, reason, code))
    if refused_first and refused_first not in [reason for _, reason, _ in refused]:
        fail("the server refused no registration as %s first" % refused_first)


def check_updater_ran(run):
    if not run.updater_ran():
        fail("the updater did not run")
    if "Handed over to the updater" not in run.installer_log:
        fail("the installer did not log that it handed over to the updater")
    log("the updater ran and ended normally")


def png_picture(path):
    """(width, height, colours) of a PNG file, or None when it is not a readable picture."""
    data = read(path)
    if not data or not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    try:
        out = subprocess.run(["identify", "-format", "%w %h %k", path], capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    m = re.fullmatch(r"(\d+) (\d+) (\d+)", out.stdout.strip())
    return tuple(int(v) for v in m.groups()) if out.returncode == 0 and m else None


def check_casino(run, headless):
    if not os.path.exists(os.path.join(run.install, "casino")):
        log("no casino host in this build: the run ends where the updater would start it")
        return
    if not run.program("casino"):
        fail("the updater did not start the casino host")
    if headless:
        # Started with its test hook: it saves the lobby as drawn and then ends by itself.
        shot = os.path.join(run.install, "screenshots", "lobby.png")
        picture = png_picture(shot)
        if picture is None:
            fail("the casino host left no readable lobby picture at %s" % shot)
        width, height, colours = picture
        if width < 100 or height < 100 or colours < 2:
            fail("the lobby picture %s is no drawn screen (%dx%d, %d colour(s))" % (shot, width, height, colours))
        log("the casino host showed the lobby (%s, %dx%d, %d colours) and ended normally" % (shot, width, height,
                                                                                                colours))
    else:
        log("the updater started the casino host; it ended normally")


def check_terminated(run):
    """The run sent SIGTERM: the installer must have ended through its own shutdown, by itself."""
    status = run.statuses.get("installer")
    if not run.statuses.get("signalled"):
        fail("the installer ended by itself (%s) before its time ran out" % described(status))
    if run.statuses.get("killed"):
        fail("the installer ignored SIGTERM and was killed")
    if status == {"exit": SANITIZER_EXIT}:
        fail("a sanitizer reported an error in the installer (see its output above)")
    if status != {"exit": INSTALLER_NORMAL_END}:
        fail("after SIGTERM the installer ended with %s, not through its shutdown (exit code 1)" % described(status))
    if not re.search(r"Main: Signal 15: shutting down installer", run.installer_log):
        fail("the installer did not log that SIGTERM shut it down")
    log("SIGTERM ended the installer through its shutdown (exit code 1)")


def check_interactive(run, modules, digests, packages):
    """Says what the person chose and checks that the installation holds just that."""
    status = run.statuses.get("installer")
    if status == {"exit": 0}:
        fail("the installer could not start (exit code 0)")
    if status != {"exit": INSTALLER_NORMAL_END}:
        fail("the installer ended with %s (its normal end is exit code 1)" % described(status))
    check_programs_ended_well(run)
    check_no_crash_report(run)
    games = sorted({m for modules_of in packages.values() for m in modules_of})
    if not run.updater_ran():
        if "OnUnableToConnect" in run.installer_log:
            log("the installer could not reach the server and showed the connection error")
        elif "OnDownloadError" in run.installer_log:
            log("the download failed and the installer showed the download error")
        else:
            log("you left the installer before FINISH")
        # The download starts with the package choice: what it installed before
        # the person left stays, and must be whole.
        kept = [m for m in games + [LANGUAGE_MODULE] if run.modstatus.get(m) == 1]
        if kept:
            check_files_match(run, modules, digests, kept)
            log("what the download installed before that stays: %s" % ", ".join(kept))
        else:
            check_nothing_installed(run, modules, games)
        check_updater_not_started(run)
        sanitizer_check(run)
        print("DONE: the installer ended before FINISH, as chosen; the updater did not start", flush=True)
        return
    installed = sorted(m for m in games if run.modstatus.get(m) == 1)
    chosen = [name for name, held in packages.items() if sorted(held) == installed]
    if not chosen:
        fail("the installed games %s are no package of the installer" % (", ".join(installed) or "(none)"))
    log("you chose %s" % package_title(run.install, chosen[0]))
    check_package_installed(run, modules, digests, packages[chosen[0]] + [LANGUAGE_MODULE],
                            [m for m in games if m not in packages[chosen[0]]])
    check_registration(run, required=False)
    check_updater_ran(run)
    check_casino(run, headless=False)
    sanitizer_check(run)
    print("DONE: the installation holds what you chose", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--expect", default="installed")
    parser.add_argument("--package", help="the package the session chose (default: the first)")
    parser.add_argument("--refused", help="a reason the server must have refused a registration for first")
    parser.add_argument("--interactive", action="store_true")
    args = parser.parse_args()
    run = Run(args.dir)

    print("== checking the result", flush=True)
    modules, digests = server_list(os.path.join(run.base, "site", "srvmap.lst"))
    packages = packages_of(os.path.join(run.install, "xrs", "config_installer_gamepackages.xrs"))
    if not packages:
        fail("the installer's package file lists no package")
    if args.interactive:
        check_interactive(run, modules, digests, packages)
        return
    if args.expect == "terminated":
        check_terminated(run)
        check_updater_not_started(run)
        check_no_crash_report(run)
        sanitizer_check(run)
        print("PASSED", flush=True)
        return
    check_installer_ended_normally(run)
    package_name = args.package or next(iter(packages))
    if package_name not in packages:
        fail("the installer offers no package %s" % package_name)
    package = packages[package_name] + [LANGUAGE_MODULE]

    if args.expect in ("connection-error", "download-error"):
        shown = "OnUnableToConnect" if args.expect == "connection-error" else "OnDownloadError"
        if shown not in run.installer_log:
            fail("the installer did not show the %s" % args.expect)
        log("the installer showed the %s and ended" % args.expect)
        check_nothing_installed(run, modules, package)
        check_updater_not_started(run)
        check_no_crash_report(run)
        sanitizer_check(run)
        print("PASSED", flush=True)
        return

    check_programs_ended_well(run)
    check_no_crash_report(run)
    others = sorted({m for held in packages.values() for m in held} - set(packages[package_name]))
    check_package_installed(run, modules, digests, package, others)
    check_registration(run, required=True, refused_first=args.refused)
    check_updater_ran(run)
    check_casino(run, headless=True)
    sanitizer_check(run)
    print("PASSED", flush=True)


if __name__ == "__main__":
    main()
