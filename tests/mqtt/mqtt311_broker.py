#!/usr/bin/env python3
"""A broker of MQTT 3.1.1 only, as the older ones are: a CONNECT of another version gets
the CONNACK "unacceptable protocol version" of 3.1.1 and the connection closed. It
acknowledges what is published and prints each CONNECT's version and each PUBLISH's topic."""
import socket
import sys
import threading


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_packet(conn):
    first = read_exactly(conn, 1)[0]
    length, shift = 0, 0
    while True:
        byte = read_exactly(conn, 1)[0]
        length |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            break
    return first, read_exactly(conn, length)


def say(text):
    print(text, flush=True)


def serve(conn):
    try:
        kind, body = read_packet(conn)
        if kind >> 4 != 1:
            return
        name_length = int.from_bytes(body[0:2], "big")
        level = body[2 + name_length]
        say(f"connect {level}")
        if level != 4:
            conn.sendall(bytes([0x20, 0x02, 0x00, 0x01]))
            return
        conn.sendall(bytes([0x20, 0x02, 0x00, 0x00]))
        while True:
            kind, body = read_packet(conn)
            packet = kind >> 4
            if packet == 3:
                topic_length = int.from_bytes(body[0:2], "big")
                say("publish " + body[2:2 + topic_length].decode())
                if (kind >> 1) & 0x03:
                    packet_id = body[2 + topic_length:4 + topic_length]
                    conn.sendall(bytes([0x40, 0x02]) + packet_id)
            elif packet == 12:
                conn.sendall(bytes([0xD0, 0x00]))
            elif packet == 14:
                return
    except (EOFError, ConnectionError):
        pass
    finally:
        conn.close()


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    say(f"listening {listener.getsockname()[1]}")
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
