"""The stand-in's state: users and sessions, the voice library, balance, orders, the activity."""
import copy
import json
import os
import secrets
import threading
import time


DEMO_EMAIL = "demo@example.com"
DEMO_UID = "10001"
WEEK = 7 * 24 * 3600

# The model files every voice uses, by file id: (bid, file name). The conversion decoder has the
# smallest bid. File 4 is a second vocoder, so a switch to a voice listing it restarts the engine.
BIN_FILES = {1: (10, "decoder.bin"), 2: (20, "encoder.bin"), 3: (30, "vocoder.bin"), 4: (30, "vocoder-b.bin")}

# The library. A user's list holds the voices they may use: this week's free voices (isFree 1; for
# sale when it has a shopId), their own custom voices (owner) and the voices they bought. Orion is
# sold in the blind box (mSpeakers, the same for everyone); Sage is no longer sold, only its buyers
# have it.
VOICES = [
    dict(id=28, name="Aria", gender=2, isFree=1, shopId=2801, nerlMoney=120, description="Bright and clear"),
    dict(id=29, name="Milo", gender=1, isFree=1, description="Calm and low"),
    dict(id=32, name="Luna", gender=2, isFree=1, shopId=3201, nerlMoney=120, description="Soft and warm"),
    dict(id=33, name="Rex", gender=1, isFree=1, shopId=3301, nerlMoney=300, description="Gravelly", bins=[1, 2, 4]),
    dict(id=30, name="Nova", gender=2, isCustom=1, owner=DEMO_UID, description="Your own voice"),
    dict(id=31, name="Orion", gender=1, description="Deep narrator"),
    dict(id=34, name="Sage", gender=2, description="Steady and even"),
]
BLIND_BOX = [
    dict(id=31, name="Orion", gender=1, shopId=4001, nerlMoney=80, description="Mystery voice"),
    dict(id=40, name="Mystery Fox", gender=2, shopId=4002, nerlMoney=80, description="Mystery voice"),
    dict(id=41, name="Mystery Owl", gender=1, shopId=4003, nerlMoney=80, description="Mystery voice"),
    dict(id=42, name="Mystery Elk", gender=1, shopId=0, nerlMoney=0, description="Not on sale yet"),
]

COUNTRIES = [("1", "United States"), ("44", "United Kingdom"), ("86", "China"), ("81", "Japan"),
             ("49", "Germany"), ("33", "France")]

# Token packages: price in cents, bonus tokens.
RECHARGE = [dict(id=1, nerlMoney=100, money=99, gift=0),
            dict(id=2, nerlMoney=550, money=499, gift=50),
            dict(id=3, nerlMoney=1200, money=999, gift=150),
            dict(id=4, nerlMoney=2500, money=1999, gift=400)]


