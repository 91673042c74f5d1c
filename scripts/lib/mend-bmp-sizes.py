#!/usr/bin/env python3
"""Writes the file size and the image size into the header of a screenshot BMP, which the
installer leaves unset, so that image converters take the file.

  mend-bmp-sizes.py <file.bmp>
"""
import struct, sys

data = bytearray(open(sys.argv[1], "rb").read())
if len(data) < 54:
    sys.exit("scripts/run: %s is cut short (%d bytes)" % (sys.argv[1], len(data)))
data[2:6] = struct.pack("<I", len(data))
data[34:38] = struct.pack("<I", len(data) - 54)
open(sys.argv[1], "wb").write(data)
