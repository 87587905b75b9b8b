import http.client
import json
import threading

from support import ServiceTest

MODEL = "/files/models/encoder.bin"


class FilesTest(ServiceTest):
    def test_whole_file_and_ranges(self):
        status, headers, whole = self.svc.raw("GET", MODEL)
        self.assertEqual(status, 200)
        self.assertEqual(int(headers["content-length"]), len(whole))
        tag = headers["etag"]
        size = len(whole)
        cases = [("bytes=0-9", 206, whole[:10], "bytes 0-9/%d" % size),
                 ("bytes=100-", 206, whole[100:], "bytes 100-%d/%d" % (size - 1, size)),
                 ("bytes=-16", 206, whole[-16:], "bytes %d-%d/%d" % (size - 16, size - 1, size)),
                 ("bytes=10-99999999", 206, whole[10:], "bytes 10-%d/%d" % (size - 1, size)),
                 ("bytes=%d-" % size, 416, b"", "bytes */%d" % size),
                 ("items=0-1", 200, whole, None)]
        for rng, want_status, want_body, want_range in cases:
            status, h, body = self.svc.raw("GET", MODEL, headers={"Range": rng})
            self.assertEqual((status, body), (want_status, want_body), rng)
            self.assertEqual(h.get("content-range"), want_range, rng)
            self.assertEqual(h["etag"] if status != 416 else tag, tag)

    def test_resume_after_a_dropped_connection(self):
        _s, headers, whole = self.svc.raw("GET", MODEL)
        self.svc.control("fault", {"path": MODEL, "dropAfter": 400, "times": 1})
        try:
            _s, _h, part = self.svc.raw("GET", MODEL)
        except http.client.IncompleteRead as e:
            part = e.partial
        self.assertTrue(0 < len(part) < len(whole))
        got = len(part)
        status, h, rest = self.svc.raw("GET", MODEL, headers={"Range": "bytes=%d-" % got,
                                                              "If-Range": headers["etag"]})
        self.assertEqual(status, 206)
        self.assertEqual(whole[:got] + rest, whole)
        status, _h, body = self.svc.raw("GET", MODEL, headers={"Range": "bytes=5-", "If-Range": '"other"'})
        self.assertEqual((status, body), (200, whole))

    def test_conditional_get_answers_304_for_the_current_tag(self):
        tag = self.svc.raw("GET", MODEL)[1]["etag"]
        cases = [({"If-None-Match": tag}, 304), ({"If-None-Match": "W/" + tag}, 304),
                 ({"If-None-Match": '"other", ' + tag}, 304), ({"If-None-Match": "*"}, 304),
                 ({"If-None-Match": '"other"'}, 200), ({"If-Modified-Since": "Sun, 01 Jan 2040 00:00:00 GMT"}, 200),
                 ({"If-None-Match": tag, "Range": "bytes=0-9"}, 304)]
        for headers, want in cases:
            status, h, body = self.svc.raw("GET", MODEL, headers=headers)
            self.assertEqual(status, want, headers)
            self.assertEqual(h["etag"], tag, headers)
            if want == 304:
                self.assertEqual(body, b"", headers)
                self.assertNotIn("content-length", h, headers)
        self.assertEqual(self.svc.raw("HEAD", MODEL, headers={"If-None-Match": tag})[0], 304)
        self.assertEqual(self.svc.log()[-1]["status"], 304)

    def test_head_and_unknown_files(self):
        status, headers, body = self.svc.raw("HEAD", MODEL)
        self.assertEqual((status, body), (200, b""))
        self.assertGreater(int(headers["content-length"]), 0)
        self.assertEqual(self.svc.raw("GET", "/files/models/nothing.bin")[0], 404)

    def test_concurrent_downloads_are_counted(self):
        # Each download lasts about three seconds, so all three overlap even on a busy machine.
        size = int(self.svc.raw("HEAD", MODEL)[1]["content-length"])
        self.svc.control("fault", {"path": "/files/*", "rate": max(1, size // 3)})
        threads = [threading.Thread(target=self.svc.raw, args=("GET", MODEL)) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(self.svc.control("downloads")["max"], 3)
        self.assertEqual(max(e["concurrentDownloads"] for e in self.svc.log()), 3)

    def test_assets(self):
        _s, _h, body = self.svc.raw("GET", "/rvc-client/assets/config.json")
        config = json.loads(body)
        image = config["broadcast"]["images"][0]
        self.assertIsInstance(config["broadcast"]["updateTime"], int)
        self.assertEqual(self.svc.raw("GET", image["url"][len(self.svc.origin):])[1]["content-type"], "image/png")
        for path, kind in [("/assets/rules/vc-service-protocol.pdf", "application/pdf"),
                           ("/static-assets/rule/rvc-privacy-policy.pdf", "application/pdf"),
                           ("/supported-apps", "text/html; charset=utf-8"),
                           ("/community", "text/html; charset=utf-8"),
                           ("/files/covers/28.png", "image/png")]:
            status, headers, body = self.svc.raw("GET", path)
            self.assertEqual((status, headers["content-type"]), (200, kind), path)
