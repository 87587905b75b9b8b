import email.utils
import http.client
import json
import tempfile
import time
import unittest

from support import KEY, Service, ServiceTest, cipher

COUNTRIES = "/api/client/getCountryList"


class ConsoleFaultTest(ServiceTest):
    def fault(self, **switches):
        self.svc.control("fault", dict(path=COUNTRIES, **switches))
        return self.svc.raw("GET", COUNTRIES)

    def test_envelope_switches(self):
        cases = [(dict(code=9997, msg="elsewhere"), {"code": 9997, "msg": "elsewhere"}),
                 (dict(code=9998), {"code": 9998, "msg": "success"}),
                 (dict(data=None), {"code": 0, "data": None}),
                 (dict(data=[1, 2]), {"code": 0, "data": [1, 2]}),
                 (dict(data={"a": 1}), {"code": 0, "data": {"a": 1}})]
        for switches, want in cases:
            status, _h, body = self.fault(**switches)
            reply = json.loads(body)
            self.assertEqual(status, 200)
            self.assertEqual({k: reply[k] for k in want}, want, switches)
        _s, _h, body = self.fault(omitData=True)
        self.assertNotIn("data", json.loads(body))

    def test_bodies_that_are_not_envelopes(self):
        status, headers, body = self.fault(html=True)
        self.assertEqual((status, headers["content-type"]), (500, "text/html"))
        self.assertTrue(body.startswith(b"<html>"))
        status, _h, body = self.fault(raw="not json at all", status=200)
        self.assertEqual((status, body), (200, b"not json at all"))
        status, _h, body = self.fault(status=401, code=5, msg="nope")
        self.assertEqual((status, json.loads(body)["code"]), (401, 5))

    def test_delay_date_and_dropped_connection(self):
        start = time.time()
        self.fault(delay=0.3)
        self.assertGreaterEqual(time.time() - start, 0.3)
        _s, headers, _b = self.fault(dateOffset=10 * 365 * 86400)
        ahead = email.utils.parsedate_to_datetime(headers["date"]).timestamp() - time.time()
        self.assertGreater(ahead, 9 * 365 * 86400)
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            self.fault(dropAfter=0)

    def test_times_and_prefixes(self):
        self.svc.control("fault", {"path": "/api/client/*", "code": 7, "times": 2})
        codes = [json.loads(self.svc.raw("GET", COUNTRIES)[2])["code"] for _ in range(3)]
        self.assertEqual(codes, [7, 7, 0])
        self.svc.control("fault", {"path": "/api/client/*", "code": 7})
        self.svc.control("fault", {"path": COUNTRIES, "code": 8})
        self.assertEqual(json.loads(self.svc.raw("GET", COUNTRIES)[2])["code"], 8)
        self.svc.control("faults/clear", {"path": COUNTRIES})
        self.assertEqual(json.loads(self.svc.raw("GET", COUNTRIES)[2])["code"], 7)
        self.svc.control("faults/clear")
        self.assertEqual(self.svc.control("faults"), {})

    def test_slow_file_delivery(self):
        self.svc.control("fault", {"path": "/files/models/decoder.bin", "rate": 4096})
        start = time.time()
        _s, _h, body = self.svc.raw("GET", "/files/models/decoder.bin")
        self.assertGreaterEqual(time.time() - start, 0.8 * len(body) / 4096)

    def test_zeroed_file_keeps_its_size(self):
        _s, _h, whole = self.svc.raw("GET", "/files/models/vocoder.bin")
        self.svc.control("fault", {"path": "/files/models/vocoder.bin", "zeroed": True, "times": 1})
        _s, _h, zeroed = self.svc.raw("GET", "/files/models/vocoder.bin")
        self.assertEqual(zeroed, bytes(len(whole)))
        self.assertEqual(self.svc.raw("GET", "/files/models/vocoder.bin")[2], whole)


class DroppedConnectionTest(unittest.TestCase):
    def test_a_dropped_reply_leaves_no_traceback(self):
        with tempfile.TemporaryFile("w+") as errors:
            svc = Service(stderr=errors)
            try:
                for budget in (0, 40, 200):  # before, inside and after the headers
                    svc.control("fault", {"path": COUNTRIES, "dropAfter": budget, "times": 1})
                    try:
                        _s, _h, body = svc.raw("GET", COUNTRIES)
                        self.assertLess(len(body), 200, "the reply was cut")
                    except (http.client.HTTPException, ConnectionError):
                        pass
                    self.assertEqual(json.loads(svc.raw("GET", COUNTRIES)[2])["code"], 0, "the next request is served")
            finally:
                svc.stop()
            errors.seek(0)
            self.assertNotIn("Traceback", errors.read())


class SdkFaultTest(ServiceTest):
    def login(self, **switches):
        self.svc.control("fault", dict(path="/api/sdkra/login", **switches))
        sdkra = self.sign_in()["sdkraToken"]
        return self.svc.raw("POST", "/api/sdkra/login", None, {"Authorization": "ZorvaneClient %s,avc=" % sdkra})

    def test_sdk_replies_stay_encrypted_unless_told(self):
        _s, _h, body = self.login(code=9998, msg="x", status=500)
        self.assertEqual(json.loads(cipher.unseal(KEY, body.decode()))["code"], 9998)
        _s, _h, body = self.login(sdkPlain=True)
        self.assertEqual(json.loads(body)["code"], 0)
        _s, _h, body = self.login(trailingNewline=True)
        self.assertTrue(body.endswith(b"\n"))
        with self.assertRaises(ValueError):
            cipher.unseal(KEY, body.decode())
        _s, _h, body = self.login(raw="%%%")
        self.assertEqual(body, b"%%%")
