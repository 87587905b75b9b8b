import unittest

from support import KEY, ServiceTest, cipher


class CipherTest(unittest.TestCase):
    def test_aes_vectors(self):
        # The same vectors as the application's own crypto tests, so each checks the other.
        for plain, sealed in [('{"speakerId":28}', "1sOKQE29Pxb6cvs8W7mGDuPP2zNUgRvv3Wm+29a1Ewg="),
                              ("", "60rIJO0CspTfaGHPNQKrWA==")]:
            self.assertEqual(cipher.seal(KEY, plain), sealed)
            self.assertEqual(cipher.unseal(KEY, sealed), plain)

    def test_strict_base64(self):
        self.assertEqual(cipher.b64decode("aGk="), b"hi")
        for bad in ["aGk=\n", " aGk=", "aG k=", "aGk", "a=Gk", "aG*=", "aGé="]:
            with self.assertRaises(ValueError, msg=bad):
                cipher.b64decode(bad)

    def test_bad_cipher_text_is_refused(self):
        sealed = cipher.encrypt(KEY, b"some secret text")
        for bad in [sealed[:-1], b"", cipher.encrypt(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", b"x")]:
            with self.assertRaises(ValueError):
                cipher.decrypt(KEY, bad)
        with self.assertRaises(ValueError):
            cipher.encrypt(KEY[:15], b"x")


class SpeakerInfoTest(ServiceTest):
    def test_speaker_info_files_hold_192_values(self):
        styles = {}
        for vid in (28, 29):
            status, _h, body = self.svc.raw("GET", "/files/speakers/%d" % vid)
            self.assertEqual(status, 200)
            self.assertFalse(body.endswith(b"\n"))
            values = cipher.unseal(KEY, body.decode()).split(",")
            self.assertEqual(len(values), 192)
            styles[vid] = [float(v) for v in values]
        self.assertNotEqual(styles[28], styles[29])


if __name__ == "__main__":
    unittest.main()
