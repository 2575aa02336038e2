#!/usr/bin/env python3
# Times mpv's seeks over its JSON IPC: for each target, the time from sending
# "seek T absolute+exact" to mpv's "playback-restart" event (playback resumes with the first
# frame after the seek), then time-pos; plays 1 s after each landing before the next seek.
# Usage: mpv_seek.py FILE T1 T2 ... [-- extra mpv options]
import json, os, socket, subprocess, sys, time
args = sys.argv[1:]
extra = []
if '--' in args:
    i = args.index('--'); extra = args[i+1:]; args = args[:i]
f, targets = args[0], [float(t) for t in args[1:]]
sock_path = '/tmp/mpv-seek-%d.sock' % os.getpid()
cmd = ['mpv', '--no-config', '--really-quiet', '--hr-seek=yes', '--keep-open=yes',
       '--input-ipc-server=' + sock_path] + (extra or ['--vo=null', '--ao=null']) + [f]
p = subprocess.Popen(cmd)
for _ in range(500):
    if os.path.exists(sock_path): break
    time.sleep(0.01)
s = socket.socket(socket.AF_UNIX); s.connect(sock_path)
buf = b''
rid = 0
def send(c):
    global rid; rid += 1
    s.sendall((json.dumps({'command': c, 'request_id': rid}) + '\n').encode()); return rid
def read_msgs(timeout):
    global buf
    s.settimeout(timeout)
    try:
        d = s.recv(65536)
        if not d: raise SystemExit('mpv closed')
        buf += d
    except socket.timeout:
        pass
    out = []
    while b'\n' in buf:
        line, buf = buf.split(b'\n', 1)
        out.append(json.loads(line))
    return out
def get(prop):
    r = send(['get_property', prop])
    while True:
        for m in read_msgs(1.0):
            if m.get('request_id') == r: return m.get('data')
def wait_pos(pos):
    while True:
        t = get('time-pos')
        if t is not None and t >= pos: return t
        time.sleep(0.005)
wait_pos(1.0)
for t in targets:
    t0 = time.monotonic()
    send(['seek', t, 'absolute+exact'])
    done = False
    while not done:
        for m in read_msgs(0.5):
            if m.get('event') == 'playback-restart':
                t1 = time.monotonic(); done = True
    pos = get('time-pos')
    print('mpv_seek_target_s: %.3f' % t)
    print('mpv_seek_to_restart_ms: %.1f' % ((t1 - t0) * 1000))
    print('mpv_time_pos_after_s: %.3f' % pos, flush=True)
    wait_pos(t + 1.0)
send(['quit'])
p.wait()
