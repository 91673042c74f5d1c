#!/usr/bin/env python3
"""Prints a local TCP port that nobody listens on, for a run whose installer must not connect."""
import socket

s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
