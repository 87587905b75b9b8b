"""The engine-SDK API: every body and reply is AES-CBC + base64 under the SDK key."""
import json

import cipher

AUTH_SCHEME = "ZorvaneClient "


def sdk_token(authorization):
    """The service token inside "ZorvaneClient <token>,avc=<device id>", or None."""
    if not authorization or not authorization.startswith(AUTH_SCHEME):
        return None
    token, sep, _device = authorization[len(AUTH_SCHEME):].partition(",avc=")
    return token if sep and token else None


def envelope(code=0, msg="success", data=None, with_data=True):
    out = dict(code=code, msg=msg)
    if with_data:
        out["data"] = data
    return out


class SdkApi:
    def __init__(self, app):
        self.app = app
        self.world = app.world

    def routes(self):
        return {("POST", "/api/sdkra/login"): self.login,
                ("GET", "/api/sdkra/getSpeakerList"): self.speaker_list,
                ("POST", "/api/sdkra/setSpeaker"): self.set_speaker}

    def decrypt_body(self, req):
        """Decrypts the request body into req.decrypted (text) and req.sdk_params (object or None)."""
        req.sdk_params = None
        if not req.body:
            return True
        try:
            req.decrypted = cipher.unseal(self.app.key, req.body.decode("ascii"))
            req.sdk_params = json.loads(req.decrypted)
            return True
        except (ValueError, UnicodeDecodeError):
            return False

    def check(self, req):
        """An error envelope when the request must be refused, else None (req.uid is then the user's)."""
        if not self.decrypt_body(req):
            return envelope(400, "The request body does not decrypt", with_data=False)
        token = sdk_token(req.headers.get("authorization"))
        if token is None:
            return envelope(401, "Missing or malformed Authorization", with_data=False)
        with self.world.lock:
            req.uid = self.world.sdkra.get(token)
        return envelope(401, "Authorization failed", with_data=False) if req.uid is None else None

    def login(self, req):
        return self.check(req) or envelope(data=dict(expiresIn=86400))

    def speaker_list(self, req):
        return self.check(req) or envelope(data=self.world.sdk_catalogue(self.app.origin))

    def set_speaker(self, req):
        error = self.check(req)
        if error:
            return error
        params = req.sdk_params if isinstance(req.sdk_params, dict) else {}
        speaker = params.get("speakerId")
        if not isinstance(speaker, int) or isinstance(speaker, bool):
            return envelope(400, "speakerId is required", with_data=False)
        if speaker not in self.world.voice_ids():
            return envelope(404, "No such voice", with_data=False)
        if not self.world.may_use(req.uid, speaker):
            return envelope(403, "You do not own this voice", with_data=False)
        return envelope(data=dict(speakerId=speaker))
