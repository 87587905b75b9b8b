import json

from support import KEY, ServiceTest, cipher


class SdkTest(ServiceTest):
    def test_sign_in_catalogue_and_voice_switch(self):
        sdkra = self.sign_in()["sdkraToken"]
        self.assertEqual(self.svc.sdk("POST", "/api/sdkra/login", sdkra=sdkra)["code"], 0)
        catalogue = self.svc.sdk("GET", "/api/sdkra/getSpeakerList", sdkra=sdkra)["data"]
        voices = {s["id"]: s for s in catalogue["speakers"]}
        self.assertIn(28, voices)
        bins = {b["id"]: b for b in catalogue["binFiles"]}
        # Each voice's three files, by ascending bid: decoder, encoder, vocoder.
        files = sorted((bins[i] for i in voices[28]["binFileIds"][:3]), key=lambda b: b["bid"])
        self.assertEqual([f["file"].rsplit("/", 1)[1] for f in files], ["decoder.bin", "encoder.bin", "vocoder.bin"])
        for f in files:
            status, _h, body = self.svc.raw("GET", f["file"][len(self.svc.origin):])
            self.assertEqual((status, len(body)), (200, f["size"]))
        self.assertEqual(self.svc.sdk("POST", "/api/sdkra/setSpeaker", {"speakerId": 28}, sdkra=sdkra)["code"], 0)
        self.assertNotEqual(self.svc.sdk("POST", "/api/sdkra/setSpeaker", {"speakerId": 999}, sdkra=sdkra)["code"], 0)

    def test_log_holds_raw_and_decrypted_bodies(self):
        sdkra = self.sign_in()["sdkraToken"]
        self.svc.sdk("POST", "/api/sdkra/setSpeaker", {"speakerId": 28}, sdkra=sdkra)
        entry = self.svc.log()[-1]
        self.assertEqual(entry["body"], "1sOKQE29Pxb6cvs8W7mGDuPP2zNUgRvv3Wm+29a1Ewg=")
        self.assertEqual(entry["decrypted"], '{"speakerId":28}')
        self.assertEqual(entry["decryptedJson"], {"speakerId": 28})
        self.assertEqual(entry["headers"]["authorization"], 'ZorvaneClient %s,avc="SERIAL1"' % sdkra)

    def test_authorization_is_checked(self):
        sdkra = self.sign_in()["sdkraToken"]
        for header in [None, "Bearer " + sdkra, "ZorvaneClient %s" % sdkra, "ZorvaneClient nope,avc="]:
            headers = {"Authorization": header} if header else {}
            _s, _h, body = self.svc.raw("POST", "/api/sdkra/login", None, headers)
            self.assertNotEqual(json.loads(cipher.unseal(KEY, body.decode()))["code"], 0, header)
        # An empty device id (no serial number) is allowed.
        self.assertEqual(self.svc.sdk("POST", "/api/sdkra/login", sdkra=sdkra, device="")["code"], 0)

    def test_a_body_that_does_not_decrypt_is_refused(self):
        sdkra = self.sign_in()["sdkraToken"]
        headers = {"Authorization": "ZorvaneClient %s,avc=" % sdkra}
        for body in [b'{"speakerId":28}', cipher.seal(KEY, '{"speakerId":28}').encode() + b"\n"]:
            _s, _h, reply = self.svc.raw("POST", "/api/sdkra/setSpeaker", body, headers)
            self.assertNotEqual(json.loads(cipher.unseal(KEY, reply.decode()))["code"], 0)
