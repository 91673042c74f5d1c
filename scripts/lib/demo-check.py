#!/usr/bin/env python3
"""Checks the end of a demonstration run of scripts/run, step by step.

The run's programs are started through run-reaped.py, whose statuses file
tells how the installer, the updater and the casino host ended.

Each run of the installer over an installation leaves its part of the
installer's log in runs/<n>/installer.log (scripts/run keeps them, 1 for the
first run); the package a run chose is the one whose games its download
checked. A run folder without them is one run, with the whole log.

installed: the installer downloaded the package the session chose; every file
of the package's modules, of the modules every package takes (Main, the casino
program) and of the chosen language's module is installed with the SHA-256
digest the signed server list gives, and modstatus.lst marks those modules
installed; games that an earlier run chose and left installed are kept; no
game that no run chose is installed; every module that modstatus.lst marks
installed has its files; the server logged the registration (after the
refusal asked for); the updater (and its copy, after a hand-over) ran and
ended well; the casino host showed the lobby (its title band and one row per
installed game) and ended well; no program crashed. connection-error /
download-error: the installer showed that error, nothing of the package was
installed and the updater was not started. left: the session left the
installer; the installer downloaded the package the session chose, if any;
what the download had installed stays whole, and past the package choice the
installer removed the casino program. terminated: the run sent the installer
SIGTERM and it ended through its own shutdown with its normal exit code.

--interactive (a person chose in a window): says what the person chose, from
the installer's log, and checks that the installation holds that, instead of
assuming the recorded session's choices.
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
# The program that every package's download brings (the seed holds it too).
CASINO_PROGRAM = "casino"
SCRAMBLE_MARKER = b"XICRYPTEDFILE"
# The package choice starts the download, which first checks the package's modules: the package's games, the
# mandatory modules and the language's (the modules it was not asked for it skips).
PACKAGE_DOWNLOAD_STARTED = "Validate files: Checking module "
CHECKED_MODULE = re.compile(r"Validate files: Checking module (\S+)\.$", re.M)
# Where scripts/run keeps each installer run's part of the installer's log.
RUNS = "runs"
RUN_LOG = "installer.log"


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


def mandatory_of(path):
    """The modules that every package takes, from the chunk "Mandatory" of the installer's package file."""
    m = re.search(r"\{ = Mandatory\s*\n(.*?)\}", text_of(path), re.S)
    return re.findall(r"Module = (\S+)", m.group(1)) if m else []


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


def unscrambled(data):
    """A file the client saved scrambled (each byte xor 0xA5, a marker at the end) as its text."""
    plain = bytes(b ^ 0xA5 for b in data)
    return plain[:-len(SCRAMBLE_MARKER)] if plain.endswith(SCRAMBLE_MARKER) else data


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


def installer_runs(base, install):
    """The installer's log of each run over the installation, oldest first: the parts scripts/run kept in
    runs/<n>/installer.log, or else the whole log as one run's."""
    folder = os.path.join(base, RUNS)
    numbers = sorted(int(name) for name in (os.listdir(folder) if os.path.isdir(folder) else ()) if name.isdigit())
    parts = [text_of(os.path.join(folder, str(n), RUN_LOG)) for n in numbers]
    return parts or [text_of(os.path.join(install, "logs", "log.txt"))]


