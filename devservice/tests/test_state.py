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


class StateDirTest(unittest.TestCase):
    def test_a_session_survives_a_restart_only_with_the_state_folder(self):
        with tempfile.TemporaryDirectory() as state:
            first = Service("--demo", "--state-dir", state)
            try:
                token = sign_in(first)
            finally:
                first.stop()
            second = Service("--demo", "--state-dir", state)
            try:
                self.assertEqual(user_info_code(second, token), 0)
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
