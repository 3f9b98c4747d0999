#!/usr/bin/env python3
"""Loopback stand-in for the Backup service and the image service, for the backup library's tests.

Usage: backup_service.py WORKDIR

Listens on 127.0.0.1 on a port the system picks and writes it to WORKDIR/port. Every request is
checked (POST, content type, SOAPAction, Accept, envelope, namespace, parameter names and order);
a request that breaks the binding is answered 400 and logged as a violation.

Files in WORKDIR:
  seed.txt      read at start: lines "folder<TAB>name" make server folders.
  control.txt   read at every request: lines "Operation=mode[:count]" make the service answer
                that operation in a hostile way (count times, or always): fault, 500, truncate,
                huge, doctype, silence, empty, zero; for UploadCard also noerror, filesn, uidx;
                "users=name:password" replaces the one account (alice:secret).
  calls.log     one XML element per call: <call svc op mode><p n="name">text</p>...</call>
                (base64 parameters logged by their decoded length).
  folders.txt   the server's folders, "id<TAB>name" lines, rewritten after each change.
  cards/N.xml   the card detail of server card N; images/N.bin the bytes of image N.
The process stops by itself after 10 minutes.
"""
import base64
import http.server
import os
import sys
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

ENV = "http://schemas.xmlsoap.org/soap/envelope/"
NS_HOST = "localhost"
BACKUP_PATH = "/Jbybbaly/services/Backup"
IMAGE_PATH = "/SaveData/services/SaveData"
BACKUP_NS = "http://%s/BackupPallwick" % NS_HOST
IMAGE_NS = "http://%s/DataAccept" % NS_HOST

BACKUP_OPS = {
    "Delinfo": ["nRec", "key"], "SearchQs": ["username", "Ctrlcode"],
    "delimginfo": ["username"], "DeleteCard": ["nCard", "key"],
    "Login": ["strUsername", "strPassword", "Ctrlcode"], "AddFolder": ["strFolder", "key"],
    "Register": ["strDetail", "Ctrlcode"], "UploadCard": ["key"],
    "GetCardDetail": ["nCard", "key"], "Initialize": ["strComcode"],
    "ChangePassword": ["strOldPassword", "strNewPassword", "key"], "Logout": ["key"],
    "GetUserInfo": [], "AddCard": ["strCard", "key"], "getImginfo": ["savedata", "key"],
    "UpdateFolder": ["nFolder", "strFolder", "key"], "infoStat": ["Ctrlcode"],
    "GetLastError": ["key"], "SetUserInfo": ["strUserInfo", "key"],
    "GetFileinfo": ["servername", "Ctrlcode"], "UnInitialize": [], "GetFolderList": ["key"],
    "GetCardList": ["strSearch", "key"], "DeleteFolder": ["nFolder", "key"],
    "UpdateCard": ["nCard", "strCard", "key"], "CheckQa": ["qa", "username", "Ctrlcode"],
}
IMAGE_OPS = {
    "SaveStart": ["userid", "pap"], "SaveData": ["fContext", "datainfo", "pap"],
    "SaveEnd": ["datainfo", "pap", "key"], "GetLastError": [], "DiskFree": ["pap"],
}
INT_PARAMS = {"nRec", "nCard", "nFolder", "userid"}


