#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/): well-formed inputs
of each parser, from which the fuzzer mutates. Run from anywhere; it rewrites the seeds."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def xor(text):
    v = 0
    for c in text:
        v ^= ord(c)
    return "%02X" % v


def reply_text(fields, status=0, src=0x28):
    body = "71%02X14%02X" % (src, status) + (fields if status == 0 else "")
    return body + xor(body)


def float_hex(v):
    return "%08X" % struct.unpack(">I", struct.pack(">f", v))[0]


def record():
    r = "0102" + "00000000AB12CD34" + "1200" + "0" * 22 + "3412" + "4B" + "07" + "0000"
    r += "01" + "1234" + "56"
    r += "".join(float_hex(v) for v in (1.5, 1.25, 1.75, 1.5, 1.5, 20.5, -3.25))
    return r + "0" * (188 - len(r))


# Byte 0 picks the command of the fuzz target; the fields are its reply's.
COMMANDS = [
    ("identify", "01D8"), ("fifo", "0003"), ("record", record()), ("serial", "AB12CD34"),
    ("clock", "16-12-26 18:50:00"), ("llong", "0123456789ABCDEF"), ("basic", float_hex(1.5)),
]

for i, (name, fields) in enumerate(COMMANDS):
    text = reply_text(fields)
    seed("text_reply", name, bytes([i]) + b"\xff\x00" + text.encode() + b"\x01")
    seed("text_reply", name + "-echo", bytes([0x80 | i]) + b"\x00" + text.encode() + b"\x01")
    seed("relay_message", name, bytes([i]) + ("b%04X" % len(text) + text).encode())
address = reply_text("28", src=0)
seed("text_reply", "address", b"\x07\x00" + address.encode() + b"\x01")
seed("relay_message", "address", b"\x07" + ("b%04X" % len(address) + address).encode())
seed("text_reply", "status", b"\x00\x00" + reply_text("", status=5).encode() + b"\x01")
seed("relay_message", "relay-error", b"\x00c00040005")
seed("relay_message", "long", b"\x02b0420" + (reply_text(record()) + "0" * 900).encode())

seed("record", "record", record())

seed("link_config", "all-keys", "\n".join([
    "Orlix configuration", "#TypLacza PolaczeniePrzezOrlixTCP", "#NrZlaczaRS 3",
    "#NrIdProg 113", "#CzasOczekiwaniaRS 0.5", "#NrPortuTCP 66",
    "#NazwaServeraOrlixTCP 127.0.0.1", "#TCPIP_TimeOut 500", "#CzyPytacOPolaczenie NIE",
    "#NazwaZbioruZGrafika \\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir", " #NrZlaczaRS 7", ""]))
seed("link_config", "crlf", "#nrzlaczars 7\r\n#TypLacza polaczenieprzezmodem\r\n")

b0 = "\xb0" * 55
seed("app_config", "written", "\n".join([
    b0, "         Configuration file KTR218user", b0, "create date: ", "# Date 12-16-2026",
    "create time: ", "# Time 18:50:00", "", "Polling interval should be in the range of "
    "values: 0.2 - 50", "# PollingInterval 1.0", "", "Time source. Possible values: PC, "
    "module", "# TimeSource module", ""]))
seed("app_config", "by-hand", "#pollinginterval 0.26\r\n #TimeSource PC\n#  TimeSource Module\n")

seed("associations", "two", '#ab12cd34 "Hall A" "Pump at the east wall, hall A"\n'
     '#ABCD1234 "x" "y"\n# 00000001 "short" "full"\n')
seed("associations", "partial", '#ab12cd34 "only short\n#\n#12345678\n')

seed("datafile", "minimal", "\n".join([
    "#TYP 1", "#KodProgramu Ch-ka_Pt100", "#STARTKOMEN", "free text", "#ENDKOMEN",
    "#DANE 2x3", "#-50.0 80.31", "#0.0 100.0", "#100.0 138.5", ""]))
seed("datafile", "two-headers", "#typ 1\n#Dane 3x2\n#1 2 3\n#dane 2x10\n#1,2\n#4294967296 1\n#5\n")

for i, args in enumerate([
        ["fifo", "40"], ["--tcp", "127.0.0.1:66", "write-llong", "40", "A", "0x10"],
        ["--com", "3", "setpoint", "40", "18", "1.5"], ["crc16", "313233343536373839"],
        ["name", "472", "3"], ["--device", "/dev/null", "power", "40", "18", "1"],
        ["--own-address", "5", "--timeout", "0.1", "set-serial", "40", "AB12CD34"],
        ["datafile", "/nonexistent.dan", "--columns", "2", "--rows", "10", "--ending", ".dan"],
        ["records", "--json", "--follow"], ["set-clock", "40", "16-12-26 18:50:00"]]):
    seed("cli", "args%02d" % i, "\0".join(args))

