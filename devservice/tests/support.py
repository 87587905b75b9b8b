"""Starts the stand-in service as its own process for a test case and talks to it."""
import http.client
import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(HERE), "server.py")
sys.path.insert(0, os.path.dirname(HERE))

import cipher  # noqa: E402

KEY = b"abcdefghijklmnopqrstuvwxyz012345"


class Service:
    def __init__(self, *args, stderr=None):
        """stderr: a file to take the service's error output (default: dropped, or shown when
        DEVSERVICE_STDERR is set)."""
        if stderr is None:
            stderr = None if os.environ.get("DEVSERVICE_STDERR") else subprocess.DEVNULL
        self.proc = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--exit-with-stdin", *args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, stderr=stderr)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            self.proc.kill()
            raise RuntimeError("the service did not start: %r" % line)
        self.port = int(line.split()[1])
        self.origin = "http://127.0.0.1:%d" % self.port

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)
        self.proc.stdout.close()
        self.proc.stdin.close()

    def raw(self, method, path, body=None, headers=None):
        """(status, headers as a dict with lower-case names, body bytes)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body).encode()
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
        finally:
            conn.close()

    def api(self, method, path, body=None, token=None):
        headers = {"Content-Type": "application/json; charset=utf-8"}
        if token:
            headers["x-token"] = token
        status, _h, data = self.raw(method, path, body, headers)
        return status, json.loads(data)

    def sdk(self, method, path, params=None, sdkra=None, device='"SERIAL1"'):
        headers = {"Authorization": "ZorvaneClient %s,avc=%s" % (sdkra, device)} if sdkra else {}
        body = cipher.seal(KEY, json.dumps(params, separators=(",", ":"))).encode() if params else None
        status, _h, data = self.raw(method, path, body, headers)
        return json.loads(cipher.unseal(KEY, data.decode()))

    def control(self, name, body=None):
        status, _h, data = self.raw("POST", "/__control/" + name, body if body is not None else {})
        return json.loads(data)

    def log(self):
        return json.loads(self.raw("GET", "/__control/log")[2])


class ServiceTest(unittest.TestCase):
    """One service process per test class, reset before every test."""
    args = ()

    @classmethod
    def setUpClass(cls):
        cls.svc = Service(*cls.args)

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def setUp(self):
        self.svc.control("reset")

    def sign_in(self):
        return self.svc.control("signin")
