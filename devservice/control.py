"""The control interface for tests: /__control/<name>, JSON in and out, never logged."""


def handle(app, req):
    name = req.path[len("/__control/"):]
    body = req.json if isinstance(req.json, dict) else {}
    world = app.world
    if name == "log":
        return 200, app.log_snapshot()
    if name == "reset":
        app.reset()
        return 200, dict(ok=True)
    if name == "fault":
        path = body.get("path")
        if not path:
            return 400, dict(error="path is required")
        fault = {k: v for k, v in body.items() if k != "path"}
        app.faults.set(path, fault)
        return 200, dict(ok=True)
    if name == "faults/clear":
        app.faults.clear(body.get("path"))
        return 200, dict(ok=True)
    if name == "faults":
        return 200, app.faults.snapshot()
    if name == "downloads":
        with app.log_lock:
            return 200, dict(now=app.downloads_now, max=app.downloads_max)
    if name == "signin":
        return 200, world.sign_in(body.get("uid", "10001"))
    if name == "emailCode":
        with world.lock:
            codes = dict(world.email_codes)
        email = body.get("email") or req.params.get("email")
        return 200, dict(email=email, code=codes.get(email)) if email else codes
    if name == "smsCode":
        with world.lock:
            return 200, dict(world.sms_codes)
    if name == "version":
        with world.lock:
            world.version.update({k: v for k, v in body.items()
                                  if k in ("latest", "updateStatus", "description", "downloadUrl")})
            return 200, dict(world.version)
    if name in ("activity", "balance", "itemBag", "state"):
        return for_user(app, name, body)
    if name == "orders/plan":
        with world.lock:
            world.order_plan = {k: body.get(k) for k in ("payAfterPolls", "failAtPoll", "garbleAtPoll")}
            return 200, dict(world.order_plan)
    if name == "orders/pay":
        return app.console.pay_order(body.get("orderNo"))
    return 404, dict(error="unknown control endpoint " + name)


def for_user(app, name, body):
    """The calls about one user's own state: `uid` in the body, the demo user by default."""
    world = app.world
    uid = body.get("uid", "10001")
    with world.lock:
        user = world.users.get(uid)
        if user is None:
            return 404, dict(error="no such user")
        if name == "state":
            return 200, app.console.state(uid)
        account = world.account(uid)
        if name == "activity":
            activity = account["activity"]
            activity.update({k: v for k, v in body.items() if k in activity})
            world.campaign.update({k: v for k, v in body.items() if k in world.campaign})
            return 200, dict(activity, **world.campaign)
        if name == "balance":
            if "nerlMoney" in body:
                account["balance"] = int(body["nerlMoney"])
            return 200, dict(nerlMoney=account["balance"])
        if "itemBag" in body:
            user["itemBag"] = list(body["itemBag"])
        return 200, dict(itemBag=user["itemBag"])
