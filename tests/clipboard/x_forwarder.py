# A process between X clients and the X server, as ssh -X is: it listens on
# a display of its own and carries each connection to $DISPLAY, so the
# server names this process, not the client's, for every connection. The
# display's cookie is copied to the new display number. Prints the new
# DISPLAY once it listens; ends when its standard input closes.
#   python3 x_forwarder.py
import os
import select
import socket
import subprocess
import sys
import threading

real = os.environ["DISPLAY"]
real_path = "/tmp/.X11-unix/X" + real.split(":")[1].split(".")[0]


def claim():
    # The lock file keeps an X server started meanwhile off this number.
    for number in range(400, 1000):
        try:
            fd = os.open(f"/tmp/.X{number}-lock", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        path = f"/tmp/.X11-unix/X{number}"
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind(path)
        except OSError:
            os.unlink(f"/tmp/.X{number}-lock")
            continue
        listener.listen(16)
        return number, listener
    sys.exit("no free display number")


def pump(a, b):
    try:
        while True:
            readable, _, _ = select.select([a, b], [], [])
            for source in readable:
                data = source.recv(65536)
                if not data:
                    return
                (b if source is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()


def serve(listener):
    while True:
        client, _ = listener.accept()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(real_path)
        threading.Thread(target=pump, args=(client, server), daemon=True).start()


number, listener = claim()
try:
    cookie = subprocess.run(["xauth", "list", real], capture_output=True, text=True).stdout.split()
    if len(cookie) >= 3:
        subprocess.run(["xauth", "add", f":{number}", cookie[1], cookie[2]], check=True)
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
    print(f":{number}", flush=True)
    sys.stdin.read()
finally:
    os.unlink(f"/tmp/.X11-unix/X{number}")
    os.unlink(f"/tmp/.X{number}-lock")
