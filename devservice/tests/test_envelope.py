import email.utils
import socket
import struct
import tempfile
import time

import unittest

from support import Service, ServiceTest


class EnvelopeTest(ServiceTest):
    def test_replies_are_envelopes_with_a_date_header(self):
        status, headers, _body = self.svc.raw("GET", "/api/client/getCountryList")
        self.assertEqual(status, 200)
        date = email.utils.parsedate_to_datetime(headers["date"])
        self.assertTrue(headers["date"].endswith(" GMT"))
        self.assertLess(abs(date.timestamp() - time.time()), 5)
        status, reply = self.svc.api("GET", "/api/client/getCountryList")
        self.assertEqual((reply["code"], reply["msg"]), (0, "success"))
        self.assertIn({"countryCode": "86", "name": "China"}, reply["data"])

    def test_wrong_method_and_unknown_path(self):
        self.assertEqual(self.svc.api("POST", "/api/client/getCountryList")[0], 405)
        status, reply = self.svc.api("GET", "/api/nothing")
        self.assertEqual((status, reply["code"]), (404, 404))

    def test_sessions_replaced_by_a_newer_sign_in_get_9997(self):
        first = self.sign_in()["token"]
        self.assertEqual(self.svc.api("GET", "/api/user/getUserInfo", token=first)[1]["code"], 0)
        second = self.sign_in()["token"]
        self.assertEqual(self.svc.api("GET", "/api/user/getUserInfo", token=first)[1]["code"], 9997)
        self.assertEqual(self.svc.api("GET", "/api/user/getUserInfo", token=second)[1]["code"], 0)
        for token in (None, "tk-unknown"):
            self.assertEqual(self.svc.api("GET", "/api/user/getUserInfo", token=token)[1]["code"], 9998)

    def test_endpoints_without_a_session(self):
        for method, path, body in [("GET", "/api/client/getCountryList", None),
                                   ("POST", "/api/client/checkVersion", {"": ""}),
                                   ("GET", "/api/client/loadGuideSpeakers", None)]:
            self.assertEqual(self.svc.api(method, path, body)[1]["code"], 0, path)

    def test_request_log(self):
        token = self.sign_in()["token"]
        self.svc.api("POST", "/api/rvc/reloadOrder", {}, token=token)
        self.svc.raw("GET", "/api/rvc/startApp?=", headers={"x-token": token})
        post, get = self.svc.log()
        self.assertEqual((post["method"], post["path"], post["body"], post["json"]),
                         ("POST", "/api/rvc/reloadOrder", "{}", {}))
        self.assertEqual(post["headers"]["x-token"], token)
        self.assertEqual(post["reply"]["data"], {"nerlMoney": 0})
        self.assertEqual((get["query"], get["params"], get["bodySize"]), ("=", {"": ""}, 0))
        self.svc.control("reset")
        self.assertEqual(self.svc.log(), [])


class LifetimeTest(unittest.TestCase):
    def test_server_stops_when_its_owner_goes_away(self):
        svc = Service()
        svc.proc.stdin.close()
        self.assertEqual(svc.proc.wait(5), 0)
        svc.proc.stdout.close()

    def test_a_client_that_goes_away_is_no_error(self):
        # As the application's kept-alive connections end when it quits: reset, not closed.
        with tempfile.TemporaryFile() as errors:
            svc = Service(stderr=errors)
            try:
                for _ in range(3):
                    with socket.create_connection(("127.0.0.1", svc.port)) as conn:
                        conn.sendall(b"GET /api/client/getCountryList HTTP/1.1\r\nHost: x\r\n\r\n")
                        self.assertTrue(conn.recv(65536).startswith(b"HTTP/1.1 200"))
                        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.assertEqual(svc.raw("GET", "/api/client/getCountryList")[0], 200)
                time.sleep(0.3)  # the handlers' threads see the resets
            finally:
                svc.stop()
            errors.seek(0)
            self.assertNotIn(b"Traceback", errors.read())
