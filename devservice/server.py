#!/usr/bin/python3
"""Stand-in for the vendor's service on loopback: the console API, the engine-SDK API, voice
files and assets, plus a control interface for tests (/__control/...). See README.md."""
import argparse
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cipher  # noqa: E402
import console  # noqa: E402
import control  # noqa: E402
import files  # noqa: E402
from faults import Faults  # noqa: E402
from sdk import SdkApi  # noqa: E402
from world import BIN_FILES, World  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


class Request:
    def __init__(self, method, target, headers, body):
        parts = urlsplit(target)
        self.method = method
        self.path = parts.path
        self.query = parts.query
        self.params = dict(parse_qsl(parts.query, keep_blank_values=True))
        self.headers = headers  # lower-case names
        self.body = body
        self.decrypted = None
        self.sdk_params = None
        try:
            self.json = json.loads(body) if body else None
        except ValueError:
            self.json = None

    @property
    def token(self):
        return self.headers.get("x-token")

    def log_entry(self):
        entry = dict(time=time.time(), method=self.method, path=self.path, query=self.query,
                     params=self.params, headers=self.headers)
        try:
            entry["body"] = self.body.decode("utf-8")
        except UnicodeDecodeError:
            entry["bodyBase64"] = cipher.b64encode(self.body)
        entry["bodySize"] = len(self.body)
        if self.json is not None:
            entry["json"] = self.json
        return entry


class App:
    """Everything the handlers share."""

    def __init__(self, key, voice_dir, demo, scheme, origin, state_dir=None):
        self.key = key
        self.scheme = scheme
        self.origin = origin
        self.world = World(demo=demo, origin=origin)
        self.state_path = os.path.join(state_dir, "world.json") if state_dir else None
        if self.state_path:
            os.makedirs(state_dir, exist_ok=True)
            self.world.load(self.state_path)
        self.faults = Faults()
        self.log_lock = threading.Lock()
        self.log = []
        self.downloads_now = 0
        self.downloads_max = 0
        models, style, real = files.load_voice(voice_dir)
        self.real_voice = real
        models["vocoder-b.bin"] = models["vocoder.bin"]  # a second vocoder file with the same content
        self.world.model_files = models
        self.base_style = style
        self.sdk = SdkApi(self)
        self.console = console.ConsoleApi(self)
        self.routes = {}
        self.routes.update(self.sdk.routes())
        self.routes.update(self.console.routes())
        self.files = {}
        self.build_files()

    def build_files(self):
        f = {}
        for _bid, name in BIN_FILES.values():
            f["/files/models/" + name] = (self.world.model_files[name], "application/octet-stream")
        for vid in self.world.voice_ids():
            style = files.voice_style(self.base_style, vid)
            f["/files/speakers/%d" % vid] = (files.speaker_info(self.key, style), "text/plain")
            f["/files/covers/%d.png" % vid] = (files.png(96, 96, ((vid * 53) % 256, (vid * 97) % 256, 200)),
                                               "image/png")
        f["/files/banner/banner1.png"] = (files.png(320, 96, (77, 88, 254)), "image/png")
        f["/files/avatars/default.png"] = (files.png(64, 64, (180, 180, 190)), "image/png")
        for key, data in self.world.uploads.items():
            f["/files/avatars/" + key] = (cipher.b64decode(data), files.avatar_type(key))
        f["/assets/rules/vc-service-protocol.pdf"] = (files.pdf("Terms of service"), "application/pdf")
        f["/static-assets/rule/vc-service-protocol.pdf"] = (files.pdf("Terms of service"), "application/pdf")
        f["/static-assets/rule/rvc-privacy-policy.pdf"] = (files.pdf("Privacy policy"), "application/pdf")
        f["/rvc-client/assets/qq_groupchat_code.png"] = (files.png(120, 120, (20, 20, 20)), "image/png")
        self.files = f
        self.etags = {}

    def etag(self, path, data):
        tag = self.etags.get(path)
        if tag is None:
            tag = self.etags[path] = files.etag(data)
        return tag

    def add_log(self, entry):
        with self.log_lock:
            entry["seq"] = len(self.log) + 1
            self.log.append(entry)

    def log_snapshot(self):
        # Handlers fill in an entry's reply after it is listed; a shallow copy is taken whole.
        with self.log_lock:
            return [dict(e) for e in self.log]

    def reset(self):
        self.world.reset()
        self.faults.clear()
        self.build_files()  # drops generated packages (the world's reset dropped the uploads)
        with self.log_lock:
            self.log = []
            self.downloads_max = self.downloads_now
        self.console.reset()

    def download_started(self):
        with self.log_lock:
            self.downloads_now += 1
            self.downloads_max = max(self.downloads_max, self.downloads_now)
            return self.downloads_now

    def download_ended(self):
        with self.log_lock:
            self.downloads_now -= 1


