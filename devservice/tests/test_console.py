import json
import re
import time

from support import ServiceTest


class SignInTest(ServiceTest):
    def test_email_magic_code(self):
        email = "demo@example.com"
        self.assertEqual(self.svc.api("POST", "/api/userAuth/emailGetCode", {"email": email, "bizType": 20})[1]["code"], 0)
        code = self.svc.control("emailCode", {"email": email})["code"]
        bad = self.svc.api("POST", "/api/userAuth/emailVerifyLogin", {"email": email, "code": "x" + code})[1]
        self.assertNotEqual(bad["code"], 0)
        session = self.svc.api("POST", "/api/userAuth/emailVerifyLogin", {"email": email, "code": code})[1]["data"]
        self.assertEqual(set(session), {"token", "sdkraToken", "expiresAt", "user"})
        self.assertEqual(session["user"]["email"], email)
        # A code works once.
        again = self.svc.api("POST", "/api/userAuth/emailVerifyLogin", {"email": email, "code": code})[1]
        self.assertNotEqual(again["code"], 0)
        for body in [{"email": "nobody", "bizType": 20}, {"email": email}]:
            self.assertNotEqual(self.svc.api("POST", "/api/userAuth/emailGetCode", body)[1]["code"], 0)

    def test_browser_sign_in_returns_through_the_url_scheme(self):
        status, headers, page = self.svc.raw("GET", "/api/userAuth/thirdPrepare?thirdType=7")
        self.assertEqual(status, 200)
        target = re.search(rb'url=(zorvaneai://login\?[^"]+)"', page).group(1).decode().replace("&amp;", "&")
        code = re.search(r"code=(\w+)", target).group(1)
        self.assertIn("thirdType=7", target)
        self.assertNotEqual(self.svc.api("POST", "/api/userAuth/thirdLogin", {"thirdType": 4, "code": code})[1]["code"], 0)
        reply = self.svc.api("POST", "/api/userAuth/thirdLogin", {"thirdType": 7, "code": code})[1]
        self.assertEqual(reply["code"], 0)
        self.assertTrue(reply["data"]["token"])

    def test_phone_and_password_forms(self):
        mobile = "5550100"
        self.svc.api("POST", "/api/verifySmsCode/getSmsCode", {"mobile": mobile, "bizType": 0, "countryCode": "1"})
        code = self.svc.control("smsCode")[mobile]
        login = self.svc.api("POST", "/api/verifySmsCode/verifySmsCode",
                             {"mobile": mobile, "smsCode": code, "countryCode": "1"})[1]
        self.assertEqual(login["data"]["user"]["uid"], "10001")
        reset = self.svc.api("POST", "/api/verifySmsCode/forgetPassword",
                             {"mobile": mobile, "smsCode": code, "countryCode": "1", "newPassword": "secret99"})[1]
        self.assertEqual(reset["code"], 0)
        cases = [({"username": mobile, "password": "secret99", "loginType": 1, "countryCode": "1"}, 0),
                 ({"username": "10001", "password": "secret99", "loginType": 2}, 0),
                 ({"username": "10001", "password": "demo-password", "loginType": 2}, 1005),
                 ({"username": "10001", "password": "secret99", "loginType": 3}, 1005)]
        for body, want in cases:
            self.assertEqual(self.svc.api("POST", "/api/base/login", body)[1]["code"], want, body)


