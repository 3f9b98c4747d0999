"""A scripted SIM card for the kit's tests, behind the virtual smart-card reader (vpcd) of
pcscd in reverse mode: the card listens on 127.0.0.1 and the reader connects to it.

Usage: scripted_sim.py <state.json>
state.json: {"recordLength": 28, "records": ["<hex>", ...], "log": "<path>"}
Writes the port it listens on to <state.json>.port, then serves until killed. Every UPDATE RECORD is appended to the
log as "<record number> <hex>" and the whole phone book is written back to state.json.
"""
import json
import os
import socket
import sys
import threading
import types

# The card needs none of the library's cryptography, whose module wants a PyCrypto that Debian
# doesn't ship; an empty stand-in keeps it from loading.
sys.modules.setdefault("virtualsmartcard.CryptoUtils", types.ModuleType("virtualsmartcard.CryptoUtils"))
from virtualsmartcard.VirtualSmartcard import SmartcardOS, VirtualICC  # noqa: E402

SW_OK = b"\x90\x00"


class SimOS(SmartcardOS):
    def __init__(self, state_path):
        self.state_path = state_path
        with open(state_path) as f:
            self.state = json.load(f)
        self.length = self.state["recordLength"]
        self.records = [bytearray.fromhex(r) for r in self.state["records"]]
        self.current = None
        self.response = b""

    def getATR(self):
        return bytes.fromhex("3B0214 50".replace(" ", ""))

    def save(self):
        self.state["records"] = [r.hex() for r in self.records]
        with open(self.state_path, "w") as f:
            json.dump(self.state, f)

    def select(self, fid):
        if fid in (0x3F00, 0x7F10):
            self.current = fid
            self.response = bytes(22)
            return b"\x9f\x16"
        if fid == 0x6F3A:
            self.current = fid
            size = self.length * len(self.records)
            info = bytearray(15)
            info[2], info[3] = size >> 8, size & 0xFF
            info[4], info[5] = 0x6F, 0x3A
            info[6] = 0x04          # EF
            info[13] = 0x01         # linear fixed
            info[14] = self.length
            self.response = bytes(info)
            return b"\x9f\x0f"
        return b"\x94\x04"

    def execute(self, msg):
        if len(msg) < 5 or msg[0] != 0xA0:
            return b"\x6e\x00"
        ins, p1, p2, p3, data = msg[1], msg[2], msg[3], msg[4], msg[5:]
        if ins == 0xA4:
            return self.select((data[0] << 8) | data[1])
        if ins == 0xC0:
            return self.response[:p3] + SW_OK
        if ins in (0xB2, 0xDC):
            if self.current != 0x6F3A:
                return b"\x94\x00"
            if p2 != 0x04 or not 1 <= p1 <= len(self.records):
                return b"\x94\x02"
            if p3 != self.length:
                return b"\x67\x00"
            if ins == 0xB2:
                return bytes(self.records[p1 - 1]) + SW_OK
            self.records[p1 - 1] = bytearray(data)
            with open(self.state["log"], "a") as log:
                log.write("%d %s\n" % (p1, bytes(data).hex()))
            self.save()
            return SW_OK
        return b"\x6d\x00"


class EmptySlotOS(SmartcardOS):
    """What the reader's other slots hold: a card that answers nothing but its ATR."""

    def getATR(self):
        return bytes.fromhex("3B021450")

    def execute(self, msg):
        return b"\x6d\x00"


# The virtual reader connects to one card per slot, on consecutive ports from the configured
# one, and gives up on the whole reader when a slot's card goes away; every slot is served.
SLOTS = 10


def listen_on_consecutive_ports():
    for _ in range(50):
        first = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        first.bind(("127.0.0.1", 0))
        port = first.getsockname()[1]
        servers = [first]
        try:
            for slot in range(1, SLOTS):
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                servers.append(s)
                s.bind(("127.0.0.1", port + slot))
        except OSError:
            for s in servers:
                s.close()
            continue
        for s in servers:
            s.listen(1)
        return port, servers
    raise SystemExit("no free run of ports")


def serve(card_os, server):
    # The library's card loop in reverse mode, over our own loopback socket.
    icc = VirtualICC.__new__(VirtualICC)
    icc.os = card_os
    icc.type = "sim"
    icc.host = None
    icc.port = server.getsockname()[1]
    icc.server_sock = server
    icc.sock, _ = server.accept()
    icc.run()


def main():
    port, servers = listen_on_consecutive_ports()
    with open(sys.argv[1] + ".port.tmp", "w") as f:
        f.write(str(port))
    os.rename(sys.argv[1] + ".port.tmp", sys.argv[1] + ".port")
    for server in servers[1:]:
        threading.Thread(target=serve, args=(EmptySlotOS(), server), daemon=True).start()
    serve(SimOS(sys.argv[1]), servers[0])


if __name__ == "__main__":
    main()