class CutWriter:
    """Writes through until a byte budget is spent, then closes the connection."""

    def __init__(self, handler, budget):
        self.handler, self.inner, self.budget = handler, handler.wfile, budget

    def write(self, data):
        if self.budget <= 0:
            return len(data)
        part = data[:self.budget]
        self.inner.write(part)
        self.budget -= len(part)
        if self.budget <= 0:
            self.inner.flush()
            try:
                self.handler.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        return len(data)

    def flush(self):
        if self.budget > 0:
            self.inner.flush()

    # The request handler closes its writer when the exchange ends.
    @property
    def closed(self):
        return self.inner.closed

    def close(self):
        self.inner.close()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "devservice/1"
    sys_version = ""
    date_offset = 0

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if self.server.app_verbose:
            sys.stderr.write("%s %s\n" % (self.log_date_time_string(), fmt % args))

    def date_time_string(self, timestamp=None):
        return super().date_time_string((timestamp or time.time()) + self.date_offset)

    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_HEAD = do_DELETE = do_put = do_GET  # the avatar upload sends "put"

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = 0
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        app = self.server.app
        self.date_offset = 0
        self.save_before_reply = False
        headers = {k.lower(): v for k, v in self.headers.items()}
        req = Request(self.command, self.path, headers, self.read_body())
        if req.path.startswith("/__control/"):
            status, value = control.handle(app, req)
            self.send_bytes(status, "application/json", json.dumps(value).encode())
            return
        entry = req.log_entry()
        app.add_log(entry)
        fault = app.faults.take(req.path)
        if fault:
            entry["fault"] = fault
        if fault.get("delay"):
            time.sleep(float(fault["delay"]))
        self.date_offset = int(fault.get("dateOffset", 0))
        if fault.get("dropAfter") is not None:
            self.wfile = CutWriter(self, int(fault["dropAfter"]))
            self.close_connection = True
        # A request that may change the world is kept before its reply goes out.
        self.save_before_reply = bool(app.state_path) and req.method != "GET"
        try:
            self.dispatch(app, req, fault, entry)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        except Exception as e:  # a fault of the stand-in itself: answer, and say so in the log
            entry["error"] = repr(e)
            self.send_json(500, dict(code=500, msg="stand-in error: %r" % e, data=None), entry)
            raise

    def dispatch(self, app, req, fault, entry):
        if fault.get("raw") is not None:
            return self.send_bytes(fault.get("status", 200), "text/plain", str(fault["raw"]).encode(), entry)
        if fault.get("html"):
            page = b"<html><head><title>Error</title></head><body><h1>Internal Server Error</h1></body></html>"
            return self.send_bytes(fault.get("status", 500), "text/html", page, entry)
        if req.path in app.files or req.path.startswith("/files/"):
            return self.send_file(app, req, fault, entry)
        route = app.routes.get((req.method, req.path))
        if route is None:
            page = app.console.page(req)
            if page:
                return self.send_bytes(page[0], page[1], page[2], entry)
            known = any(p == req.path for (_m, p) in app.routes)
            status = 405 if known else 404
            env = dict(code=status, msg="Method not allowed" if known else "Not found", data=None)
            return self.send_json(status, env, entry)
        reply = route(req)
        if req.decrypted is not None:  # in the log before the client sees the reply
            entry["decrypted"] = req.decrypted
            if req.sdk_params is not None:
                entry["decryptedJson"] = req.sdk_params
        if isinstance(reply, tuple):  # (status, content type, bytes): a page, not an envelope
            return self.send_bytes(reply[0], reply[1], reply[2], entry)
        reply = apply_fault(reply, fault)
        status = int(fault.get("status", 200))
        if req.path.startswith("/api/sdkra/"):
            text = json.dumps(reply, separators=(",", ":"))
            if fault.get("sdkPlain"):
                body = text.encode()
            else:
                body = cipher.seal(app.key, text).encode()
                if fault.get("trailingNewline"):
                    body += b"\n"
            entry["reply"] = reply
            return self.send_bytes(status, "text/plain", body, entry)
        return self.send_json(status, reply, entry)

    def send_json(self, status, value, entry=None):
        if entry is not None:
            entry["reply"] = value
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_bytes(status, "application/json; charset=utf-8", body, entry)

    def send_bytes(self, status, content_type, body, entry=None, extra=None):
        if getattr(self, "save_before_reply", False):
            self.save_before_reply = False
            self.server.app.world.save(self.server.app.state_path)
        if entry is not None:
            entry["status"] = status
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def send_file(self, app, req, fault, entry):
        if req.method.upper() == "PUT" and req.path.startswith("/files/avatars/"):
            return self.send_json(200, app.console.store_upload(req), entry)
        item = app.files.get(req.path)
        if item is None and req.path.startswith("/files/installer/") and req.path.endswith(".pkg"):
            version = req.path[len("/files/installer/"):-4]
            item = app.files[req.path] = (files.installer_package(version), "application/octet-stream")
        if item is None or req.method not in ("GET", "HEAD"):
            return self.send_bytes(404, "text/plain", b"not found", entry)
        data, content_type = item
        tag = app.etag(req.path, data)
        if fault.get("zeroed"):
            data = bytes(len(data))
        # A conditional GET (the image cache revalidating its copy) that names the current tag.
        if_none_match = req.headers.get("if-none-match")
        if if_none_match is not None and files.etag_matches(if_none_match, tag) and "status" not in fault:
            entry["status"] = 304
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return
        headers = {"ETag": tag, "Accept-Ranges": "bytes"}
        start, end, status = 0, len(data) - 1, 200
        if_range = req.headers.get("if-range")
        rng = files.parse_range(req.headers.get("range"), len(data))
        if rng is not None and (if_range is None or if_range == tag):
            if rng == "unsatisfiable":
                headers["Content-Range"] = "bytes */%d" % len(data)
                return self.send_bytes(416, "text/plain", b"", entry, headers)
            start, end = rng
            status = 206
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, end, len(data))
        status = int(fault.get("status", status))
        entry["status"] = status
        entry["concurrentDownloads"] = app.download_started()
        try:
            body = memoryview(data)[start:end + 1]
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for k, v in headers.items():
                self.send_header(k, v)
            self.end_headers()
            if self.command == "HEAD":
                return
            rate = float(fault.get("rate", 0))
            chunk = max(1, int(rate / 20)) if rate > 0 else 1 << 20
            for i in range(0, len(body), chunk):
                self.wfile.write(body[i:i + chunk])
                if rate > 0:
                    self.wfile.flush()
                    time.sleep(chunk / rate)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            app.download_ended()


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away (the application quitting mid-exchange) is no fault of the service.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def apply_fault(envelope, fault):
    out = dict(envelope)
    if "code" in fault:
        out["code"] = fault["code"]
    if "msg" in fault:
        out["msg"] = fault["msg"]
    if "data" in fault:
        out["data"] = fault["data"]
    if fault.get("omitData"):
        out.pop("data", None)
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--demo", action="store_true", help="start with the demo world (balance, history)")
    parser.add_argument("--key-file", default=os.path.join(HERE, "test-key"), help="the engine-SDK AES key")
    parser.add_argument("--voice-dir", default=os.environ.get("ZV_VOICE_DIR"),
                        help="folder with decoder.bin, encoder.bin, vocoder.bin and style.txt")
    parser.add_argument("--scheme", default="zorvaneai", help="URL scheme of the browser sign-in return")
    parser.add_argument("--verbose", action="store_true", help="print every request on stderr")
    parser.add_argument("--state-dir", help="keep sessions and the world's state here across restarts")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="stop when standard input closes (so a crashed test leaves no server behind)")
    args = parser.parse_args(argv)
    if args.exit_with_stdin:
        def watch():
            sys.stdin.buffer.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()

    with open(args.key_file, "rb") as f:
        key = f.read().strip()
    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    app = App(key, args.voice_dir, args.demo, args.scheme, "http://127.0.0.1:%d" % port, args.state_dir)
    server.app = app
    server.app_verbose = args.verbose
    print("PORT %d" % port, flush=True)
    print("Stand-in service on %s (%s voice files)" % (
        app.origin, "real" if app.real_voice else "placeholder"), file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