def package_chosen(log_text, packages):
    """The package whose download the installer started in this log: the one whose games the download checked;
    None when it started none. Fails when the games checked are no package."""
    checked = set(CHECKED_MODULE.findall(log_text))
    games = checked & {m for held in packages.values() for m in held}
    if not games:
        return None
    for name, held in packages.items():
        if set(held) == games:
            return name
    fail("the installer downloaded the games %s, which are no package of the installer" % ", ".join(sorted(games)))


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
        # This run's part of the installer's log, and the earlier runs' parts.
        *self.earlier_logs, self.installer_log = installer_runs(base, self.install)
        self.server_log = text_of(os.path.join(base, "server.log"))
        self.modstatus = statuses_of([os.path.join(self.data, "Didiru") + self.install + "/modstatus.lst",
                                      os.path.join(self.install, "modstatus.lst")])

    def program(self, name):
        """Every status of the program of that name, in the order they ended."""
        return [p for p in self.statuses.get("programs", []) if p.get("name") == name]

    def updater_ran(self):
        return bool(self.program("patchrunner"))

    def earlier_choices(self, packages):
        """(run number, package chosen or None, how it ended) of each earlier run."""
        def ended(text):
            if "Handed over to the updater" in text:
                return "installed"
            if "OnDownloadError" in text:
                return "ended at the download error after choosing"
            return "was left after choosing"
        return [(number, package_chosen(text, packages), ended(text))
                for number, text in enumerate(self.earlier_logs, 1)]

    def language_module(self):
        """The module of the language the run chose: the installer saves the choice (scrambled) to
        xrs/config_language_iso.xrs; a run that chose none keeps the seed's."""
        path = installed_copy(self.install, self.data, "xrs/config_language_iso.xrs")
        text = unscrambled(read(path) or b"").decode("utf-8", "replace") if path else ""
        m = re.search(r"^\s*LANGUAGE_ISO\s*=\s*(\w+)", text, re.M)
        if not m:
            fail("no language of the run: xrs/config_language_iso.xrs names none")
        return "Lang_" + m.group(1)


# The normal exit codes of the programs the installer leads to: the updater
# ends with 1, or with 0 when it handed over to its copy (UPDATER_COPY) to
# replace its own file; the copy finishes that update and never hands over
# again; the casino host ends with 0.
UPDATER = "patchrunner"
UPDATER_COPY = "patchrunner.bak"
NORMAL_EXITS = {UPDATER: (0, 1), UPDATER_COPY: (1,), CASINO_PROGRAM: (0,)}


def check_programs_ended_well(run):
    """Each program the run reaped ended normally, without a sanitizer finding; a hand-over had its copy run."""
    programs = run.statuses.get("programs", [])
    for index, status in enumerate(programs):
        name = status.get("name")
        if status.get("exit") == SANITIZER_EXIT:
            fail("a sanitizer reported an error in %s (see its output above)" % name)
        if "signal" in status or status.get("exit") not in NORMAL_EXITS.get(name, (status.get("exit"),)):
            fail("%s ended with %s" % (name, described(status)))
        # The copy is started before the updater ends, so it ends after it.
        if name == UPDATER and status.get("exit") == 0 and not any(
                later.get("name") == UPDATER_COPY for later in programs[index + 1:]):
            fail("%s ended with exit code 0, a hand-over to its copy, but no copy of it ran" % name)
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


def installed_file_fault(run, name, digests):
    """None when the file is installed with the digest of the signed list, else "missing" or "differs"."""
    path = installed_copy(run.install, run.data, name)
    if path is None:
        return "missing"
    if hashlib.sha256(read(path)).hexdigest() != digests.get(name):
        return "differs"
    return None


def check_files_match(run, modules, digests, package, skip=()):
    """Every file of the modules (but those in skip) is installed with the digest of the signed list; the
    count checked."""
    checked = 0
    for module in package:
        if module not in modules:
            fail("module %s is not in the server list" % module)
        for name in modules[module]:
            if name in skip:
                continue
            fault = installed_file_fault(run, name, digests)
            if fault == "missing":
                fail("%s of %s is not installed" % (name, module))
            if fault == "differs":
                fail("%s does not match the signed list" % name)
            checked += 1
    return checked


