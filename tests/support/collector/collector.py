#!/usr/bin/env python3
"""A crash-collection server for tests and the demo: takes minidump-protocol uploads
(multipart/form-data POSTs) on localhost and answers them as a script says.

  collector.py --dir DIR [--tls | --tls-untrusted] [--lifetime S] [--max-requests N]

It listens on 127.0.0.1 on a free port and writes the port to DIR/port. With --tls it serves
https with a certificate for "localhost" issued by a test root made now with openssl, whose
DER form it writes to DIR/root.der; --tls-untrusted serves a certificate of another root that
it never writes out. Each upload is stored as DIR/req-N (N counting from 1, the folder
renamed into place once complete): meta.txt (status, path, host, time), field-NAME with each
field's value and file-NAME with each file's bytes, filename-NAME with its file name.

DIR/answers, read at every upload, holds one answer per line for the uploads in order:
200, 500, 400, "429 SECONDS" (with Retry-After), "hang" (accept the upload and never answer)
or "close" (close the connection without an answer); past its end every upload gets 200
with "CrashID=bp-<uuid>". The server ends when DIR/quit appears, after --lifetime seconds
(default 600) or after --max-requests uploads (default 1000).
"""

import argparse
import http.server
import os
import re
import shutil
import ssl
import subprocess
import sys
import threading
import time
import uuid

HANG_LIMIT_S = 120


def run_openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_root(folder, name):
    run_openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-keyout", name + ".key", "-out", name + ".pem",
                "-subj", "/CN=KwLog Test Root " + uuid.uuid4().hex[:8],
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def make_leaf(folder, root):
    with open(os.path.join(folder, "leaf.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n"
                  "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n")
    run_openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key",
                "-out", "leaf.csr", "-subj", "/CN=localhost", cwd=folder)
    run_openssl("x509", "-req", "-in", "leaf.csr", "-CA", root + ".pem", "-CAkey", root + ".key",
                "-set_serial", str(int(time.time() * 1000)), "-days", "2",
                "-out", "leaf.pem", "-extfile", "leaf.ext", cwd=folder)


def tls_context(out_dir, trusted):
    folder = os.path.join(out_dir, "tls")
    os.makedirs(folder, exist_ok=True)
    make_root(folder, "root")
    issuer = "root"
    if not trusted:
        make_root(folder, "other")
        issuer = "other"
    make_leaf(folder, issuer)
    if trusted:
        run_openssl("x509", "-in", "root.pem", "-outform", "DER", "-out", "root.der", cwd=folder)
        shutil.copy(os.path.join(folder, "root.der"), os.path.join(out_dir, "root.der"))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key"))
    return context


def safe_name(name):
    return re.sub(r"[^A-Za-z0-9_.-]", "_", name)[:100] or "_"


def parameters(disposition):
    """The name and filename parameters of a Content-Disposition header."""
    found = {}
    for key, value in re.findall(r';\s*([A-Za-z*]+)="((?:[^"\\]|\\.)*)"', disposition):
        found[key.lower()] = value
    return found


def parse_multipart(content_type, body):
    match = re.search(r'boundary="?([^";]+)"?', content_type or "")
    if not match:
        raise ValueError("no multipart boundary")
    delimiter = b"--" + match.group(1).encode()
    fields, files = [], []
    chunks = body.split(delimiter)
    if len(chunks) < 3 or not chunks[-1].startswith(b"--"):
        raise ValueError("the body is not closed by its boundary")
    for chunk in chunks[1:-1]:
        if not chunk.startswith(b"\r\n") or not chunk.endswith(b"\r\n"):
            raise ValueError("a part is not framed by CR LF")
        head, sep, content = chunk[2:-2].partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("a part has no header end")
        headers = {}
        for line in head.decode("utf-8").split("\r\n"):
            key, _, value = line.partition(":")
            headers[key.strip().lower()] = value.strip()
        params = parameters(headers.get("content-disposition", ""))
        if "name" not in params:
            raise ValueError("a part has no name")
        if "filename" in params:
            files.append((params["name"], params["filename"], content))
        else:
            fields.append((params["name"], content))
    return fields, files


class Collector:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0
        self.lock = threading.Lock()
        self.started = time.monotonic()
        self.stop = threading.Event()

    def next_answer(self):
        with self.lock:
            self.count += 1
            number = self.count
        try:
            with open(os.path.join(self.out_dir, "answers")) as f:
                script = [line.strip() for line in f if line.strip()]
        except FileNotFoundError:
            script = []
        return number, script[number - 1] if number <= len(script) else "200"

    def store(self, number, meta, fields, files):
        final = os.path.join(self.out_dir, "req-%d" % number)
        temp = final + ".tmp"
        os.makedirs(temp)
        for name, value in fields:
            with open(os.path.join(temp, "field-" + safe_name(name)), "wb") as f:
                f.write(value)
        for name, filename, content in files:
            with open(os.path.join(temp, "file-" + safe_name(name)), "wb") as f:
                f.write(content)
            with open(os.path.join(temp, "filename-" + safe_name(name)), "w") as f:
                f.write(filename)
        with open(os.path.join(temp, "meta.txt"), "w") as f:
            for key, value in meta.items():
                f.write("%s=%s\n" % (key, value))
        os.rename(temp, final)


def handler_for(collector):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, text, extra=()):
            body = text.encode()
            self.send_response(status)
            for key, value in extra:
                self.send_header(key, value)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            number, script = collector.next_answer()
            meta = {"path": self.path, "host": self.headers.get("Host", ""),
                    "time": "%d" % ((time.monotonic() - collector.started) * 1000),
                    "answer": script, "length": str(length)}
            try:
                fields, files = parse_multipart(self.headers.get("Content-Type"), body)
            except ValueError as bad:
                meta["error"] = str(bad)
                fields, files = [], []
            collector.store(number, meta, fields, files)
            if script == "hang":
                collector.stop.wait(HANG_LIMIT_S)
                self.close_connection = True
            elif script == "close":
                self.close_connection = True
            elif script.startswith("429"):
                seconds = (script.split() + ["1"])[1]
                self.answer(429, "slow down", [("Retry-After", seconds)])
            elif script in ("400", "500"):
                self.answer(int(script), "refused with " + script)
            elif "error" in meta:
                self.answer(400, "bad upload: " + meta["error"])
            else:
                self.answer(200, "CrashID=bp-%s\n" % uuid.uuid4())

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--tls-untrusted", action="store_true")
    parser.add_argument("--lifetime", type=float, default=600)
    parser.add_argument("--max-requests", type=int, default=1000)
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    collector = Collector(args.dir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for(collector))
    server.daemon_threads = True
    if args.tls or args.tls_untrusted:
        context = tls_context(args.dir, trusted=args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1})
    serving.start()
    deadline = time.monotonic() + args.lifetime
    quit_file = os.path.join(args.dir, "quit")
    while (time.monotonic() < deadline and collector.count < args.max_requests
           and not os.path.exists(quit_file)):
        time.sleep(0.1)
    collector.stop.set()
    server.shutdown()
    server.server_close()
    os.remove(port_file)
    return 0


if __name__ == "__main__":
    sys.exit(main())
