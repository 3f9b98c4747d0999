#!/usr/bin/env python3
"""Reference client for the upload benchmark: the same calls and envelopes as one upload run
(per image GetUserInfo, UploadCard, the image service's GetLastError, SaveStart, 4096-byte
SaveData chunks and SaveEnd; per card GetUserInfo and AddCard), posted with http.client on one
kept-alive connection to the loopback test service. Prints the seconds taken.

Usage: client_loop.py PORT CARDS IMAGE_BYTES
"""
import base64
import http.client
import re
import sys
import time
from xml.sax.saxutils import escape

ENV = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope '
       'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" '
       'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
       'xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body><%s xmlns="%s">%s</%s>'
       '</soap:Body></soap:Envelope>')
BACKUP = ("/Jbybbaly/services/Backup", "http://localhost/BackupPallwick")
IMAGE = ("/SaveData/services/SaveData", "http://localhost/DataAccept")
HEADERS = {"Content-Type": "text/xml; charset=utf-8", "SOAPAction": '""', "Accept": "text/xml"}
OUT = re.compile(r"<(?:\w+:)?out>(.*?)</(?:\w+:)?out>", re.S)


def call(conn, service, op, params):
    inner = "".join("<%s>%s</%s>" % (n, v, n) for n, v in params)
    body = (ENV % (op, service[1], inner, op)).encode("utf-8")
    conn.request("POST", service[0], body, HEADERS)
    answer = conn.getresponse().read().decode("utf-8")
    m = OUT.search(answer)
    text = m.group(1) if m else ""
    return text.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")


def main():
    port, cards, size = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    data = bytes((i * 31 + 1) & 0xFF for i in range(size))
    conn = http.client.HTTPConnection("127.0.0.1", port)
    control = call(conn, BACKUP, "Initialize", [("strComcode", "jbybbaly")])
    key = call(conn, BACKUP, "Login", [("strUsername", "alice"), ("strPassword", "secret"),
                                       ("Ctrlcode", control)])
    start = time.perf_counter()
    for _ in range(cards):
        ids = []
        for _side in range(2):
            call(conn, BACKUP, "GetUserInfo", [])
            ticket = call(conn, BACKUP, "UploadCard", [("key", key)])
            pap = re.search(r"<pap>(.*?)</pap>", ticket).group(1)
            call(conn, IMAGE, "GetLastError", [])
            handle = call(conn, IMAGE, "SaveStart", [("userid", "7"), ("pap", pap)])
            for offset in range(0, len(data), 4096):
                chunk = base64.b64encode(data[offset:offset + 4096]).decode("ascii")
                handle = call(conn, IMAGE, "SaveData",
                              [("fContext", chunk), ("datainfo", handle), ("pap", pap)])
            ids.append(call(conn, IMAGE, "SaveEnd",
                            [("datainfo", handle), ("pap", pap), ("key", key)]))
        call(conn, BACKUP, "GetUserInfo", [])
        detail = ('<?xml version="1.0" encoding="utf-8"?>\r\n<carddetail>\r\n<folder>f</folder>'
                  '\r\n<f i="0" c="0" l="1" t="2" r="3" b="4">Card</f>\r\n<i1>%s</i1>\r\n'
                  '<i2>%s</i2>\r\n<l1>1</l1>\r\n<l2>2</l2>\r\n</carddetail>\r\n' % tuple(ids))
        call(conn, BACKUP, "AddCard", [("strCard", escape(detail)), ("key", key)])
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