def check_marked_modules_whole(run, modules, digests, skip=()):
    """Every module that modstatus.lst marks installed, whichever it is (a language the run did not choose, one
    an earlier run brought), has its files (but those in skip) with the digests of the signed list."""
    marked = [module for module, status in run.modstatus.items() if status == 1]
    for module in marked:
        if module not in modules:
            fail("modstatus.lst marks %s installed, which the signed list does not hold" % module)
        for name in modules[module]:
            if name in skip:
                continue
            fault = installed_file_fault(run, name, digests)
            if fault == "missing":
                fail("modstatus.lst marks %s installed, but its file %s is not installed" % (module, name))
            if fault == "differs":
                fail("%s of %s, which modstatus.lst marks installed, does not match the signed list" % (name, module))
    if marked:
        log("every module modstatus.lst marks installed has its files: %s" % ", ".join(marked))


def check_other_games(run, modules, packages, own, ours, earlier):
    """The games outside the run's own package (own; ours: every module the run takes): one that an earlier run
    chose and left installed is kept; one that no run chose must be neither marked installed nor there. Returns
    the kept games."""
    games = sorted({m for held in packages.values() for m in held})
    kept, others = [], []
    for module in games:
        if module in own:
            continue
        choosers = [(number, name, ended) for number, name, ended in earlier if name and module in packages[name]]
        if not choosers:
            others.append(module)
        elif run.modstatus.get(module) == 1:
            kept.append(module)
            number, name, ended = choosers[-1]
            log("%s is kept from run %d, which %s %s" % (module, number, ended, package_title(run.install, name)))
    # Files that only a package no run chose brings.
    allowed = {name for module in list(ours) + kept for name in modules.get(module, [])}
    nor = ", nor the package of an earlier run" if earlier else ""
    for module in others:
        if run.modstatus.get(module, 0) == 1:
            fail("modstatus.lst marks %s installed, which the chosen package does not hold%s" % (module, nor))
        for name in modules.get(module, []):
            if name not in allowed and installed_copy(run.install, run.data, name):
                fail("%s of %s is installed, which the chosen package does not hold%s" % (name, module, nor))
    if others:
        log("%s, in no package a run chose, %s not installed" % (", ".join(others),
                                                                 "is" if len(others) == 1 else "are"))
    return kept


def check_package_installed(run, modules, digests, packages, chosen, takes, earlier):
    """The files of the package's games and of the modules every package takes (takes: the mandatory ones
    and the language's) match the signed list and are marked installed; games of earlier runs' packages may
    be kept, no other game is there, and every module marked installed is whole. Returns the installed games."""
    games = packages[chosen]
    package = games + [m for m in takes if m not in games]
    if check_files_match(run, modules, digests, games) == 0:
        fail("no file of the package's modules %s was checked" % ", ".join(games))
    checked = check_files_match(run, modules, digests, package)
    for module in package:
        if run.modstatus.get(module) != 1:
            fail("modstatus.lst marks %s as %s, not installed (1)" % (module, run.modstatus.get(module)))
    log("%d installed files match the signed list; modstatus.lst marks %s installed" % (checked, ", ".join(package)))
    kept = check_other_games(run, modules, packages, games, package, earlier)
    check_marked_modules_whole(run, modules, digests)
    return games + kept


def check_choice(run, chosen, wanted):
    """The package the installer downloaded (chosen, from its log) is the one the session chose (wanted)."""
    if chosen != wanted:
        fail("the session chose %s, but the installer downloaded %s" % (
            package_title(run.install, wanted) if wanted else "no package",
            package_title(run.install, chosen) if chosen else "no package"))
    if chosen:
        log("the installer downloaded the package the session chose, %s" % package_title(run.install, chosen))


REGISTERED = re.compile(r"^\S+ DEDEVOUser\.Create login=(\S+) country=\S* registered$")
REFUSED = re.compile(r"DEDEVOUser\.Create login=(\S+) refused: ([a-z ]+) \((\d+)\)$")