class AccountTest(ServiceTest):
    def test_profile_edits_and_avatar_upload(self):
        token = self.sign_in()["token"]
        put = lambda body: self.svc.api("PUT", "/api/user/setSelfInfo", body, token=token)[1]["code"]
        self.assertEqual(put({"nickName": "Neo"}), 0)
        self.assertNotEqual(put({"nickName": ""}), 0)
        slot = self.svc.api("POST", "/api/user/createAvatarUploadToken",
                            {"ext": "png", "uploadType": 3, "provider": 1}, token=token)[1]["data"]
        self.assertNotEqual(put({"headerImg": slot["fileKey"]}), 0)  # not uploaded yet
        upload = slot["token"][len(self.svc.origin):]
        self.assertEqual(self.svc.raw("put", upload, b"\x89PNG fake")[0], 200)
        self.assertFalse(json.loads(self.svc.raw("PUT", upload, b"again")[2])["ok"])  # used once
        self.assertEqual(put({"headerImg": slot["fileKey"]}), 0)
        user = self.svc.api("GET", "/api/user/getUserInfo", token=token)[1]["data"]["userInfo"]
        self.assertEqual(user["nickName"], "Neo")
        self.assertEqual(self.svc.raw("GET", user["headerImg"][len(self.svc.origin):])[2], b"\x89PNG fake")

    def test_email_change_needs_codes(self):
        token = self.sign_in()["token"]
        self.svc.api("POST", "/api/userAuth/emailGetCode", {"email": "demo@example.com", "bizType": 20}, token=token)
        old = self.svc.control("emailCode", {"email": "demo@example.com"})["code"]
        self.assertEqual(self.svc.api("POST", "/api/userAuth/emailVerify",
                                      {"email": "demo@example.com", "code": old}, token=token)[1]["code"], 0)
        self.svc.api("POST", "/api/userAuth/emailGetCode", {"email": "new@example.com", "bizType": 20}, token=token)
        new = self.svc.control("emailCode", {"email": "new@example.com"})["code"]
        self.assertNotEqual(self.svc.api("PUT", "/api/user/setSelfInfo",
                                         {"email": "new@example.com", "code": old}, token=token)[1]["code"], 0)
        self.assertEqual(self.svc.api("PUT", "/api/user/setSelfInfo",
                                      {"email": "new@example.com", "code": new}, token=token)[1]["code"], 0)


    def test_phone_and_password_change(self):
        token = self.sign_in()["token"]
        api = lambda method, path, body: self.svc.api(method, path, body, token=token)[1]["code"]
        api("POST", "/api/verifySmsCode/getSmsCode", {"mobile": "5550199", "bizType": 2, "countryCode": "44"})
        code = self.svc.control("smsCode")["5550199"]
        self.assertEqual(api("POST", "/api/verifySmsCode/verify",
                             {"mobile": "5550199", "smsCode": code, "countryCode": "44"}), 0)
        self.assertEqual(api("PUT", "/api/user/setSelfInfo", {"mobile": "5550199", "countryCode": "44", "code": code}), 0)
        self.assertNotEqual(api("PUT", "/api/user/setSelfInfo",
                                {"mobile": "5550100", "password": "newpass1", "countryCode": "44"}), 0)
        self.assertEqual(api("PUT", "/api/user/setSelfInfo",
                             {"mobile": "5550199", "password": "newpass1", "countryCode": "44"}), 0)
        self.assertEqual(self.svc.api("POST", "/api/base/login",
                                      {"username": "10001", "password": "newpass1", "loginType": 2})[1]["code"], 0)