class State:
    def __init__(self, workdir):
        self.dir = workdir
        self.lock = threading.Lock()
        self.folders = []          # [id, name]
        self.cards = {}            # id -> detail text
        self.images = {}           # id -> bytes
        self.transfers = {}        # handle -> [pap, bytearray]
        self.keys = set()
        self.counter = 100
        self.used = {}             # control line -> times applied
        self.last_error = "no error"
        os.makedirs(os.path.join(workdir, "cards"), exist_ok=True)
        os.makedirs(os.path.join(workdir, "images"), exist_ok=True)
        try:
            with open(os.path.join(workdir, "seed.txt"), encoding="utf-8") as f:
                for line in f:
                    kind, _, value = line.rstrip("\n").partition("\t")
                    if kind == "folder":
                        self.folders.append([self.next_id(), value])
        except FileNotFoundError:
            pass
        self.save_folders()

    def next_id(self):
        self.counter += 1
        return self.counter

    def save_folders(self):
        with open(os.path.join(self.dir, "folders.txt"), "w", encoding="utf-8") as f:
            for fid, name in self.folders:
                f.write("%d\t%s\n" % (fid, name))

    def control(self):
        result = {}
        try:
            with open(os.path.join(self.dir, "control.txt"), encoding="utf-8") as f:
                for line in f:
                    line = line.strip()
                    if "=" in line:
                        k, v = line.split("=", 1)
                        result[k] = (line, v)
        except FileNotFoundError:
            pass
        return result

    def mode_for(self, op):
        entry = self.control().get(op)
        if not entry:
            return ""
        line, value = entry
        mode, _, count = value.partition(":")
        if count:
            used = self.used.get(line, 0)
            if used >= int(count):
                return ""
            self.used[line] = used + 1
        return mode

    def users(self):
        entry = self.control().get("users")
        value = entry[1] if entry else "alice:secret"
        return dict([value.split(":", 1)])


def envelope(op, ns, out, qualified):
    text = "" if out is None else escape(str(out))
    inner = ("<ns1:out>%s</ns1:out>" if qualified else "<out>%s</out>") % text
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<soapenv:Envelope xmlns:soapenv="%s"><soapenv:Body>'
            '<ns1:%sResponse xmlns:ns1="%s">%s</ns1:%sResponse>'
            '</soapenv:Body></soapenv:Envelope>' % (ENV, op, ns, inner, op)).encode("utf-8")


