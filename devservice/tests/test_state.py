"""--state-dir: a restarted service keeps its sessions, as a real service would."""
import tempfile
import unittest

from support import Service


def sign_in(service):
    _s, reply = service.api("POST", "/api/base/login",
                            dict(loginType=2, username="10001", password="demo-password"))
    return reply["data"]["token"]


def user_info_code(service, token):
    return service.api("GET", "/api/user/getUserInfo", token=token)[1]["code"]


def upload_avatar(service, token, picture):
    slot = service.api("POST", "/api/user/createAvatarUploadToken", dict(ext="png", uploadType=3, provider=1),
                       token=token)[1]["data"]
    service.raw("put", slot["token"][len(service.origin):], picture)
    service.api("PUT", "/api/user/setSelfInfo", dict(headerImg=slot["fileKey"]), token=token)
    return service.api("GET", "/api/user/getUserInfo", token=token)[1]["data"]["userInfo"]["headerImg"]


class StateDirTest(unittest.TestCase):
    def test_a_session_survives_a_restart_only_with_the_state_folder(self):
        with tempfile.TemporaryDirectory() as state:
            first = Service("--demo", "--state-dir", state)
            try:
                token = sign_in(first)
                avatar = upload_avatar(first, token, b"\x89PNG kept")[len(first.origin):]
            finally:
                first.stop()
            second = Service("--demo", "--state-dir", state)
            try:
                self.assertEqual(user_info_code(second, token), 0)
                self.assertEqual(second.raw("GET", avatar)[::2], (200, b"\x89PNG kept"))
                newer = sign_in(second)  # a later sign-in still replaces the kept one
                self.assertEqual(user_info_code(second, token), 9997)
                self.assertEqual(user_info_code(second, newer), 0)
            finally:
                second.stop()
        fresh = Service("--demo")
        try:
            self.assertEqual(user_info_code(fresh, newer), 9998)
        finally:
            fresh.stop()


if __name__ == "__main__":
    unittest.main()