class StoreTest(ServiceTest):
    args = ("--demo",)

    def post(self, path, body):
        return self.svc.api("POST", path, body, token=self.token)[1]

    def setUp(self):
        super().setUp()
        self.token = self.sign_in()["token"]

    def test_library_groups(self):
        data = self.svc.api("GET", "/api/rvc/getSpeakerList", token=self.token)[1]["data"]
        speakers = data["speakers"]
        free = [s for s in speakers if s["isFree"] == 1 and s["isBuyed"] != 1 and s["isCustom"] != 1]
        self.assertTrue(free and all(s["endAt"] > time.time() for s in free))
        self.assertTrue(any(s["isCustom"] == 1 for s in speakers))
        self.assertTrue(any(s["isBuyed"] == 1 for s in speakers))
        self.assertTrue(any(s.get("shopId") and s.get("nerlMoney") for s in speakers))
        self.assertTrue(data["mSpeakers"])

    def test_buy_with_tokens_and_coupon(self):
        self.assertEqual(self.post("/api/rvc/reloadOrder", {})["data"], {"nerlMoney": 500})
        self.assertEqual(self.post("/api/rvc/buySpeaker", {"shopId": 3201, "speakerId": 32})["code"], 0)
        self.assertEqual(self.post("/api/rvc/reloadOrder", {})["data"]["nerlMoney"], 380)
        self.assertEqual(self.post("/api/rvc/buySpeaker", {"shopId": 3201, "speakerId": 32})["code"], 1101)
        self.assertEqual(self.post("/api/rvc/buySpeaker", {"shopId": 3301, "speakerId": 33, "itemId": 999})["code"], 1103)
        self.assertEqual(self.post("/api/rvc/buySpeaker", {"shopId": 3301, "speakerId": 33, "itemId": 501})["code"], 0)
        self.svc.control("balance", {"nerlMoney": 10})
        self.assertEqual(self.post("/api/rvc/buySpeaker", {"shopId": 4002, "speakerId": 40})["code"], 1102)
        history = self.svc.api("GET", "/api/rvc/getBuyedSpeakers?page=1&pageSize=1000", token=self.token)[1]["data"]
        # Newest first.
        self.assertEqual([(r["name"], r["moneyType"]) for r in history["list"]],
                         [("Rex", 3), ("Luna", 0), ("Orion", 0), ("Sage", 3)])
        self.assertEqual(history["total"], 4)

    def test_orders_are_polled_until_paid(self):
        packs = self.svc.api("GET", "/api/rvc/getRechargeList", token=self.token)[1]["data"]["lists"]
        pack = packs[1]
        order = self.post("/api/rvc/buyNerlOrder", {"thirdPayType": 87, "nerlMoney": pack["nerlMoney"],
                                                     "rechargeId": pack["rechargeId"]})["data"]
        self.assertEqual(self.post("/api/rvc/reloadOrder", {"orderNo": order["orderNo"]})["data"]["synced"], 0)
        page = order["qrCode"][len(self.svc.origin):]
        self.assertEqual(self.svc.raw("GET", page)[0], 200)
        self.assertEqual(self.svc.raw("POST", page + "/confirm")[0], 200)
        status = self.post("/api/rvc/reloadOrder", {"orderNo": order["orderNo"]})["data"]
        self.assertEqual((status["synced"], status["addedNerlMoney"]), (1, pack["nerlMoney"] + pack["giftNerlMoney"]))
        voice = self.post("/api/rvc/buySpeakerOrder", {"thirdPayType": 87, "speakerId": 33, "shopId": 3301})["data"]
        self.svc.control("orders/pay", {"orderNo": voice["orderNo"]})
        self.assertIn(33, self.svc.control("state")["bought"])
        self.assertNotEqual(self.post("/api/rvc/buyNerlOrder", {"thirdPayType": 1, "nerlMoney": 100, "rechargeId": 1})["code"], 0)

    def test_a_voice_is_sold_once(self):
        # Two orders for one voice, both placed before either is paid: paying one sells the voice,
        # paying the other is refused and leaves that order unpaid.
        orders = [self.post("/api/rvc/buySpeakerOrder", {"thirdPayType": 87, "speakerId": 32, "shopId": 3201})["data"]
                  for _ in range(2)]
        confirm = lambda order: self.svc.raw("POST", order["qrCode"][len(self.svc.origin):] + "/confirm")
        self.assertEqual(confirm(orders[1])[0], 200)
        status, _h, page = confirm(orders[0])
        self.assertEqual(status, 409)
        self.assertIn(b"You already own this voice.", page)
        self.assertEqual(self.svc.control("orders/pay", {"orderNo": orders[0]["orderNo"]}),
                         {"error": "You already own this voice."})
        synced = [self.post("/api/rvc/reloadOrder", {"orderNo": o["orderNo"]})["data"]["synced"] for o in orders]
        self.assertEqual(synced, [0, 1])
        history = self.svc.api("GET", "/api/rvc/getBuyedSpeakers?page=1&pageSize=1000", token=self.token)[1]["data"]
        self.assertEqual([r["orderNo"] for r in history["list"] if r["name"] == "Luna"], [orders[1]["orderNo"]])
        self.assertEqual(self.post("/api/rvc/buySpeakerOrder", {"thirdPayType": 87, "speakerId": 32, "shopId": 3201})["code"], 1101)

    def test_order_plans(self):
        # plan -> (code, synced) of the first four status queries; "list" is a data that is not an object.
        cases = [({"payAfterPolls": 3}, [(0, 0), (0, 0), (0, 1), (0, 1)]),
                 ({"failAtPoll": 2}, [(0, 0), (1201, None), (1201, None), (1201, None)]),
                 ({"garbleAtPoll": 1}, [(0, "list")] * 4),
                 ({}, [(0, 0)] * 4)]
        for plan, want in cases:
            self.svc.control("orders/plan", plan)
            order = self.post("/api/rvc/buyNerlOrder", {"thirdPayType": 87, "nerlMoney": 100, "rechargeId": 1})["data"]
            got = []
            for _ in want:
                reply = self.post("/api/rvc/reloadOrder", {"orderNo": order["orderNo"]})
                data = reply.get("data")
                got.append((reply["code"], "list" if isinstance(data, list) else data and data.get("synced")))
            self.assertEqual(got, want, plan)
        # Only the first order was paid: its tokens were added once.
        self.assertEqual(self.post("/api/rvc/reloadOrder", {})["data"]["nerlMoney"], 600)
        # The plan applies to new orders only, and reset clears it.
        self.svc.control("reset")
        self.assertEqual(self.svc.control("orders/plan", {}), {"payAfterPolls": None, "failAtPoll": None, "garbleAtPoll": None})

    def test_item_bag(self):
        self.assertEqual(self.svc.control("itemBag")["itemBag"], [{"itemId": 501, "count": 1}])
        self.svc.control("itemBag", {"itemBag": [{"itemId": 7, "count": 0}, {"itemId": 8, "count": 2}]})
        user = self.svc.api("GET", "/api/user/getUserInfo", token=self.token)[1]["data"]["userInfo"]
        self.assertEqual(user["itemBag"], [{"itemId": 7, "count": 0}, {"itemId": 8, "count": 2}])