def check_registration(run, required, refused_first=None):
    """The server's log, line by line: only its line of a successful create counts as a registration, and a
    refusal asked for must come before the registration that followed it."""
    lines = run.server_log.splitlines()
    registered = [(at, m.group(1)) for at, m in ((at, REGISTERED.match(line)) for at, line in enumerate(lines)) if m]
    refused = [(at, m.groups()) for at, m in ((at, REFUSED.search(line)) for at, line in enumerate(lines)) if m]
    if registered:
        log("the server registered the player %s" % registered[-1][1])
    elif required:
        fail("the server logged no registration")
    else:
        log("no new player was registered")
    taken = re.findall(r"DEDEVOUser\.CheckLoginPassword login=(\S+) taken", run.server_log)
    for login in sorted(set(taken)):
        log("the server refused the taken name %s first" % login)
    for _, (login, reason, code) in refused:
        log("the server refused to register %s first: %s (error %s)" % (login, reason, code))
    if refused_first:
        if refused_first not in [reason for _, (_, reason, _) in refused]:
            fail("the server refused no registration as %s first" % refused_first)
        if registered and not any(reason == refused_first and at < registered[-1][0]
                                  for at, (_, reason, _) in refused):
            fail("the server refused a registration as %s only after it registered %s" % (refused_first,
                                                                                          registered[-1][1]))


def check_updater_ran(run):
    if not run.updater_ran():
        fail("the updater did not run")
    if "Handed over to the updater" not in run.installer_log:
        fail("the installer did not log that it handed over to the updater")
    log("the updater ran and ended normally")


def png_picture(path):
    """(width, height, RGB bytes) of a PNG file, or None when it is not a readable picture."""
    data = read(path)
    if not data or not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    try:
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, timeout=60)
        m = re.fullmatch(r"(\d+) (\d+)", size.stdout.strip())
        if size.returncode != 0 or not m:
            return None
        pixels = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "rgb:-"], capture_output=True,
                                timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    width, height = int(m.group(1)), int(m.group(2))
    if pixels.returncode != 0 or len(pixels.stdout) != width * height * 3:
        return None
    return width, height, pixels.stdout


# The demo lobby as xrs/gui_casino_lobby.xrs lays it out on its 800 x 600
# window: the casino's name in white on the accent band at the top, and on the
# card below one row per installed game, each with an accent mark at its left
# end and the game's name in ink; the rows of games not installed are hidden.
LOBBY_SIZE = (800, 600)
LOBBY_ACCENT = (30, 111, 217)
LOBBY_ON_ACCENT = (255, 255, 255)
LOBBY_INK = (31, 41, 51)
LOBBY_ROW = (248, 250, 252)
LOBBY_CARD = (255, 255, 255)
LOBBY_BAND = (0, 0, 800, 96)
LOBBY_TITLE = (40, 24, 420, 48)
LOBBY_ROWS = 8


def lobby_row(row):
    """The rectangles (x, y, width, height) of a game row's mark, its empty right end and its name."""
    top = 196 + 44 * row
    return (56, top, 6, 36), (600, top + 2, 140, 32), (76, top, 400, 36)


def share(picture, rect, colour, tolerance=12):
    """The share of the pixels of rect whose colour is within tolerance of colour in every channel."""
    width, _, pixels = picture
    x0, y0, w, h = rect
    near = 0
    for y in range(y0, y0 + h):
        row = pixels[(y * width + x0) * 3:(y * width + x0 + w) * 3]
        for at in range(0, len(row), 3):
            if all(abs(row[at + c] - colour[c]) <= tolerance for c in range(3)):
                near += 1
    return near / float(w * h)


