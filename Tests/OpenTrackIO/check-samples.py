#!/usr/bin/env python3
"""Every OpenTrackIO sample the gateway makes validates against the schema, in JSON and in CBOR.

check-samples.py HOST TESTDATA SAMPLES

The validator is first shown to accept the four reference examples and to refuse a broken one.
Then one capture holds every datagram of SAMPLES and datagrams with sections or members left
out, out of range or at the drop-frame rates; the gateway reads it (--from) and sends to a UDP
socket of this script's own on 127.0.0.1, which checks each packet's header and checksum,
reassembles, decodes (json, cbor2) and validates every sample, and checks what each camera's
sample holds and leaves out.
"""

import copy
import json
import math
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import uuid

try:
    import cbor2
    import jsonschema
except ImportError as error:
    sys.exit(f"{error}: run tools/install-deps.sh (python3-jsonschema, python3-cbor2)")

HOST, TESTDATA, SAMPLES = sys.argv[1:4]
# The namespace of the gateway's name-based source IDs.
SOURCE_NAMESPACE = uuid.UUID("db434d40-2950-4803-a336-4f2c95ff1de5")
ENDPOINT = "236.12.12.12:60608"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def fletcher16(data):
    # The protocol page's reference code, both sums modulo 256.
    sum1 = sum2 = 0
    for byte in data:
        sum1 = (sum1 + byte) & 0xFF
        sum2 = (sum2 + sum1) & 0xFF
    return (sum2 << 8) | sum1


with open(os.path.join(TESTDATA, "schema.json")) as file:
    schema = json.load(file)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

# The validator itself: the reference examples pass, a broken copy does not.
examples = sorted(os.listdir(os.path.join(TESTDATA, "examples")))
if len(examples) != 4:
    fail(f"expected the four reference examples, found {examples}")
for name in examples:
    with open(os.path.join(TESTDATA, "examples", name)) as file:
        example = json.load(file)
    errors = list(validator.iter_errors(example))
    if errors:
        fail(f"reference example {name} does not validate: {errors[0].message}")
    if "lens" in example and "focusDistance" in example["lens"]:
        broken = copy.deepcopy(example)
        broken["lens"]["focusDistance"] = 0
        if validator.is_valid(broken):
            fail(f"the validator takes a focus distance of 0 in {name}")


def encoder(camera, **members):
    section = {"cameraName": camera}
    section.update(members)
    return json.dumps({"encoder_data": section}).encode()


def transform(camera, **members):
    section = {"cameraName": camera, "frameRate": 25, "timecode": "10:00:00:00"}
    section.update(members)
    return json.dumps({"camera_transform_data": section}).encode()