class UsersTest(ServiceTest):
    """Each user has an account of their own, as on the real service."""
    args = ("--demo",)

    def new_user(self, email):
        self.svc.api("POST", "/api/userAuth/emailGetCode", {"email": email, "bizType": 20})
        code = self.svc.control("emailCode", {"email": email})["code"]
        return self.svc.api("POST", "/api/userAuth/emailVerifyLogin", {"email": email, "code": code})[1]["data"]

    def test_users_keep_their_own_balance_voices_orders_and_activity(self):
        demo, new = self.sign_in(), self.new_user("new@example.com")
        post = lambda session, path, body: self.svc.api("POST", path, body, token=session["token"])[1]
        get = lambda session, path: self.svc.api("GET", path, token=session["token"])[1]["data"]
        # The new user buys a voice with tokens paid for through an order; the demo user's order
        # is no business of theirs.
        demo_order = post(demo, "/api/rvc/buyNerlOrder", {"thirdPayType": 87, "nerlMoney": 100, "rechargeId": 1})
        self.assertEqual(post(new, "/api/rvc/reloadOrder", {"orderNo": demo_order["data"]["orderNo"]})["code"], 404)
        order = post(new, "/api/rvc/buyNerlOrder", {"thirdPayType": 87, "nerlMoney": 550, "rechargeId": 2})["data"]
        self.svc.control("orders/pay", {"orderNo": order["orderNo"]})
        self.assertEqual(post(new, "/api/rvc/buySpeaker", {"shopId": 3201, "speakerId": 32})["code"], 0)
        self.assertEqual(post(new, "/api/activity/aiActivityJoin", {"activityId": 77, "extendData": "FRIEND1"})["code"], 0)

        for session, balance, history, owned in [(demo, 500, ["Orion", "Sage"], {31, 34}), (new, 480, ["Luna"], {32})]:
            self.assertEqual(post(session, "/api/rvc/reloadOrder", {})["data"]["nerlMoney"], balance)
            self.assertEqual([r["name"] for r in get(session, "/api/rvc/getBuyedSpeakers?page=1&pageSize=20")["list"]],
                             history)
            library = get(session, "/api/rvc/getSpeakerList")
            self.assertEqual({v["id"] for v in library["speakers"] + library["mSpeakers"] if v["isBuyed"]}, owned)
        invitation = lambda session: json.loads(get(session, "/api/activity/aiActivityLoad?customActivityTypes=2031")
                                                ["joinInfo"][0]["extendData"])
        self.assertEqual((invitation(demo)["parentCode"], len(invitation(demo)["inviteUsers"])), ("", 3))
        self.assertEqual((invitation(new)["parentCode"], len(invitation(new)["inviteUsers"])), ("FRIEND1", 0))
        self.assertNotEqual(invitation(new)["selfCode"], invitation(demo)["selfCode"])
        uid = new["user"]["uid"]
        self.assertEqual(self.svc.control("balance", {"uid": uid}), {"nerlMoney": 480})
        self.assertEqual(self.svc.control("state", {"uid": uid})["bought"], [32])

    def test_a_users_list_holds_the_voices_they_may_use_and_only_those_can_be_set(self):
        demo, new = self.sign_in(), self.new_user("fresh@example.com")
        # The blind box is everyone's; the list holds this week's free voices, the user's own
        # custom voice and the voices they bought, and only those can be set.
        free = [28, 29, 32, 33]
        for session, listed in [(demo, free + [30, 31, 34]), (new, free)]:
            library = self.svc.api("GET", "/api/rvc/getSpeakerList", token=session["token"])[1]["data"]
            self.assertEqual([v["id"] for v in library["speakers"]], listed)
            self.assertEqual([v["id"] for v in library["mSpeakers"]], [31, 40, 41, 42])
            for voice in sorted(set(free + [30, 31, 34, 40, 41, 42])):
                reply = self.svc.sdk("POST", "/api/sdkra/setSpeaker", {"speakerId": voice}, sdkra=session["sdkraToken"])
                self.assertEqual(reply["code"], 0 if voice in listed else 403, (session["user"]["uid"], voice))
        # Once bought, a voice is the user's.
        self.svc.control("balance", {"uid": new["user"]["uid"], "nerlMoney": 80})
        self.assertEqual(self.svc.api("POST", "/api/rvc/buySpeaker", {"shopId": 4001, "speakerId": 31},
                                      token=new["token"])[1]["code"], 0)
        library = self.svc.api("GET", "/api/rvc/getSpeakerList", token=new["token"])[1]["data"]
        self.assertEqual([v["id"] for v in library["speakers"]], free + [31])
        self.assertEqual(self.svc.sdk("POST", "/api/sdkra/setSpeaker", {"speakerId": 31}, sdkra=new["sdkraToken"])["code"], 0)

    def test_new_and_demo_users_have_the_default_picture(self):
        for session in (self.sign_in(), self.new_user("other@example.com")):
            picture = session["user"]["headerImg"]
            self.assertEqual(picture, self.svc.origin + "/files/avatars/default.png")
            status, headers, body = self.svc.raw("GET", picture[len(self.svc.origin):])
            self.assertEqual((status, headers["content-type"], body[:4]), (200, "image/png", b"\x89PNG"))


