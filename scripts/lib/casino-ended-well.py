#!/usr/bin/env python3
"""Says how the casino host run alone ended and exits 0 only for exit code 0.

  casino-ended-well.py <statuses.json>

The statuses file is run-reaped.py's; it names the program the run started "installer".
"""
import json, sys

status = json.load(open(sys.argv[1]))["installer"]
print("   the casino host ended with " + ", ".join("%s %s" % item for item in status.items()))
sys.exit(0 if status == {"exit": 0} else 1)