half = math.sin(math.radians(15)), math.cos(math.radians(15))
# (camera, datagram, what its first sample must hold: dotted path -> value, or None for absent)
cases = [
    ("NoFocus", encoder("NoFocus", focalLengthMapped=35, irisMapped=2.8, frameRate=25, timecode="01:00:00:00"),
     {"lens.fStop": 2.8, "lens.pinholeFocalLength": 35, "lens.focusDistance": None, "static.camera.label": "NoFocus"}),
    ("ZeroFocus", encoder("ZeroFocus", focalLengthMapped=35, irisMapped=0, focusMapped=0, frameRate=25, timecode="01:00:00:00"),
     {"lens.focusDistance": None, "lens.fStop": None, "lens.pinholeFocalLength": 35}),
    ("NoTimecode", encoder("NoTimecode", focusMapped=250), {"lens.focusDistance": 2.5, "timing": None, "lens.fStop": None}),
    ("Drop2997", encoder("Drop2997", focusMapped=100, frameRate=29.97, timecode="00:01:00:02"),
     {"timing.timecode": {"hours": 0, "minutes": 1, "seconds": 0, "frames": 2, "frameRate": {"num": 30000, "denom": 1001}, "dropFrame": True}}),
    ("Rate23976", encoder("Rate23976", focusMapped=100, frameRate=23.976, timecode="00:01:00:02"),
     {"timing.timecode": {"hours": 0, "minutes": 1, "seconds": 0, "frames": 2, "frameRate": {"num": 24000, "denom": 1001}, "dropFrame": False}}),
    ("BadTimecode", encoder("BadTimecode", focusMapped=100, frameRate=25, timecode="10:00:00"), {"timing": None, "lens.focusDistance": 1}),
    ("NoOrientation", transform("NoOrientation", position=[100, 200, 300]), {"transforms": None}),
    ("Moved", transform("Moved", position=[100, 200, 300], orientation=[0, 0, 0, 1]),
     {"transforms": [{"translation": {"x": 2, "y": 1, "z": 3}, "rotation": {"pan": 0, "tilt": 0, "roll": 0}}]}),
    # Unreal's yaw, pitch and roll of +30 degrees: turning right, nose up, right side down.
    ("Yaw30", transform("Yaw30", position=[0, 0, 0], orientation=[0, 0, half[0], half[1]]), {"transforms.0.rotation": {"pan": -30, "tilt": 0, "roll": 0}}),
    ("Pitch30", transform("Pitch30", position=[0, 0, 0], orientation=[0, -half[0], 0, half[1]]), {"transforms.0.rotation": {"pan": 0, "tilt": 30, "roll": 0}}),
    ("Roll30", transform("Roll30", position=[0, 0, 0], orientation=[-half[0], 0, 0, half[1]]), {"transforms.0.rotation": {"pan": 0, "tilt": 0, "roll": 30}}),
    ("LensOnly", json.dumps({"distortion_data": {"cameraName": "LensOnly", "fXfY": [1.25, 2.2222222], "principalPoint": [0.5, 0.6],
                                                 "distortionParameters": [-0.1, 0.01, 0.001, -0.002, 0.0001], "frameRate": 25, "timecode": "10:00:00:00"}}).encode(),
     {"lens.pinholeFocalLength": 33, "lens.projectionOffset": {"x": 0, "y": 1.485}, "lens.fStop": None, "lens.focusDistance": None,
      "lens.distortion": [{"model": "Brown-Conrady U-D", "radial": [-0.1 / 33**2, 0, 0.01 / 33**4, 0, 0.0001 / 33**6],
                           "tangential": [0.001 / 33**2, -0.002 / 33**2]}]}),
    (None, json.dumps({"controller_data": {"controllerName": "Wand", "button1": 1}}).encode(), {}),
    (None, b"not json at all", {}),
]
sample_files = sorted(os.listdir(SAMPLES))
for name in sample_files:
    if name.endswith((".json", ".txt")):
        with open(os.path.join(SAMPLES, name), "rb") as file:
            cases.append((None, file.read(), {}))


def write_capture(path, datagrams):
    # pcap, raw IPv4, one datagram a millisecond, from 10.1.1.5:40000 to the tracker's endpoint.
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))
        for index, payload in enumerate(datagrams):
            udp = struct.pack(">HHHH", 40000, 60608, 8 + len(payload), 0) + payload
            ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0, bytes([10, 1, 1, 5]), bytes([236, 12, 12, 12])) + udp
            out.write(struct.pack("<IIII", 1000, index * 1000, len(ip), len(ip)) + ip)


def reassemble(packets):
    samples, buffer, expected_sequence = [], None, None
    for packet in packets:
        if packet[:4] != b"OTrk" or len(packet) < 16:
            fail(f"packet without the OTrk header: {packet[:16]!r}")
            continue
        encoding, sequence, offset, last_length, checksum = struct.unpack(">xBHIHH", packet[4:16])
        length = last_length & 0x7FFF
        if len(packet) != 16 + length:
            fail(f"packet length {len(packet)} against a payload length of {length}")
        if fletcher16(packet[:14] + packet[16:]) != checksum:
            fail(f"checksum of packet {sequence} is not the reference Fletcher-16")
        if expected_sequence is not None and sequence != expected_sequence:
            fail(f"sequence {sequence} after {expected_sequence - 1}")
        expected_sequence = (sequence + 1) & 0xFFFF
        buffer = (buffer or b"") + packet[16:] if offset else packet[16:]
        if last_length & 0x8000:
            samples.append((encoding, buffer))
            buffer = None
    return samples