class ActivityAndVersionTest(ServiceTest):
    def load(self, token):
        data = self.svc.api("GET", "/api/activity/aiActivityLoad?customActivityTypes=2031&reloadAll=true",
                            token=token)[1]["data"]
        join = data["joinInfo"][0]
        return data, join, json.loads(join["extendData"])

    def test_invite_activity(self):
        token = self.sign_in()["token"]
        data, join, extend = self.load(token)
        self.assertEqual(data["aconfs"][0]["type"], 2031)
        self.assertEqual(data["confs"][0]["id"], join["id"])
        self.assertEqual((extend["parentCode"], len(extend["inviteUsers"])), ("", 0))
        post = lambda path, body: self.svc.api("POST", path, body, token=token)[1]["code"]
        self.assertEqual(post("/api/activity/aiActivityJoin", {"activityId": 77, "extendData": extend["selfCode"]}), 1203)
        self.assertEqual(post("/api/activity/aiActivityJoin", {"activityId": 77, "extendData": "NOPE"}), 1204)
        self.assertEqual(post("/api/activity/aiActivityJoin", {"activityId": 77, "extendData": "FRIEND1"}), 0)
        self.assertEqual(post("/api/activity/aiActivityJoin", {"activityId": 77, "extendData": "FRIEND2"}), 1202)
        self.assertEqual(post("/api/activity/aiActivityRedeem", {"activityId": 77}), 1206)
        self.svc.control("activity", {"invitees": 3})
        self.assertEqual(post("/api/activity/aiActivityRedeem", {"activityId": 77}), 0)
        _d, join, extend = self.load(token)
        self.assertEqual((join["total"], extend["parentCode"]), (1, "FRIEND1"))
        self.assertEqual({p["key"] for p in join["props"]}, {61, 9001})
        self.svc.control("activity", {"ended": True})
        data, _j, _e = self.load(token)
        self.assertLess(data["aconfs"][0]["endTs"], time.time())
        self.svc.control("activity", {"endTs": 1780000000})
        data, _j, _e = self.load(token)
        self.assertEqual(data["aconfs"][0]["endTs"], 1780000000)

    def test_version_answer(self):
        for status in (0, 1, 2):
            self.svc.control("version", {"updateStatus": status, "latest": "1.2.%d" % status})
            data = self.svc.api("POST", "/api/client/checkVersion", {"": ""})[1]["data"]
            self.assertEqual((data["updateStatus"], data["latest"]), (status, "1.2.%d" % status))
        package = self.svc.raw("GET", data["downloadUrl"][len(self.svc.origin):])
        self.assertEqual(package[0], 200)
        self.assertTrue(package[2].startswith(b"stand-in installer package, version 1.2.2"))

    def test_guide_speakers(self):
        setup = self.svc.api("GET", "/api/client/loadGuideSpeakers")[1]["data"]["setup"]
        for item in setup:
            self.assertEqual(len(self.svc.raw("GET", item["url"][len(self.svc.origin):])[2]), item["length"])
