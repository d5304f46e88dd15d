#!/usr/bin/env python3
"""Writes a capture of a sender rotating invented camera names: ROUNDS rounds of NAMES new names,
one round every 11.5 s of capture time, for timing `decode` on it:

    python3 Benchmarks/name_rotation_capture.py rot20.pcap 20
    /usr/bin/time -f '%e s %M KB' build/bin/virda2-livelink decode rot20.pcap > /dev/null
"""
import struct
import sys


def packet(payload: bytes) -> bytes:
    total = 28 + len(payload)
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, total, 0, 0, 64, 17, 0, bytes([10, 1, 1, 5]), bytes([236, 12, 12, 12]))
    udp = struct.pack("!HHHH", 40000, 60608, 8 + len(payload), 0)
    return ip + udp + payload


def main() -> None:
    path = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    names = int(sys.argv[3]) if len(sys.argv) > 3 else 4096
    length = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))  # raw IPv4
        for r in range(rounds):
            for i in range(names):
                name = f"{r}-{i}".rjust(length, "n")
                body = ('{"encoder_data":{"cameraName":"%s","focalLengthMapped":35,"frameRate":25,"timecode":"10:00:00:00"}}' % name).encode()
                data = packet(body)
                t = 1_700_000_000 + r * 11.5 + i * 11.5 / names
                sec = int(t)
                usec = int(round((t - sec) * 1e6))
                out.write(struct.pack("<IIII", sec, usec, len(data), len(data)))
                out.write(data)


if __name__ == "__main__":
    main()
