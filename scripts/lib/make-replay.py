#!/usr/bin/env python3
"""Turns a session of the installer, written in terms of its screens' controls,
into an input-replay file (mouse "M:", keyboard "K:" lines) for the
installation's actual layouts.

Session lines (times add up; '#' starts a comment):
  wait <ms>
  click <resource file> <control> [<dx> <dy>]   where the control takes a click (or that offset from its corner)
  select <resource file> <drop-down> <row>      open the drop-down list and take that row (1 = first)
  type <text>                                   the characters, one by one
  key <tab|enter|bspace|esc|end|home> [<count>] a special key, pressed and released
  repeat <count> <ms> <resource file> <control> click it <count> times, <ms> apart

Controls are ids or the names of the file's "Defines". Windows flagged
XWIN_CENTER are centred on the 800 x 600 screen. A control is clicked at its
centre; a radio button or check box with a caption of its own at the centre of
its box (Layout.target).
"""
import argparse
import re
import sys

SCREEN = (800, 600)
# Special key numbers of the keyboard events.
KEYS = {}


def special_keys(header):
    """XKEY_* values in declaration order from keyboardevent.h."""
    text = open(header, encoding="utf-8").read()
    body = re.search(r"enum SpecialKey[^{]*\{(.*?)\}", text, re.S).group(1)
    value = -1
    for item in body.split(","):
        item = re.sub(r"//.*", "", item).strip()
        if not item:
            continue
        m = re.match(r"(XKEY_\w+)\s*(?:=\s*(-?\w+))?", item)
        if not m:
            continue
        value = int(m.group(2), 0) if m.group(2) else value + 1
        KEYS[m.group(1)] = value


def values(text):
    out, current, quoted = [], "", False
    for c in text:
        if c == '"':
            quoted = not quoted
            current += c
        elif c == "," and not quoted:
            out.append(current.strip())
            current = ""
        else:
            current += c
    out.append(current.strip())
    return out