def fault():
    return ('<?xml version="1.0" encoding="utf-8"?><soapenv:Envelope xmlns:soapenv="%s">'
            '<soapenv:Body><soapenv:Fault><faultcode>soapenv:Server</faultcode>'
            '<faultstring>refused</faultstring></soapenv:Fault></soapenv:Body>'
            '</soapenv:Envelope>' % ENV).encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out without waiting for an ACK
    calls = 0

    def log_message(self, fmt, *args):
        pass

    def send(self, status, body, ctype="text/xml; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_call(self, svc, op, params, mode, note=""):
        parts = []
        for name, value in params:
            if name == "fContext":
                parts.append('<p n="fContext" len="%d"/>' % len(value))
            else:
                parts.append("<p n=%s>%s</p>" % (quoteattr(name), escape(value)))
        line = "<call svc=%s op=%s mode=%s note=%s>%s</call>\n" % (
            quoteattr(svc), quoteattr(op), quoteattr(mode), quoteattr(note), "".join(parts))
        with STATE.lock:
            with open(os.path.join(STATE.dir, "calls.log"), "a", encoding="utf-8") as f:
                f.write(line)

    def do_GET(self):
        if self.path.startswith("/images/"):
            try:
                data = STATE.images[int(self.path[len("/images/"):])]
            except (KeyError, ValueError):
                self.send(404, b"")
                return
            self.send(200, data, "image/jpeg")
            return
        self.send(404, b"")

    def violation(self, text):
        self.log_call("?", "?", [], "", "violation: " + text)
        self.send(400, text.encode("utf-8"), "text/plain")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path == BACKUP_PATH:
            svc, ns, ops = "Backup", BACKUP_NS, BACKUP_OPS
        elif self.path == IMAGE_PATH:
            svc, ns, ops = "SaveData", IMAGE_NS, IMAGE_OPS
        else:
            return self.violation("path " + self.path)
        if self.headers.get("Content-Type") != "text/xml; charset=utf-8":
            return self.violation("content type %r" % self.headers.get("Content-Type"))
        if self.headers.get("SOAPAction") != '""':
            return self.violation("SOAPAction %r" % self.headers.get("SOAPAction"))
        if self.headers.get("Accept") != "text/xml":
            return self.violation("Accept %r" % self.headers.get("Accept"))
        try:
            root = ET.fromstring(body)
        except ET.ParseError as e:
            return self.violation("envelope does not parse: %s" % e)
        if root.tag != "{%s}Envelope" % ENV:
            return self.violation("root " + root.tag)
        bodies = [c for c in root if c.tag == "{%s}Body" % ENV]
        if len(bodies) != 1 or len(list(bodies[0])) != 1:
            return self.violation("body")
        call = list(bodies[0])[0]
        if not call.tag.startswith("{%s}" % ns):
            return self.violation("namespace of " + call.tag)
        op = call.tag[len(ns) + 2:]
        if op not in ops:
            return self.violation("operation " + op)
        names = [c.tag for c in call]
        wanted = ["{%s}%s" % (ns, n) for n in ops[op]]
        if names != wanted:
            return self.violation("%s parameters %r" % (op, names))
        params = []
        for child in call:
            name = child.tag[len(ns) + 2:]
            text = child.text or ""
            if name in INT_PARAMS:
                try:
                    int(text)
                except ValueError:
                    return self.violation("%s %s not an int: %r" % (op, name, text))
            if name == "fContext":
                try:
                    text = base64.b64decode(text, validate=True)
                except ValueError:
                    return self.violation("fContext not base64")
            params.append((name, text))
        with STATE.lock:
            mode = STATE.mode_for(op)
        self.log_call(svc, op, params, mode)
        Handler.calls += 1
        qualified = Handler.calls % 2 == 0
        if mode == "silence":
            time.sleep(3)
        if mode == "fault":
            return self.send(500, fault())
        if mode == "500":
            return self.send(500, b"internal error", "text/plain")
        if mode == "huge":
            return self.send(200, envelope(op, ns, "x" * (5 << 20), qualified))
        if mode == "doctype":
            doc = ('<?xml version="1.0"?><!DOCTYPE e [<!ENTITY x "boom">]>'
                   '<e:Envelope xmlns:e="%s"><e:Body><%sResponse xmlns="%s"><out>&x;</out>'
                   '</%sResponse></e:Body></e:Envelope>' % (ENV, op, ns, op))
            return self.send(200, doc.encode("utf-8"))
        # An empty or zero answer is the service refusing: nothing is kept.
        if mode == "empty":
            out = ""
        elif mode == "zero":
            out = 0
        else:
            with STATE.lock:
                out = (self.backup if svc == "Backup" else self.image)(op, dict(params), mode)
        answer = envelope(op, ns, out, qualified)
        if mode == "truncate":
            answer = answer[: len(answer) // 2]
        self.send(200, answer)

    def backup(self, op, p, mode):
        key_ok = p.get("key") in STATE.keys
        if op == "GetUserInfo":
            return "<user/>"
        if op == "Initialize":
            return "CTRL-" + p["strComcode"]
        if op == "Login":
            users = STATE.users()
            if users.get(p["strUsername"]) == p["strPassword"] and p["Ctrlcode"].startswith("CTRL-"):
                key = "KEY%d" % STATE.next_id()
                STATE.keys.add(key)
                return key
            STATE.last_error = "bad login"
            return ""
        if op == "Logout":
            return 1 if key_ok else 0
        if op == "GetLastError":
            return "<error><info>%s</info></error>" % escape(STATE.last_error)
        if not key_ok and op not in ("GetUserInfo",):
            STATE.last_error = "bad key"
            return "" if op in ("GetFolderList", "UploadCard", "GetCardList", "GetCardDetail") else 0
        if op == "GetFolderList":
            items = "".join('<f id="%d" isupload="0">%s</f>' % (fid, escape(name))
                            for fid, name in STATE.folders)
            return "<folder><totalhit>%d</totalhit>%s</folder>" % (len(STATE.folders), items)
        if op == "AddFolder":
            STATE.folders.append([STATE.next_id(), p["strFolder"]])
            STATE.save_folders()
            return STATE.folders[-1][0]
        if op == "UploadCard":
            port = self.server.server_address[1]
            sn = "http://127.0.0.1:%d%s?WSDL" % (port, IMAGE_PATH)
            if mode == "filesn":
                sn = "file:///etc/passwd"
            uid = "x" if mode == "uidx" else "7"
            err = "" if mode == "noerror" else "<error>0</error>"
            return "<upinfo>%s<pap>PAP%d</pap><uid>%s</uid><sn>%s</sn></upinfo>" % (
                err, STATE.next_id(), uid, escape(sn))
        if op == "AddCard":
            cid = STATE.next_id()
            STATE.cards[cid] = p["strCard"]
            with open(os.path.join(STATE.dir, "cards", "%d.xml" % cid), "w", encoding="utf-8") as f:
                f.write(p["strCard"])
            return cid
        if op == "DeleteCard":
            cid = int(p["nCard"])
            if STATE.cards.pop(cid, None) is None:
                return 0
            os.remove(os.path.join(STATE.dir, "cards", "%d.xml" % cid))
            return 1
        if op == "GetCardList":
            items = "".join('<card nc="%d" nf="0"/>' % cid for cid in sorted(STATE.cards))
            return "<namecard><totalhit>%d</totalhit>%s</namecard>" % (len(STATE.cards), items)
        if op == "GetCardDetail":
            text = STATE.cards.get(int(p["nCard"]))
            if text is None:
                return ""
            card = ET.fromstring(text.encode("utf-8"))
            port = self.server.server_address[1]
            out = ET.Element("carddetail")
            ET.SubElement(out, "folder").text = card.findtext("folder", "")
            for tag in ("i1", "i2"):
                image = card.findtext(tag, "0")
                ET.SubElement(out, tag).text = (
                    "http://127.0.0.1:%d/images/%s" % (port, image) if image != "0" else "")
            ET.SubElement(out, "ad").text = "2026-01-01 00:00:00"
            ET.SubElement(out, "ud").text = "2026-01-02 00:00:00"
            for f in card.findall("f"):
                out.append(f)
            for tag in ("l1", "l2"):
                if card.find(tag) is not None:
                    ET.SubElement(out, tag).text = card.findtext(tag)
            return '<?xml version="1.0" encoding="utf-8"?>' + ET.tostring(out, "unicode")
        return 0 if op not in ("SearchQs", "infoStat", "GetFileinfo", "CheckQa") else ""

    def image(self, op, p, mode):
        if op == "GetLastError":
            return "image service: " + STATE.last_error
        if op == "SaveStart":
            handle = "H%d" % STATE.next_id()
            STATE.transfers[handle] = [p["pap"], bytearray()]
            return handle
        if op == "SaveData":
            transfer = STATE.transfers.pop(p["datainfo"], None)
            if transfer is None or transfer[0] != p["pap"]:
                STATE.last_error = "unknown transfer"
                return ""
            transfer[1].extend(p["fContext"])
            handle = "H%d" % STATE.next_id()
            STATE.transfers[handle] = transfer
            return handle
        if op == "SaveEnd":
            transfer = STATE.transfers.pop(p["datainfo"], None)
            if transfer is None or transfer[0] != p["pap"] or p["key"] not in STATE.keys:
                STATE.last_error = "SaveEnd refused"
                return 0
            iid = STATE.next_id()
            STATE.images[iid] = bytes(transfer[1])
            with open(os.path.join(STATE.dir, "images", "%d.bin" % iid), "wb") as f:
                f.write(transfer[1])
            return iid
        return ""


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up (time-out, answer over its cap) closes the connection mid-answer.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def main():
    global STATE
    workdir = sys.argv[1]
    STATE = State(workdir)
    server = Server(("127.0.0.1", 0), Handler)
    threading.Timer(600, server.shutdown).start()
    tmp = os.path.join(workdir, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, os.path.join(workdir, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
