# A remote shell as PuTTY meets one, for the terminal tests: a raw TCP
# server on a free local port (printed first) that sends rows of one long
# word, writes "drawn" beside the interrupt file, and writes INT to the
# interrupt file when a Control+C (the byte 0x03) comes in.
#   python3 raw_shell.py INTERRUPT_FILE
import socket
import sys

server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
print(server.getsockname()[1], flush=True)
conn, _ = server.accept()
conn.sendall(((b"q" * 70) + b"\r\n") * 20)
open(sys.argv[1] + ".drawn", "w").write("drawn")
while True:
    data = conn.recv(1024)
    if not data:
        break
    if b"\x03" in data:
        open(sys.argv[1], "a").write("INT\n")