def check_lobby_picture(path, games):
    """The lobby as the casino host drew it: its title band with the casino's name, and one row per
    installed game (games) with a name in it, the rows after them hidden."""
    picture = png_picture(path)
    if picture is None:
        fail("the casino host left no readable lobby picture at %s" % path)
    width, height, _ = picture
    if (width, height) != LOBBY_SIZE:
        fail("the lobby picture %s is %dx%d, not the lobby's %dx%d" % ((path, width, height) + LOBBY_SIZE))
    if share(picture, LOBBY_BAND, LOBBY_ACCENT) < 0.8:
        fail("the lobby picture %s shows no title band" % path)
    if share(picture, LOBBY_TITLE, LOBBY_ON_ACCENT, 40) < 0.02:
        fail("the lobby picture %s shows no title on its band" % path)
    for row in range(LOBBY_ROWS):
        mark, blank, name = lobby_row(row)
        shown = share(picture, mark, LOBBY_ACCENT) >= 0.9 and share(picture, blank, LOBBY_ROW) >= 0.9
        if row < len(games):
            if not shown:
                fail("the lobby picture %s shows no row for the installed game %d of %d" % (path, row + 1,
                                                                                            len(games)))
            if share(picture, name, LOBBY_INK, 60) < 0.01:
                fail("the lobby picture %s shows no name in the row of installed game %d" % (path, row + 1))
        elif share(picture, mark, LOBBY_CARD) < 0.9:
            fail("the lobby picture %s shows a row %d, but %d game(s) are installed" % (path, row + 1, len(games)))
    log("the casino host showed the lobby (%s: the title band, %d game row(s)) and ended normally"
        % (path, len(games)))


def check_casino(run, digests, games=None):
    # The site is made from the build: a build without the casino program makes no site.
    if CASINO_PROGRAM not in digests:
        fail("the signed list holds no casino program: the site was made without the build's casino host")
    if not os.path.exists(os.path.join(run.install, CASINO_PROGRAM)):
        fail("the casino host is not installed in %s" % run.install)
    if not run.program(CASINO_PROGRAM):
        fail("the updater did not start the casino host")
    if games is not None:
        # Headless, started with its test hook: it saves the lobby as drawn and then ends by itself.
        check_lobby_picture(os.path.join(run.install, "screenshots", "lobby.png"), games)
    else:
        log("the updater started the casino host; it ended normally")


def check_left(run, modules, digests, packages, takes, earlier):
    """The person left through the exit view before FINISH. What the download installed before stays and
    is whole; left after the package choice, the installer removed the casino program, which the next
    run's download brings back. Games of earlier runs' packages may be kept, no other game is there."""
    removed = not os.path.exists(os.path.join(run.install, CASINO_PROGRAM))
    started = PACKAGE_DOWNLOAD_STARTED in run.installer_log
    if removed and not started:
        fail("the casino program was removed although the installer was left before the package choice")
    if started and not removed:
        fail("the installer was left after the package choice, but the casino program is still there")
    chosen = package_chosen(run.installer_log, packages)
    own = packages[chosen] if chosen else []
    candidates = own + [m for m in takes if m not in own]
    kept = [m for m in candidates if run.modstatus.get(m) == 1]
    skip = {CASINO_PROGRAM} if removed else set()
    if kept:
        check_files_match(run, modules, digests, kept, skip=skip)
        log("what the download installed before that stays: %s" % ", ".join(kept))
    check_other_games(run, modules, packages, own, candidates, earlier)
    check_marked_modules_whole(run, modules, digests, skip=skip)
    if removed:
        log("left after choosing a package: the casino program was removed as the installer does; "
            "`scripts/run --again` finishes the installation")
    else:
        log("left before choosing a package: the casino program stays")
    check_updater_not_started(run)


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


