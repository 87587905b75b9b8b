"""The console API: every endpoint the application calls, answering in the {"code", "msg", "data"}
envelope. Endpoints that act for a user need the session token in "x-token"."""
import html
import json
import secrets
import sys
import time
from urllib.parse import quote

import cipher
import files
import world as W

SESSION_REPLACED = 9997
SESSION_MISSING = 9998
INVITE_TYPE = 2031
INVITE_ACTIVITY_ID = 77
FRIEND_CODES = {"FRIEND1", "FRIEND2", "ZVFRIEND"}
VOUCHER_ITEM = 501


def ok(data=None, msg="success"):
    return dict(code=0, msg=msg, data=data)


def fail(code, msg):
    return dict(code=code, msg=msg, data=None)


def integer(value):
    return isinstance(value, int) and not isinstance(value, bool)


class ConsoleApi:
    def __init__(self, app):
        self.app = app
        self.world = app.world
        self.third_codes = {}

    def reset(self):
        self.third_codes = {}

    def routes(self):
        table = {
            ("GET", "/api/client/getCountryList"): (self.country_list, False),
            ("POST", "/api/client/checkVersion"): (self.check_version, False),
            ("GET", "/api/client/loadGuideSpeakers"): (self.guide_speakers, False),
            ("GET", "/api/user/getUserInfo"): (self.user_info, True),
            ("PUT", "/api/user/setSelfInfo"): (self.set_self_info, True),
            ("POST", "/api/user/createAvatarUploadToken"): (self.avatar_token, True),
            ("GET", "/api/rvc/startApp"): (lambda r, u: ok(), True),
            ("GET", "/api/rvc/getSpeakerList"): (self.speaker_list, True),
            ("POST", "/api/rvc/reloadOrder"): (self.reload_order, True),
            ("POST", "/api/rvc/buySpeakerOrder"): (self.buy_speaker_order, True),
            ("POST", "/api/rvc/buySpeaker"): (self.buy_speaker, True),
            ("GET", "/api/rvc/getRechargeList"): (self.recharge_list, True),
            ("POST", "/api/rvc/buyNerlOrder"): (self.buy_nerl_order, True),
            ("GET", "/api/rvc/getBuyedSpeakers"): (self.bought_speakers, True),
            ("POST", "/api/userAuth/emailGetCode"): (self.email_get_code, False),
            ("POST", "/api/userAuth/emailVerifyLogin"): (self.email_verify_login, False),
            ("POST", "/api/userAuth/emailVerify"): (self.email_verify, True),
            ("GET", "/api/userAuth/thirdPrepare"): (self.third_prepare, False),
            ("POST", "/api/userAuth/thirdLogin"): (self.third_login, False),
            ("GET", "/api/activity/aiActivityLoad"): (self.activity_load, True),
            ("POST", "/api/activity/aiActivityJoin"): (self.activity_join, True),
            ("POST", "/api/activity/aiActivityRedeem"): (self.activity_redeem, True),
            ("POST", "/api/verifySmsCode/getSmsCode"): (self.sms_get_code, False),
            ("POST", "/api/verifySmsCode/verifySmsCode"): (self.sms_login, False),
            ("POST", "/api/verifySmsCode/verify"): (self.sms_verify, True),
            ("POST", "/api/verifySmsCode/forgetPassword"): (self.forget_password, False),
            ("POST", "/api/base/login"): (self.password_login, False),
        }
        return {key: self.guarded(fn, needs_session) for key, (fn, needs_session) in table.items()}

    def guarded(self, fn, needs_session):
        def route(req):
            user = None
            if needs_session:
                state = self.world.session_state(req.token)
                if state == "replaced":
                    return fail(SESSION_REPLACED, "Your account has been logged in on another device")
                if state != "ok":
                    return fail(SESSION_MISSING, "Please log in again")
                user = self.world.user_for(req.token)
            body = req.json if isinstance(req.json, dict) else {}
            req.args = body if req.method in ("POST", "PUT") else req.params
            with self.world.lock:
                return fn(req, user)
        return route

    # Client
    def country_list(self, req, user):
        return ok([dict(countryCode=c, name=n) for c, n in W.COUNTRIES])

    def check_version(self, req, user):
        v = self.world.version
        data = dict(latest=v["latest"], updateStatus=v["updateStatus"], description=v["description"])
        data["downloadUrl"] = v["downloadUrl"] or "%s/files/installer/%s.pkg" % (self.app.origin, v["latest"])
        return ok(data)

    def guide_speakers(self, req, user):
        setup = []
        for name in ("decoder.bin", "encoder.bin", "vocoder.bin"):
            setup.append(dict(url="%s/files/models/%s" % (self.app.origin, name),
                              length=len(self.world.model_files[name])))
        for vid in (28, 29):
            path = "/files/speakers/%d" % vid
            setup.append(dict(url=self.app.origin + path, length=len(self.app.files[path][0])))
        return ok(dict(setup=setup))

    # User
    def user_info(self, req, user):
        return ok(dict(userInfo=user))

    def set_self_info(self, req, user):
        args = req.args
        if not args:
            return fail(400, "Nothing to change")
        if "nickName" in args:
            name = args["nickName"]
            if not isinstance(name, str) or not name.strip() or len(name) > 30:
                return fail(400, "The nickname must be 1 to 30 characters")
            user["nickName"] = name
        if "headerImg" in args:
            key = args["headerImg"]
            if key not in self.world.uploads:
                return fail(400, "The picture has not been uploaded")
            user["headerImg"] = "%s/files/avatars/%s" % (self.app.origin, quote(key))
        if "email" in args:
            if self.world.email_codes.get(args["email"]) != args.get("code"):
                return fail(1002, "Verification code error")
            user["email"] = args["email"]
        if "mobile" in args and "password" not in args:
            if self.world.sms_codes.get(args["mobile"]) != args.get("code"):
                return fail(1002, "Verification code error")
            user["mobile"] = args["mobile"]
            user["countryCode"] = args.get("countryCode", user["countryCode"])
        if "password" in args:
            if not isinstance(args["password"], str) or len(args["password"]) < 6:
                return fail(400, "The password must have at least 6 characters")
            if args.get("mobile") != user["mobile"]:
                return fail(400, "The phone number does not belong to this account")
            self.world.passwords[user["uid"]] = args["password"]
            user["hasPassword"] = 1
        return ok()

    def avatar_token(self, req, user):
        ext = req.args.get("ext")
        if not isinstance(ext, str) or ext.lower() not in ("png", "jpg", "jpeg"):
            return fail(400, "Unsupported picture type")
        key = "avatar-%s.%s" % (secrets.token_hex(6), ext.lower())
        token = secrets.token_hex(10)
        self.world.avatar_tokens[key] = token
        url = "%s/files/avatars/%s?uploadToken=%s" % (self.app.origin, quote(key), token)
        return ok(dict(fileKey=key, token=url))

    def store_upload(self, req):
        """The avatar upload target: a raw-body PUT to the URL handed out above."""
        key = req.path[len("/files/avatars/"):]
        with self.world.lock:
            if not key or self.world.avatar_tokens.get(key) != req.params.get("uploadToken"):
                return dict(ok=False, error="bad upload token")
            if not req.body or len(req.body) >= 2 * 1024 * 1024:
                return dict(ok=False, error="bad size")
            self.world.uploads[key] = cipher.b64encode(req.body)  # text, so --state-dir keeps it
            del self.world.avatar_tokens[key]
        self.app.files["/files/avatars/" + key] = (req.body, files.avatar_type(key))
        return dict(ok=True, fileKey=key)

    # Voices and the store
    def speaker_list(self, req, user):
        return ok(self.world.library(self.app.origin, user["uid"]))

    def reload_order(self, req, user):
        order_no = req.args.get("orderNo")
        account = self.world.account(user["uid"])
        if order_no is None:
            return ok(dict(nerlMoney=account["balance"]))
        order = self.world.orders.get(order_no)
        if order is None or order["uid"] != user["uid"]:
            return fail(404, "No such order")
        order["polls"] += 1
        plan = order["plan"]
        if plan.get("failAtPoll") and order["polls"] >= plan["failAtPoll"]:
            return fail(1201, "The order could not be checked")
        if plan.get("garbleAtPoll") and order["polls"] >= plan["garbleAtPoll"]:
            return ok(["pending"])
        if plan.get("payAfterPolls") and order["polls"] >= plan["payAfterPolls"]:
            self.pay_order(order_no)
        out = dict(orderNo=order_no, synced=1 if order["paid"] else 0, nerlMoney=account["balance"])
        if order.get("speakerId"):
            out["speakerId"] = order["speakerId"]
        if order["paid"] and order.get("nerlMoney"):
            out["addedNerlMoney"] = order["nerlMoney"] + order.get("gift", 0)
        return ok(out)

    def voice(self, speaker_id, shop_id):
        for v in W.VOICES + W.BLIND_BOX:
            if v["id"] == speaker_id and v.get("shopId") == shop_id:
                return v
        return None

    def new_order(self, user, **fields):
        self.world.order_seq += 1
        order_no = "ZV%d" % self.world.order_seq
        self.world.orders[order_no] = dict(uid=user["uid"], paid=False, polls=0, plan=dict(self.world.order_plan),
                                           **fields)
        return order_no, "%s/pay/%s" % (self.app.origin, order_no)

    def buy_speaker_order(self, req, user):
        a = req.args
        if a.get("thirdPayType") != 87:
            return fail(400, "Unsupported payment type")
        v = self.voice(a.get("speakerId"), a.get("shopId"))
        if v is None:
            return fail(404, "This voice is not for sale")
        if v["id"] in self.world.account(user["uid"])["bought"]:
            return fail(1101, "You already own this voice")
        order_no, page = self.new_order(user, speakerId=v["id"], name=v["name"], price=v["nerlMoney"])
        return ok(dict(orderNo=order_no, qrCode=page))

    def buy_speaker(self, req, user):
        a = req.args
        v = self.voice(a.get("speakerId"), a.get("shopId"))
        if v is None:
            return fail(404, "This voice is not for sale")
        account = self.world.account(user["uid"])
        if v["id"] in account["bought"]:
            return fail(1101, "You already own this voice")
        if "itemId" in a:
            bag = [i for i in user.get("itemBag") or [] if i["itemId"] == a["itemId"] and i["count"] > 0]
            if not bag:
                return fail(1103, "You have no coupon for this voice")
            bag[0]["count"] -= 1
            user["itemBag"] = [i for i in user["itemBag"] if i["count"] > 0]
            self.record_purchase(account, v, 0, 3, "")
        else:
            if account["balance"] < v["nerlMoney"]:
                return fail(1102, "Insufficient tokens")
            account["balance"] -= v["nerlMoney"]
            self.record_purchase(account, v, v["nerlMoney"], 0, "")
        account["bought"].add(v["id"])
        return ok(dict(speakerId=v["id"], nerlMoney=account["balance"]))

    def record_purchase(self, account, v, price, money_type, order_no):
        purchases = account["purchases"]
        order_no = order_no or "P%04d" % (len(purchases) + 1)
        purchases.append(dict(id=len(purchases) + 1, speakerId=v["id"], name=v["name"], price=price,
                              moneyType=money_type, payType=money_type, createdAt=int(time.time()),
                              orderNo=order_no))

    def recharge_list(self, req, user):
        lists = [dict(rechargeId=p["id"], nerlMoney=p["nerlMoney"], payMoney=p["money"],
                      originalMoney=p["money"], productDesc="%d tokens" % p["nerlMoney"],
                      bestDeal=1 if p["id"] == 2 else 0, giftNerlMoney=p["gift"]) for p in W.RECHARGE]
        return ok(dict(lists=lists))

    def buy_nerl_order(self, req, user):
        a = req.args
        if a.get("thirdPayType") != 87:
            return fail(400, "Unsupported payment type")
        pack = next((p for p in W.RECHARGE if p["id"] == a.get("rechargeId")), None)
        if pack is None or pack["nerlMoney"] != a.get("nerlMoney"):
            return fail(404, "No such package")
        order_no, page = self.new_order(user, nerlMoney=pack["nerlMoney"], gift=pack["gift"], price=pack["money"])
        return ok(dict(orderNo=order_no, qrCode=page))

    def pay_order(self, order_no):
        """Marks an order paid for the user who placed it (the payment page's button, or the
        control interface). A voice the user owns by now (through another order, tokens or a
        coupon) is not sold again: the payment is refused and the order stays unpaid."""
        with self.world.lock:
            order = self.world.orders.get(order_no)
            if order is None:
                return 404, dict(error="No such order.")
            account = self.world.account(order["uid"])
            if not order["paid"] and order.get("speakerId") in account["bought"]:
                return 409, dict(error="You already own this voice.")
            if not order["paid"]:
                order["paid"] = True
                if order.get("nerlMoney"):
                    account["balance"] += order["nerlMoney"] + order.get("gift", 0)
                elif order.get("speakerId"):
                    account["bought"].add(order["speakerId"])
                    self.record_purchase(account, dict(id=order["speakerId"], name=order["name"]),
                                         order["price"], 1, order_no)
            return 200, dict(orderNo=order_no, paid=True, nerlMoney=account["balance"])

    def bought_speakers(self, req, user):
        try:
            page = max(1, int(req.args.get("page", 1)))
            size = max(1, int(req.args.get("pageSize", 20)))
        except ValueError:
            return fail(400, "page and pageSize must be numbers")
        rows = sorted(self.world.account(user["uid"])["purchases"], key=lambda p: (-p["createdAt"], -p["id"]))
        return ok(dict(total=len(rows), list=rows[(page - 1) * size:page * size]))

    # Sign-in
    def new_code(self, book, address):
        code = "%06d" % secrets.randbelow(1000000)
        book[address] = code
        print("Code for %s: %s" % (address, code), file=sys.stderr, flush=True)
        return code

    def email_get_code(self, req, user):
        email = req.args.get("email")
        if not isinstance(email, str) or "@" not in email or email.startswith("@") or email.endswith("@"):
            return fail(1001, "Please enter a valid e-mail address")
        if req.args.get("bizType") != 20:
            return fail(400, "Unsupported bizType")
        self.new_code(self.world.email_codes, email)
        return ok()

    def user_by(self, field, value):
        for uid, u in self.world.users.items():
            if value and u.get(field) == value:
                return uid
        return None

    def email_verify_login(self, req, user):
        email, code = req.args.get("email"), req.args.get("code")
        if not code or self.world.email_codes.get(email) != code:
            return fail(1002, "Verification code error")
        del self.world.email_codes[email]
        uid = self.user_by("email", email) or self.new_user(email=email, name=email.split("@")[0])
        return ok(self.world.sign_in(uid))

    def new_user(self, email="", mobile="", country="1", name="user"):
        uid = str(10001 + len(self.world.users))
        self.world.users[uid] = dict(userName=name, nickName=name, uid=uid, mobile=mobile, email=email,
                                     hasPassword=0, headerImg=self.world.default_avatar, countryCode=country,
                                     itemBag=[])
        return uid

    def email_verify(self, req, user):
        email, code = req.args.get("email"), req.args.get("code")
        if not code or self.world.email_codes.get(email) != code:
            return fail(1002, "Verification code error")
        return ok()

    def third_prepare(self, req, user):
        third = req.params.get("thirdType")
        if third not in ("4", "7"):
            return 400, "text/html; charset=utf-8", b"<html><body>Unknown sign-in provider</body></html>"
        code = secrets.token_hex(8)
        self.third_codes[code] = int(third)
        target = "%s://login?code=%s&thirdType=%s" % (self.app.scheme, code, third)
        page = ("<html><head><meta http-equiv=\"refresh\" content=\"0; url=%s\"></head><body>"
                "<p>Signed in as the demo user. <a href=\"%s\">Return to the application</a></p>"
                "</body></html>") % (html.escape(target), html.escape(target))
        return 200, "text/html; charset=utf-8", page.encode()

    def third_login(self, req, user):
        code, third = req.args.get("code"), req.args.get("thirdType")
        if self.third_codes.get(code) != third or not integer(third):
            return fail(1003, "Sign-in failed, please try again")
        del self.third_codes[code]
        return ok(self.world.sign_in(W.DEMO_UID))

    def sms_get_code(self, req, user):
        mobile = req.args.get("mobile")
        if not isinstance(mobile, str) or not mobile.isdigit():
            return fail(1001, "Please enter a valid phone number")
        if req.args.get("bizType") not in (0, 1, 2):
            return fail(400, "Unsupported bizType")
        self.new_code(self.world.sms_codes, mobile)
        return ok()

    def sms_checked(self, args):
        mobile, code = args.get("mobile"), args.get("smsCode")
        return bool(code) and self.world.sms_codes.get(mobile) == code

    def sms_login(self, req, user):
        if not self.sms_checked(req.args):
            return fail(1002, "Verification code error")
        a = req.args
        uid = self.user_by("mobile", a["mobile"]) or self.new_user(
            mobile=a["mobile"], country=a.get("countryCode") or "86", name="user" + a["mobile"][-4:])
        return ok(self.world.sign_in(uid))

    def sms_verify(self, req, user):
        return ok() if self.sms_checked(req.args) else fail(1002, "Verification code error")

    def forget_password(self, req, user):
        if not self.sms_checked(req.args):
            return fail(1002, "Verification code error")
        uid = self.user_by("mobile", req.args["mobile"])
        if uid is None:
            return fail(1004, "No account uses this phone number")
        self.world.passwords[uid] = req.args.get("newPassword")
        return ok(self.world.sign_in(uid))

    def password_login(self, req, user):
        a = req.args
        field = {1: "mobile", 2: "uid"}.get(a.get("loginType"))
        uid = self.user_by(field, a.get("username")) if field else None
        if uid is None or self.world.passwords.get(uid) != a.get("password"):
            return fail(1005, "Wrong account or password")
        return ok(self.world.sign_in(uid))

    # The invite activity
    def activity_model(self, user):
        act, campaign, now = self.world.account(user["uid"])["activity"], self.world.campaign, int(time.time())
        end = now - 3600 if campaign["ended"] else now + 14 * 86400
        if campaign["endTs"] is not None:
            end = campaign["endTs"]
        invitees = [dict(userId=20000 + i, avatar="%s/files/avatars/default.png" % self.app.origin)
                    for i in range(act["invitees"])]
        extend = dict(parentCode=act["parentCode"], selfCode=act["selfCode"], inviteUsers=invitees)
        join = dict(id=INVITE_ACTIVITY_ID, extendData=json.dumps(extend), count=act["invitees"],
                    total=1 if act["claimed"] else 0, props=[])
        if act["claimed"]:
            join["props"] = [dict(key=61, value=1), dict(key=9001, value=act["rewardExpiry"])]
        return dict(
            aconfs=[dict(endTs=end, startTs=now - 7 * 86400, imgUrl="%s/files/banner/banner1.png" % self.app.origin,
                         type=INVITE_TYPE, name="Invite friends")],
            speakers=[[self.world.library(self.app.origin, user["uid"])["speakers"][0]]],
            confs=[dict(id=INVITE_ACTIVITY_ID, type=INVITE_TYPE, startTime="", timeValues="", title="Invite friends",
                        exValues9="", exValues4="", exValues3="3", exDescs="Invite three friends")],
            joinInfo=[join] if act["joined"] else [])

    def activity_load(self, req, user):
        # However the list parameter is written in the query, it has to name the invite type.
        if "customActivityTypes" in req.query and str(INVITE_TYPE) not in req.query:
            return ok(dict(aconfs=[], confs=[], joinInfo=[], speakers=[]))
        return ok(self.activity_model(user))

    def activity_join(self, req, user):
        act, a = self.world.account(user["uid"])["activity"], req.args
        if a.get("activityId") != INVITE_ACTIVITY_ID:
            return fail(404, "No such activity")
        if self.world.campaign["ended"]:
            return fail(1201, "The event has ended")
        code = a.get("extendData")
        if act["parentCode"]:
            return fail(1202, "You have already verified an invitation code")
        if code == act["selfCode"]:
            return fail(1203, "You cannot use your own invitation code")
        if code not in FRIEND_CODES:
            return fail(1204, "Invalid invitation code")
        act["parentCode"] = code
        act["joined"] = True
        return ok()

    def activity_redeem(self, req, user):
        act = self.world.account(user["uid"])["activity"]
        if req.args.get("activityId") != INVITE_ACTIVITY_ID or not act["joined"]:
            return fail(404, "No such activity")
        if act["claimed"]:
            return fail(1205, "The reward has already been claimed")
        if act["invitees"] < 3:
            return fail(1206, "Invite three friends first")
        act["claimed"] = True
        bag = user.setdefault("itemBag", [])
        item = next((i for i in bag if i["itemId"] == VOUCHER_ITEM), None)
        if item:
            item["count"] += 1
        else:
            bag.append(dict(itemId=VOUCHER_ITEM, count=1))
        return ok()

    # Pages and assets that are not envelopes
    def page(self, req):
        path = req.path
        if path == "/rvc-client/assets/config.json":
            return 200, "application/json", json.dumps(self.banner_config()).encode()
        if path == "/supported-apps":
            return 200, "text/html; charset=utf-8", SUPPORTED_APPS.encode()
        if path == "/community":
            return 200, "text/html; charset=utf-8", COMMUNITY.encode()
        if path.startswith("/pay/"):
            order_no = path[len("/pay/"):]
            if order_no.endswith("/confirm"):
                status, reply = self.pay_order(order_no[:-len("/confirm")])
                text = "Payment received. You can return to the application." if status == 200 else reply["error"]
                return status, "text/html; charset=utf-8", ("<html><body><p>%s</p></body></html>" % text).encode()
            with self.world.lock:
                order = self.world.orders.get(order_no)
            if order is None:
                return 404, "text/html; charset=utf-8", b"<html><body>No such order.</body></html>"
            page = ("<html><body><h1>Order %s</h1><p>Amount: %s</p><form method=\"post\" action=\"/pay/%s/confirm\">"
                    "<button>Pay</button></form></body></html>") % (html.escape(order_no), order["price"],
                                                                    html.escape(order_no))
            return 200, "text/html; charset=utf-8", page.encode()
        return None

    def banner_config(self):
        return {"_comment_": "Banner of the main window's left navigation",
                "broadcast": {"updateTime": 1765000000,
                              "images": [{"url": self.app.origin + "/files/banner/banner1.png",
                                          "link": self.app.origin + "/supported-apps"}]}}

    def state(self, uid):
        """The whole world, with the balance, bought voices, purchases and activity of one user."""
        with self.world.lock:
            account = self.world.account(uid)
            return dict(balance=account["balance"], bought=sorted(account["bought"]), orders=self.world.orders,
                        activity=dict(account["activity"], **self.world.campaign), version=self.world.version,
                        users=self.world.users, purchases=account["purchases"])


SUPPORTED_APPS = """<html><head><title>Supported applications</title></head><body>
<h1>Supported applications</h1>
<p>Pick "Zorvane Virtual Device" as the microphone in your chat, game or streaming application.</p>
<ul><li>Voice chat applications</li><li>Games with voice chat</li><li>Streaming and recording tools</li></ul>
</body></html>"""

COMMUNITY = """<html><head><title>Community</title></head><body>
<h1>Community chat</h1>
<p>Join the other users of the voice changer: share voices, settings and questions.</p>
</body></html>"""
