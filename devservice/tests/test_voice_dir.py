import os
import tempfile
import unittest

from support import KEY, Service, cipher


class VoiceDirTest(unittest.TestCase):
    def test_voice_files_come_from_the_voice_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            models = {name: bytes([i]) * 128 * (i + 1) for i, name in enumerate(["decoder.bin", "encoder.bin", "vocoder.bin"])}
            for name, data in models.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            style = [round(0.001 * i - 0.1, 6) for i in range(192)]
            with open(os.path.join(folder, "style.txt"), "w") as f:
                f.write(",".join(str(v) for v in style))
            svc = Service("--voice-dir", folder)
            try:
                for name, data in models.items():
                    self.assertEqual(svc.raw("GET", "/files/models/" + name)[2], data, name)
                self.assertEqual(svc.raw("GET", "/files/models/vocoder-b.bin")[2], models["vocoder.bin"])
                for vid in (28, 30):
                    text = cipher.unseal(KEY, svc.raw("GET", "/files/speakers/%d" % vid)[2].decode())
                    values = [float(v) for v in text.split(",")]
                    self.assertEqual(len(values), 192)
                    # Each voice's style is the folder's style, shifted a little per voice.
                    self.assertLess(max(abs(a - b) for a, b in zip(values, style)), 0.05)
            finally:
                svc.stop()
