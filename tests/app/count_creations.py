#!/usr/bin/env python3
# Counts the files made in a folder whose names contain a given text, for
# a number of seconds, through inotify (a file made and removed within a
# millisecond is counted too), and prints the count.
#   count_creations.py FOLDER TEXT SECONDS
import ctypes
import os
import select
import struct
import sys
import time

IN_CREATE = 0x100
folder, text, seconds = sys.argv[1], sys.argv[2].encode(), float(sys.argv[3])
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(folder), IN_CREATE) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
count, end = 0, time.monotonic() + seconds
while (left := end - time.monotonic()) > 0:
    if not select.select([fd], [], [], left)[0]:
        continue
    data = os.read(fd, 65536)
    offset = 0
    while offset < len(data):
        _, _, _, length = struct.unpack_from("iIII", data, offset)
        name = data[offset + 16:offset + 16 + length].rstrip(b"\0")
        count += text in name and not name.endswith(b"-journal")
        offset += 16 + length
print(count)