# The binary frame: the acknowledgement 00 ADDR 82 01 to NOP, password and I/O writes,
# an I/O read of two cells, the loader's O...K answer, and a subordinate-device count.
seed("bin_reply", "nop-ack", b"\x00\x00\x05\x82\x01")
seed("bin_reply", "nop-ack-echo", b"\x80\x00\x05\x82\x01")
seed("bin_reply", "password-ack", b"\x01\x00\x05\x82\x01")
seed("bin_reply", "io-read", b"\x02\x00\x05" + b"12AB" + b"\x86\x01")
seed("bin_reply", "io-write-ack", b"\x03\x00\x05\x82\x01")
seed("bin_reply", "loader-ok", b"\x05" + b"xxOyyK")
seed("bin_reply", "noise", b"\x00" + bytes(range(1, 200)))

# The relay's answer on a real connection: byte 0 picks the command, byte 1 how many bytes
# arrive first (a cut inside the header, inside the payload, or none).
for i, (name, fields) in enumerate(COMMANDS):
    text = reply_text(fields)
    seed("relay_socket", name, bytes([i, 3]) + ("b%04X" % len(text) + text).encode())
identify = reply_text("01D8")
seed("relay_socket", "relay-error", b"\x00\x05c00040005")
seed("relay_socket", "whole", b"\x00\x00" + ("b%04X" % len(identify) + identify).encode())
seed("relay_socket", "cut-payload", b"\x00\x09" + ("b%04X" % len(identify) + identify).encode())
seed("relay_socket", "announces-more", b"\x02\x05b0400" + reply_text(record()).encode())

# Commands from MQTT: the ones taken, and ones refused for each reason.
for i, payload in enumerate([
        '{"power": true}', '{"power": false}', '{"setpoint": 12.5}', '{"setpoint": 1000}',
        '{"setpoint": 0}', '{"setpoint": 1e400}', '{"setpoint": -0.5}', '{"setpoint": "12"}',
        '{"power": true, "setpoint": 1}', '{"power": true, "power": false}', '{"power": 1}',
        '[true]', '', ' {"setpoint":3.4028235e38} ', '{"Power": true}']):
    seed("mqtt_set", "payload%02d" % i, payload)


def ihex_line(kind, address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, kind]) + data
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF) + "\n"


def srec_line(kind, address, data):
    body = bytes([len(data) + 3, address >> 8, address & 0xFF]) + data
    return "S%d" % kind + body.hex().upper() + "%02X" % (~sum(body) & 0xFF) + "\n"


# Image files: byte 0 picks the format (0 auto, 1 binary, 2 Intel HEX, 3 S-record) and,
# in its upper bits, a binary image's base in KiB.
ihex = (ihex_line(4, 0, b"\x00\x01") + ihex_line(0, 0x0100, bytes(range(16))) +
        ihex_line(0, 0x0110, b"\xAA\x55") + ihex_line(0, 0x0200, b"\x01") + ihex_line(1, 0, b""))
srec = (srec_line(0, 0, b"image") + srec_line(1, 0x0100, bytes(range(16))) +
        srec_line(1, 0x0120, b"\x7E") + srec_line(9, 0, b""))
seed("image_file", "ihex-auto", b"\x00" + ihex.encode())
seed("image_file", "ihex", b"\x02" + ihex.encode())
seed("image_file", "srec-auto", b"\x00" + srec.encode())
seed("image_file", "srec", b"\x03" + srec.encode())
seed("image_file", "binary-at-4k", bytes([1 | 4 << 2]) + bytes(range(256)) * 2)
seed("image_file", "binary-empty", b"\x01")

# Modem replies: byte 0 is the echoed command's length, CR included (bit 7: echo on).
for i, (command, reply) in enumerate([
        ("ATS7?\r", "ATS7?\r\r\n050\r\n\r\nOK\r\n"), ("ATI3\r", "ATI3\r\r\nORLIX-SIM V.92 MODEM\r\n\r\nOK\r\n"),
        ("ATDT123\r", "ATDT123\r\r\nCONNECT 33600\r\n"), ("ATDT5\r", "ATDT5\r\r\nBUSY\r\n"),
        ("AT&Z0?\r", "AT&Z0?\r\r\n5551234\r\n\r\nOK\r\n"), ("ATS2?\r", "ATS2?\r\r\n043\r\n\r\nERROR\r\n")]):
    seed("at_reply", "echo%02d" % i, bytes([0x80 | len(command)]) + reply.encode())
seed("at_reply", "numeric", b"\x06" + b"050\r\n0\r")
seed("at_reply", "no-carrier", b"\x00" + b"\r\nNO CARRIER\r\n")
seed("at_reply", "open", b"\x85" + b"ATS7?")
