"""Ports for the servers a test starts.

A port the kernel hands out for bind(("127.0.0.1", 0)) comes from the ephemeral range, the same range
every outgoing connection takes its source port from: between the moment a test learns such a port and
the moment its server binds it, another test's client connection can take it ("Address already in
use"). Ports are therefore drawn below the ephemeral range, where no connection is given one."""
import random
import socket

HOST = "127.0.0.1"


def _ephemeral_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="ascii") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def free_port(host=HOST):
    """A TCP port below the ephemeral range that was free on host a moment ago."""
    top = max(_ephemeral_start(), 12000)
    for _ in range(200):
        port = random.randrange(10000, top)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind((host, port))
            except OSError:
                continue
            return port
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]
