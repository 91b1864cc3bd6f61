#!/usr/bin/env python3
"""Opens N keep-alive connections, sends one request on each, reads its
answer, then holds them idle until stdin closes or a line arrives, and
tells how many the server kept open meanwhile."""
import socket
import sys

port, count = int(sys.argv[1]), int(sys.argv[2])
request = b"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"
sockets = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(request)
    sockets.append(s)
for s in sockets:
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            sys.exit("connection closed early")
        data += chunk
print(f"{len(sockets)} connections idle", flush=True)
sys.stdin.readline()


def still_open(s):
    s.setblocking(False)
    try:
        while s.recv(65536):
            pass  # the rest of the first answer
        return False
    except BlockingIOError:
        return True
    except OSError:
        return False


print(f"{sum(map(still_open, sockets))} still open", flush=True)
