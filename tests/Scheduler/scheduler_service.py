#!/usr/bin/python3
"""A stand-in for the scheduler service, scripted per test.

    scheduler_service.py SOCKET_PATH SCRIPT_JSON LOG_PATH

Listens on the AF_UNIX path, and serves one connection at a time. The script
is a JSON object:
  "connections": one list of steps for each connection in turn; a connection
                 past the list is served plainly ("serve").
  "user":        [name, text2] of the user record the service answers with.
  "uid":         run as this uid (and gid) before the socket is made.
  "lifetime":    seconds after which the service ends by itself (default 20).
Steps: {"read": n} reads n frames; {"send": hex} writes raw bytes; {"frame":
[type, hex]} writes a frame; {"user": 1} writes the user-record reply ({"user": [cut, s]}: in two
writes s seconds apart); {"macros": n} writes n macros "m0", "m1", ...;
{"sleep": s}; {"close": 1} ends the connection; {"serve": 1} answers types 2,
5 and 6 until the client goes; {"hold": 1} reads without answering;
{"stream": s} writes macros without pause for s seconds; {"echo": k} answers
types 5 and 6 with a frame of the same type and body until the client goes,
and after every k-th answer writes a frame of type 5 that nobody asked for
(k = 0: never).

Every frame read is appended to the log as one JSON line: its connection, type,
length, body in hex, whether the bytes equal struct.pack('<8sii', b'schedule',
type, length) + body, and the fields the body holds (text, or the job-result
record's code and texts).
"""
import json
import os
import socket
import struct
import sys
import time

MAGIC = b"schedule"


def field_text(raw):
    text = raw.decode("utf-16-le", errors="surrogatepass")
    zero = text.find("\0")
    return text if zero < 0 else text[:zero]


def frame(msg_type, body):
    return struct.pack("<8sii", MAGIC, msg_type, len(body)) + body


def read_exact(conn, count, deadline):
    data = b""
    while len(data) < count:
        conn.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            chunk = conn.recv(count - len(data))
        except (socket.timeout, OSError):
            return None
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(conn, deadline, log, number):
    head = read_exact(conn, 16, deadline)
    if head is None:
        return None
    magic, msg_type, length = struct.unpack("<8sii", head)
    body = read_exact(conn, length, deadline) if length > 0 else b""
    if body is None:
        return None
    entry = {
        "conn": number,
        "type": msg_type,
        "length": length,
        "hex": body.hex(),
        "exact": head + body == frame(msg_type, body) and magic == MAGIC,
    }
    if msg_type == 1 and length == 772:
        code, text, text2 = struct.unpack("<i256s512s", body)
        entry.update(code=code, text=field_text(text), text2=field_text(text2), text_raw=text.hex())
    elif length % 2 == 0:
        entry["text"] = field_text(body)
        entry["terminated"] = length >= 2 and body[-2:] == b"\0\0"
    log.write(json.dumps(entry) + "\n")
    log.flush()
    return msg_type


def user_reply(script):
    name, text2 = script.get("user", ["operator", "second"])
    body = struct.pack("<256s512sI", name.encode("utf-16-le"), text2.encode("utf-16-le"), 0x11223344)
    return frame(2, body)


def answer(conn, msg_type, script):
    if msg_type == 2:
        conn.sendall(user_reply(script))
    elif msg_type in (5, 6):
        conn.sendall(frame(msg_type, b""))


def serve(conn, script, log, number, deadline, replies):
    while time.monotonic() < deadline:
        msg_type = read_frame(conn, deadline, log, number)
        if msg_type is None:
            return
        if replies:
            answer(conn, msg_type, script)


def echo(conn, log, number, deadline, every):
    answered = 0
    unasked = frame(5, "unasked".encode("utf-16-le") + b"\0\0")
    while time.monotonic() < deadline:
        head = read_exact(conn, 16, deadline)
        if head is None:
            return
        _, msg_type, length = struct.unpack("<8sii", head)
        body = read_exact(conn, length, deadline) if length > 0 else b""
        if body is None:
            return
        log.write(json.dumps({"conn": number, "type": msg_type, "length": length}) + "\n")
        if msg_type in (5, 6):
            answered += 1
            # In one write: the stray frame is there before the next request.
            stray = unasked if every and answered % every == 0 else b""
            conn.sendall(frame(msg_type, body) + stray)


def stream(conn, seconds):
    batch = b"".join(frame(3, ("s%d" % i).encode("utf-16-le") + b"\0\0") for i in range(100))
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        conn.sendall(batch)


def run_connection(conn, steps, script, log, number, deadline):
    for step in steps:
        if time.monotonic() >= deadline:
            return
        if "read" in step:
            for _ in range(step["read"]):
                if read_frame(conn, deadline, log, number) is None:
                    return
        elif "send" in step:
            conn.sendall(bytes.fromhex(step["send"]))
        elif "frame" in step:
            conn.sendall(frame(step["frame"][0], bytes.fromhex(step["frame"][1])))
        elif "user" in step:
            reply = user_reply(script)
            if isinstance(step["user"], list):  # [cut, seconds]: in two writes
                cut, pause = step["user"]
                conn.sendall(reply[:cut])
                time.sleep(pause)
                conn.sendall(reply[cut:])
            else:
                conn.sendall(reply)
        elif "macros" in step:
            for i in range(step["macros"]):
                conn.sendall(frame(3, ("m%d" % i).encode("utf-16-le") + b"\0\0"))
        elif "sleep" in step:
            time.sleep(step["sleep"])
        elif "stream" in step:
            stream(conn, step["stream"])
        elif "echo" in step:
            echo(conn, log, number, deadline, step["echo"])
            return
        elif "close" in step:
            return
        elif "serve" in step or "hold" in step:
            serve(conn, script, log, number, deadline, "serve" in step)
            return
    # A connection whose steps are done is served plainly.
    serve(conn, script, log, number, deadline, True)


def main():
    path, script_path, log_path = sys.argv[1:4]
    with open(script_path) as f:
        script = json.load(f)
    deadline = time.monotonic() + script.get("lifetime", 20)
    if "uid" in script:
        os.setgid(script["uid"])
        os.setuid(script["uid"])
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    server.settimeout(0.1)
    connections = script.get("connections", [])
    number = 0
    with open(log_path, "a", buffering=1) as log:
        while time.monotonic() < deadline:
            try:
                conn, _ = server.accept()
            except socket.timeout:
                continue
            steps = connections[number] if number < len(connections) else [{"serve": 1}]
            number += 1
            try:
                run_connection(conn, steps, script, log, number, deadline)
            except OSError:
                pass
            conn.close()


if __name__ == "__main__":
    main()