def run_gateway(capture, cbor):
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    receiver.bind(("127.0.0.1", 0))
    port = receiver.getsockname()[1]
    command = [HOST, "opentrackio", "--from", capture, "--to", f"127.0.0.1:{port}", "--stats"] + (["--cbor"] if cbor else [])
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail(f"{' '.join(command)} ended with {result.returncode}: {result.stderr}")
    # Loopback delivers as it sends: everything is queued by the time the gateway has ended.
    receiver.setblocking(False)
    packets = []
    while True:
        try:
            packets.append(receiver.recv(65536))
        except BlockingIOError:
            break
    receiver.close()
    return reassemble(packets), result.stderr


def lookup(sample, path):
    node = sample
    for part in path.split("."):
        if isinstance(node, list):
            index = int(part)
            if index >= len(node):
                return None
            node = node[index]
        elif isinstance(node, dict) and part in node:
            node = node[part]
        else:
            return None
    return node


def close(actual, expected):
    if isinstance(expected, dict):
        return isinstance(actual, dict) and actual.keys() == expected.keys() and all(close(actual[k], v) for k, v in expected.items())
    if isinstance(expected, list):
        return isinstance(actual, list) and len(actual) == len(expected) and all(close(a, e) for a, e in zip(actual, expected))
    if isinstance(expected, bool) or isinstance(expected, str):
        return actual == expected
    return isinstance(actual, (int, float)) and not isinstance(actual, bool) and math.isclose(actual, expected, rel_tol=1e-5, abs_tol=1e-9)


with tempfile.TemporaryDirectory() as work:
    capture = os.path.join(work, "take.pcap")
    write_capture(capture, [datagram for _, datagram, _ in cases])
    decoded = {}
    for cbor in (False, True):
        payloads, stderr = run_gateway(capture, cbor)
        samples = []
        for encoding, payload in payloads:
            if encoding != (2 if cbor else 1):
                fail(f"encoding {encoding} in a {'CBOR' if cbor else 'JSON'} run")
            sample = cbor2.loads(payload) if cbor else json.loads(payload)
            for error in validator.iter_errors(sample):
                fail(f"sample does not validate ({error.json_path}: {error.message}): {json.dumps(sample)[:300]}")
            samples.append(sample)
        decoded[cbor] = samples
        print(f"{'CBOR' if cbor else 'JSON'}: {len(samples)} samples from {len(cases)} datagrams, all checked against the schema")
        # Every out-of-range value is named in the counts, never sent.
        if not re.search(r"left out of range:.*lens\.focusDistance [1-9]", stderr) or not re.search(r"lens\.fStop [1-9]", stderr):
            fail(f"--stats does not count the focus distance and f-stop of 0: {stderr}")

    json_samples, cbor_samples = decoded[False], decoded[True]
    if len(json_samples) != len(cbor_samples):
        fail(f"{len(json_samples)} JSON samples but {len(cbor_samples)} CBOR samples")
    for from_json, from_cbor in zip(json_samples, cbor_samples):
        a, b = dict(from_json), dict(from_cbor)
        a.pop("sampleId")
        b.pop("sampleId")
        if not close(b, a):
            fail(f"CBOR sample differs from its JSON twin: {b} against {a}")
    if len({sample["sampleId"] for sample in json_samples + cbor_samples}) != len(json_samples) + len(cbor_samples):
        fail("a sampleId came twice")

    by_source = {}
    for sample in json_samples:
        by_source.setdefault(sample["sourceId"], sample)
    cameras = [case for case in cases if case[0]]
    if len(json_samples) < len(cameras):
        fail(f"only {len(json_samples)} samples for {len(cameras)} cameras")
    for camera, _, expected in cameras:
        source_id = "urn:uuid:" + str(uuid.uuid5(SOURCE_NAMESPACE, ENDPOINT + "\n" + camera))
        sample = by_source.get(source_id)
        if sample is None:
            fail(f"no sample with the source ID of {camera} ({source_id})")
            continue
        for path, value in expected.items():
            actual = lookup(sample, path)
            if value is None and actual is not None:
                fail(f"{camera}: {path} is {actual}, but the tracker gave no usable value")
            elif value is not None and not close(actual, value):
                fail(f"{camera}: {path} is {actual}, expected {value}")

if failures:
    sys.exit(f"{len(failures)} failures")
print("all samples valid")
