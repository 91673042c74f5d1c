#!/usr/bin/env python3
"""Waits up to 10 s until X display <number> takes a connection on its socket; exits 1 if it never does.

  wait-display.py <number>
"""
import socket, sys, time

path = "/tmp/.X11-unix/X" + sys.argv[1]
for _ in range(200):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        sys.exit(0)
    except OSError:
        time.sleep(0.05)
    finally:
        s.close()
sys.exit(1)