def check_interactive(run, modules, digests, packages, mandatory):
    """Says what the person chose, as the installer's log has it, and checks that the installation holds just
    that (and what earlier runs chose and left installed)."""
    status = run.statuses.get("installer")
    if status == {"exit": 0}:
        fail("the installer could not start (exit code 0)")
    if status != {"exit": INSTALLER_NORMAL_END}:
        fail("the installer ended with %s (its normal end is exit code 1)" % described(status))
    check_programs_ended_well(run)
    check_no_crash_report(run)
    language = run.language_module()
    earlier = run.earlier_choices(packages)
    chosen = package_chosen(run.installer_log, packages)
    if chosen:
        log("you chose %s" % package_title(run.install, chosen))
    if not run.updater_ran():
        if "OnUnableToConnect" in run.installer_log or "OnDownloadError" in run.installer_log:
            if "OnUnableToConnect" in run.installer_log:
                log("the installer could not reach the server and showed the connection error")
            else:
                log("the download failed and the installer showed the download error")
            # The download starts with the package choice: what it installed
            # before the error stays, and must be whole.
            own = packages[chosen] if chosen else []
            takes = own + [m for m in [language] if m not in own]
            kept = [m for m in takes if run.modstatus.get(m) == 1]
            if kept:
                check_files_match(run, modules, digests, kept)
                log("what the download installed before that stays: %s" % ", ".join(kept))
            else:
                check_nothing_installed(run, modules, takes)
            check_other_games(run, modules, packages, own, takes, earlier)
            check_marked_modules_whole(run, modules, digests)
            check_updater_not_started(run)
        else:
            log("you left the installer before FINISH")
            check_left(run, modules, digests, packages, mandatory + [language], earlier)
        sanitizer_check(run)
        print("DONE: the installer ended before FINISH, as chosen; the updater did not start", flush=True)
        return
    if not chosen:
        fail("the installer handed over to the updater, but its log shows no package download")
    check_package_installed(run, modules, digests, packages, chosen, mandatory + [language], earlier)
    check_registration(run, required=False)
    check_updater_ran(run)
    check_casino(run, digests)
    sanitizer_check(run)
    print("DONE: the installation holds what you chose", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--expect", default="installed",
                        choices=("installed", "connection-error", "download-error", "left", "terminated"))
    parser.add_argument("--package", help="the package the session chose (default: the first)")
    parser.add_argument("--refused", help="a reason the server must have refused a registration for first")
    parser.add_argument("--interactive", action="store_true")
    args = parser.parse_args()
    run = Run(args.dir)

    print("== checking the result", flush=True)
    modules, digests = server_list(os.path.join(run.base, "site", "srvmap.lst"))
    packages_file = os.path.join(run.install, "xrs", "config_installer_gamepackages.xrs")
    packages = packages_of(packages_file)
    mandatory = mandatory_of(packages_file)
    if not packages:
        fail("the installer's package file lists no package")
    if args.interactive:
        check_interactive(run, modules, digests, packages, mandatory)
        return
    if args.expect == "terminated":
        check_terminated(run)
        check_marked_modules_whole(run, modules, digests)
        check_updater_not_started(run)
        check_no_crash_report(run)
        sanitizer_check(run)
        print("PASSED", flush=True)
        return
    check_installer_ended_normally(run)
    package_name = args.package or next(iter(packages))
    if package_name not in packages:
        fail("the installer offers no package %s" % package_name)
    language = run.language_module()
    earlier = run.earlier_choices(packages)
    chosen = package_chosen(run.installer_log, packages)
    # Without --package a session that chose a package chose the first.
    check_choice(run, chosen, package_name if chosen or args.package or args.expect == "installed" else None)

    if args.expect in ("connection-error", "download-error"):
        shown = "OnUnableToConnect" if args.expect == "connection-error" else "OnDownloadError"
        if shown not in run.installer_log:
            fail("the installer did not show the %s" % args.expect)
        log("the installer showed the %s and ended" % args.expect)
        check_nothing_installed(run, modules, packages[package_name] + [language])
        check_marked_modules_whole(run, modules, digests)
        check_updater_not_started(run)
        check_no_crash_report(run)
        sanitizer_check(run)
        print("PASSED", flush=True)
        return

    check_programs_ended_well(run)
    check_no_crash_report(run)
    if args.expect == "left":
        check_left(run, modules, digests, packages, mandatory + [language], earlier)
        sanitizer_check(run)
        print("PASSED", flush=True)
        return
    games = check_package_installed(run, modules, digests, packages, package_name, mandatory + [language], earlier)
    check_registration(run, required=True, refused_first=args.refused)
    check_updater_ran(run)
    check_casino(run, digests, games)
    sanitizer_check(run)
    print("PASSED", flush=True)


if __name__ == "__main__":
    main()
