"""Fault switches: per path (exact, or a prefix ending in "*"), set through the control interface.

A fault is a JSON object; every key is optional:
  code, msg       answer with this service code and message (SDK replies stay encrypted)
  data            replace "data" by this value (null, a list, anything); omitData: true drops the key
  status          HTTP status of the reply
  html            true: the body is an HTML error page (with status, default 500)
  raw             send this text as the body, verbatim
  sdkPlain        SDK replies: send the envelope as plain JSON, not encrypted
  trailingNewline SDK replies: append a line break to the base64 body
  delay           seconds to wait before answering
  dropAfter       close the connection after this many bytes of the reply (headers included)
  dateOffset      seconds added to the "Date" header
  rate            file downloads: bytes per second
  zeroed          file downloads: true serves the file with every byte zero (same size)
  times           apply to this many requests, then remove the fault (default: until cleared)
"""
import threading


class Faults:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = {}

    def set(self, path, fault):
        with self.lock:
            self.items[path] = dict(fault)

    def clear(self, path=None):
        with self.lock:
            if path is None:
                self.items.clear()
            else:
                self.items.pop(path, None)

    def take(self, path):
        """The fault for a request path (exact match first, then the longest prefix), counting one use."""
        with self.lock:
            key = path if path in self.items else None
            if key is None:
                prefixes = [p for p in self.items if p.endswith("*") and path.startswith(p[:-1])]
                key = max(prefixes, key=len) if prefixes else None
            if key is None:
                return {}
            fault = self.items[key]
            if "times" in fault:
                fault["times"] -= 1
                if fault["times"] <= 0:
                    del self.items[key]
            return dict(fault)

    def snapshot(self):
        with self.lock:
            return dict(self.items)