def next_week_start(now: float) -> int:
    """Next Monday 00:00 UTC: the end of this week's free voices."""
    days = int(now // 86400)
    weekday = (days + 3) % 7  # 1970-01-01 was a Thursday
    return (days - weekday + 7) * 86400


class World:
    def __init__(self, demo=False, origin=""):
        self.lock = threading.RLock()
        self.demo = demo
        self.default_avatar = origin + "/files/avatars/default.png"
        self.model_files = {}  # file name -> bytes, filled by the server
        self.reset()

    def reset(self):
        with self.lock:
            self.sessions = {}  # token -> uid; only the newest token of a user is live
            self.sdkra = {}  # sdkraToken -> uid
            self.live_token = {}  # uid -> token
            self.replaced = set()  # tokens superseded by a newer sign-in
            self.users = {DEMO_UID: self._demo_user()}
            self.email_codes = {}  # email -> last code sent
            self.sms_codes = {}
            self.accounts = {}  # uid -> the user's balance, bought voices, purchases and invitation
            demo = self.account(DEMO_UID)
            now = int(time.time())
            demo.update(balance=500 if self.demo else 0, bought={31, 34},
                        purchases=[dict(id=1, speakerId=34, name="Sage", price=0, moneyType=3, payType=3,
                                        createdAt=now - 10 * 86400, orderNo="P0001"),
                                   dict(id=2, speakerId=31, name="Orion", price=80, moneyType=0, payType=0,
                                        createdAt=now - 3 * 86400, orderNo="P0002")])
            demo["activity"].update(selfCode="ZV7K2Q", invitees=3 if self.demo else 0)
            self.passwords = {DEMO_UID: "demo-password"}
            self.orders = {}  # orderNo -> the order, with the uid of the user who placed it
            self.order_seq = 1000
            # How new orders answer their status queries (see the control call "orders/plan").
            self.order_plan = dict(payAfterPolls=None, failAtPoll=None, garbleAtPoll=None)
            # The invite activity's end, the same for everyone: ended, or endTs, when set, sent as it
            # is (for clients on another clock).
            self.campaign = dict(ended=False, endTs=None)
            self.version = dict(latest="1.0.0", updateStatus=0, description="", downloadUrl=None)
            self.uploads = {}  # fileKey -> the uploaded bytes in base64
            self.avatar_tokens = {}

    # What a restart keeps (with --state-dir): sessions, users and their accounts, orders, the
    # activity and the uploaded avatars.
    KEPT = ("sessions", "sdkra", "live_token", "replaced", "users", "accounts", "passwords", "orders",
            "order_seq", "campaign", "uploads")

    def save(self, path):
        with self.lock:  # held while writing, so two saves never share the temporary file
            state = {name: getattr(self, name) for name in self.KEPT}
            tmp = path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(state, f, default=sorted)  # sets as sorted lists
            os.replace(tmp, path)

    def load(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                state = json.load(f)
        except (OSError, ValueError):
            return False
        with self.lock:
            for name in self.KEPT:
                if name in state:
                    setattr(self, name, state[name])
            # A state without accounts holds one balance, set of voices and purchase list: the demo user's.
            if "accounts" not in state and "balance" in state:
                self.account(DEMO_UID).update({k: state[k] for k in ("balance", "bought", "purchases") if k in state})
            for order in self.orders.values():
                order.setdefault("uid", DEMO_UID)
            self.replaced = set(self.replaced)
            for account in self.accounts.values():
                account["bought"] = set(account["bought"])
        return True

    def account(self, uid):
        """The user's own state, made on first use: no tokens, no voices, an invitation of their own
        that nobody has used yet. The invitation: joined (the user's join record), the friend's code
        the user verified (parentCode), how many friends used the user's code, whether the reward
        was claimed."""
        with self.lock:
            if uid not in self.accounts:
                self.accounts[uid] = dict(
                    balance=0, bought=set(), purchases=[],
                    activity=dict(joined=True, parentCode="", selfCode="ZV" + uid, invitees=0, claimed=False,
                                  rewardExpiry=int(time.time()) + 7 * 86400))
            return self.accounts[uid]

    def _demo_user(self):
        return dict(userName="demo", nickName="Demo User", uid=DEMO_UID, mobile="5550100",
                    email=DEMO_EMAIL, hasPassword=1, headerImg=self.default_avatar, countryCode="1",
                    itemBag=[dict(itemId=501, count=1)])

    # Sessions
    def sign_in(self, uid=DEMO_UID):
        """Issues a new session for the user; the previous token of that user stops working."""
        with self.lock:
            old = self.live_token.get(uid)
            if old:
                self.replaced.add(old)
                self.sessions.pop(old, None)
            token = "tk-" + secrets.token_hex(12)
            sdkra = "sdk-" + secrets.token_hex(12)
            self.sessions[token] = uid
            self.sdkra = {k: v for k, v in self.sdkra.items() if v != uid}
            self.sdkra[sdkra] = uid
            self.live_token[uid] = token
            return dict(token=token, sdkraToken=sdkra, expiresAt=int(time.time()) + 30 * 86400,
                        user=copy.deepcopy(self.users[uid]))

    def session_state(self, token):
        """'ok', 'replaced' or 'missing'."""
        with self.lock:
            if token and token in self.sessions:
                return "ok"
            return "replaced" if token in self.replaced else "missing"

    def user_for(self, token):
        with self.lock:
            return self.users.get(self.sessions.get(token))

    # The voice library
    def sdk_catalogue(self, origin):
        speakers, seen = [], set()
        for v in VOICES + BLIND_BOX:
            if v["id"] in seen:
                continue
            seen.add(v["id"])
            speakers.append(dict(speakerModelId="m-%d" % v["id"], name=v["name"],
                                 coverImage="%s/files/covers/%d.png" % (origin, v["id"]),
                                 speakerInfo="%s/files/speakers/%d" % (origin, v["id"]),
                                 binFileIds=v.get("bins", [1, 2, 3]), id=v["id"]))
        bins = [dict(bid=bid, file="%s/files/models/%s" % (origin, name), size=size, id=fid)
                for fid, (bid, name) in BIN_FILES.items() for size in [self.model_size(name)]]
        return dict(speakers=speakers, binFiles=bins)

    def model_size(self, name):
        return len(self.model_files.get(name, b""))

    def voice_ids(self):
        return {v["id"] for v in VOICES + BLIND_BOX}

    def may_use(self, uid, voice_id):
        """Whether the voice is bought by the user, free this week or their own custom voice."""
        with self.lock:
            return voice_id in self.account(uid)["bought"] or any(
                v["id"] == voice_id and (v.get("isFree") or v.get("owner") == uid) for v in VOICES)

    def library(self, origin, uid, now=None):
        now = now or time.time()
        end = next_week_start(now)
        with self.lock:
            bought = self.account(uid)["bought"]

            def item(v):
                out = dict(isFree=v.get("isFree", 0), gender=v["gender"], id=v["id"],
                           startAt=end - WEEK if v.get("isFree") else 0,
                           endAt=end if v.get("isFree") else 0, isCustom=v.get("isCustom", 0),
                           isBuyed=1 if v["id"] in bought else 0, name=v["name"],
                           coverImage="%s/files/covers/%d.png" % (origin, v["id"]),
                           description=v["description"])
                if "shopId" in v:
                    out.update(shopId=v["shopId"], nerlMoney=v["nerlMoney"])
                return out
            return dict(speakers=[item(v) for v in VOICES if self.may_use(uid, v["id"])],
                        mSpeakers=[item(v) for v in BLIND_BOX])
