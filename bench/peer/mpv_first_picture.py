#!/usr/bin/env python3
# Starts mpv on FILE and prints the time from its launch to its first "playback-restart" event over
# its JSON IPC (the first picture is shown and playback is under way), then mpv's process id, and
# leaves mpv playing: the caller ends it. mpv's own log cannot time this from outside: it reaches
# a pipe or a terminal in delayed blocks.
# Usage: mpv_first_picture.py FILE [mpv options...]
import json, os, socket, subprocess, sys, time

f, options = sys.argv[1], sys.argv[2:]
sock_path = '/tmp/mpv-first-%d.sock' % os.getpid()
cmd = ['mpv', '--no-config', '--really-quiet', '--input-ipc-server=' + sock_path] + options + [f]
t0 = time.monotonic()
p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL)
s = socket.socket(socket.AF_UNIX)
for _ in range(5000):
    try:
        s.connect(sock_path)
        break
    except OSError:
        time.sleep(0.001)
else:
    raise SystemExit('mpv opened no IPC socket')
buf = b''
s.settimeout(30)
while True:
    d = s.recv(65536)
    if not d:
        raise SystemExit('mpv closed')
    buf += d
    lines = buf.split(b'\n')
    buf = lines.pop()
    if any(json.loads(line).get('event') == 'playback-restart' for line in lines if line):
        break
t1 = time.monotonic()
s.close()
os.unlink(sock_path)
print('mpv_startup_to_first_picture_ms: %d' % round((t1 - t0) * 1000))
print('mpv_pid: %d' % p.pid)