class Layout:
    """The window and control rectangles of one resource file."""

    def __init__(self, path):
        self.defines, self.controls, self.window = {}, {}, None
        self.buttons = {}
        # The box width of the radio buttons and check boxes whose caption is a label of its own.
        self.boxes = {}
        stack = []
        for raw in open(path, encoding="utf-8", errors="replace"):
            line = raw.split(";")[0].strip() if not raw.strip().startswith("Create") else raw.strip()
            if not line:
                continue
            if line == "}":
                if stack:
                    stack.pop()
                continue
            m = re.match(r"\{\s*=\s*(.*)$", line)
            if m:
                parts = values(m.group(1))
                stack.append([parts, None])
                continue
            m = re.match(r"(\w+)\s*=\s*(.*)$", line)
            if not m:
                continue
            keyword, rest = m.group(1), values(m.group(2))
            if stack and stack[-1][0][0] == "Defines":
                try:
                    self.defines[keyword] = int(rest[0], 0)
                except ValueError:
                    pass
            elif keyword == "Create" and stack:
                kind = stack[-1][0][0]
                name = stack[-1][0][1] if len(stack[-1][0]) > 1 else ""
                first = 0 if kind.lower() == "comboboxex" else 1
                try:
                    rect = [self.number(v) for v in rest[first:first + 4]]
                except ValueError:
                    continue
                # Radio buttons stand inside their group box.
                if len(stack) > 1 and stack[-2][1] and stack[-2][0][0].lower() == "groupbox":
                    rect[0] += stack[-2][1][0]
                    rect[1] += stack[-2][1][1]
                stack[-1][1] = rect
                if kind == "Window":
                    flags = rest[5] if len(rest) > 5 else ""
                    x, y, w, h = rect
                    if "XWIN_CENTER" in flags:
                        x, y = (SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2
                    self.window = (x, y, w, h)
                else:
                    self.controls[self.number(name)] = (kind, rect)
                    if kind.lower() == "comboboxex" and len(rest) > 5:
                        # A drop-down list opens from its drop button only.
                        self.buttons[self.number(name)] = self.number(rest[5])
                    if kind.lower() in ("radio", "checkbox") and len(rest) > 5 and self.number(rest[5]) > 0:
                        # Create = text, x, y, w, h, box width, hotkey, flags
                        self.boxes[self.number(name)] = self.number(rest[5])

    def number(self, text):
        text = text.strip().strip('"')
        if text in self.defines:
            return self.defines[text]
        return int(text, 0)

    def rect(self, control):
        ident = self.number(control)
        if ident not in self.controls or not self.window:
            raise SystemExit("no control %s in the layout" % control)
        kind, (x, y, w, h) = self.controls[ident]
        return kind, (self.window[0] + x, self.window[1] + y, w, h)

    def target(self, control):
        """Where the control takes a click. A radio button or check box with a box width takes clicks from its
        left end over its box and its caption's text only (the toolkit's UpdateMouseArea: at least the box, at
        most the layout's width), so the middle of its layout can lie past a short caption: its box's centre is
        always inside."""
        _, (x, y, w, h) = self.rect(control)
        box = self.boxes.get(self.number(control))
        if box:
            return x + min(box, w) // 2, y + h // 2
        return x + w // 2, y + h // 2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--session", required=True)
    parser.add_argument("--xrs", required=True, help="the installation's xrs folder")
    parser.add_argument("--keys", required=True, help="keyboardevent.h")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    special_keys(args.keys)
    layouts = {}
    lines = []
    t = 0

    def layout(name):
        if name not in layouts:
            layouts[name] = Layout(args.xrs + "/" + name)
        return layouts[name]

    def click(x, y):
        nonlocal t
        lines.append("M:%d %d,%d,0,0" % (t, x, y))
        lines.append("M:%d %d,%d,1,0" % (t + 80, x, y))
        lines.append("M:%d %d,%d,0,0" % (t + 160, x, y))
        t += 400

    for number, raw in enumerate(open(args.session, encoding="utf-8"), 1):
        words = raw.split("#")[0].split()
        if not words:
            continue
        action = words[0]
        try:
            if action == "wait":
                t += int(words[1])
            elif action == "click":
                if len(words) >= 5:
                    _, (x, y, _, _) = layout(words[1]).rect(words[2])
                    click(x + int(words[3]), y + int(words[4]))
                else:
                    click(*layout(words[1]).target(words[2]))
            elif action == "repeat":
                count, gap = int(words[1]), int(words[2])
                at = layout(words[3]).target(words[4])
                for _ in range(count):
                    click(*at)
                    t += gap
            elif action == "select":
                # The drop button at the box's right end opens the list; its
                # rows have the box's height and start right below it (the
                # list starts at the first entry while nothing is selected).
                box = layout(words[1])
                _, (x, y, w, h) = box.rect(words[2])
                button = box.buttons.get(box.number(words[2]), h)
                click(x + w - button // 2, y + h // 2)
                t += 300
                click(x + w // 3, y + h * int(words[3]) + h // 2)
            elif action == "type":
                text = raw.split("#")[0].strip()[len("type"):].strip()
                for c in text:
                    lines.append("K:%d 1,0,%d,%d" % (t, ord(c), KEYS["XKEY_NONE"]))
                    t += 40
                t += 200
            elif action == "key":
                key = KEYS["XKEY_" + words[1].upper()]
                for _ in range(int(words[2]) if len(words) > 2 else 1):
                    lines.append("K:%d 1,1,-1,%d" % (t, key))
                    lines.append("S:%d %d,1" % (t, key))
                    lines.append("K:%d 0,1,-1,%d" % (t + 40, key))
                    lines.append("S:%d %d,0" % (t + 40, key))
                    t += 100
                t += 200
            else:
                raise SystemExit("unknown action")
        except SystemExit as error:
            sys.exit("%s:%d: %s (%s)" % (args.session, number, error, raw.strip()))
    with open(args.out, "w", newline="") as out:
        for line in lines:
            out.write(line + "\r\n")


if __name__ == "__main__":
    main()
