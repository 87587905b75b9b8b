"""Static files of the stand-in: voice model files, speaker-info files, pictures, the installer.

Model files and the voice style come from a voice folder (decoder.bin, encoder.bin, vocoder.bin,
style.txt, as the test-voice generator writes them); whatever is missing there is replaced by a
small placeholder, so the service always has something to serve.
"""
import hashlib
import os
import struct
import zlib

import cipher

MODEL_NAMES = ("decoder.bin", "encoder.bin", "vocoder.bin")


def placeholder_model(name: str) -> bytes:
    # 32 float32 values per run, a few runs: a flat little-endian float file, not a working model.
    seed = sum(name.encode())
    values = [((seed * 31 + i * 17) % 200 - 100) / 1000.0 for i in range(32 * 8)]
    return struct.pack("<%df" % len(values), *values)


def placeholder_style() -> str:
    return ",".join("%.6f" % (((i * 37) % 101 - 50) / 100.0) for i in range(192))


def load_voice(voice_dir):
    """Returns ({name: bytes} of the three model files, style text, whether all came from voice_dir)."""
    models, real = {}, True
    for name in MODEL_NAMES:
        path = os.path.join(voice_dir, name) if voice_dir else None
        if path and os.path.isfile(path):
            with open(path, "rb") as f:
                models[name] = f.read()
        else:
            models[name] = placeholder_model(name)
            real = False
    style_path = os.path.join(voice_dir, "style.txt") if voice_dir else None
    if style_path and os.path.isfile(style_path):
        with open(style_path, encoding="utf-8") as f:
            style = f.read().strip()
    else:
        style, real = placeholder_style(), False
    return models, style, real


def voice_style(base_style: str, voice_id: int) -> str:
    """Each voice gets its own style: the base style with a small per-voice shift."""
    values = [float(v) for v in base_style.split(",") if v.strip()]
    shift = ((voice_id * 7) % 11 - 5) / 200.0
    return ",".join("%.6f" % (v + shift) for v in values)


def speaker_info(key: bytes, style: str) -> bytes:
    """One line of base64 of the encrypted style, no trailing newline."""
    return cipher.seal(key, style).encode("ascii")


def png(width: int, height: int, rgb) -> bytes:
    """A plain single-colour PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def pdf(title: str) -> bytes:
    text = title.replace("(", "").replace(")", "")
    stream = ("BT /F1 18 Tf 72 720 Td (%s) Tj ET" % text).encode()
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> >>",
            b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out, offsets = b"%PDF-1.4\n", []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % off for off in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return out


def installer_package(version: str) -> bytes:
    # A stand-in package: recognisable text padded to a size where progress and resume show.
    head = ("stand-in installer package, version %s\n" % version).encode()
    return head + bytes((i * 13) % 251 for i in range(256 * 1024))


def etag(data: bytes) -> str:
    return '"%s"' % hashlib.sha1(data).hexdigest()[:20]


def etag_matches(header: str, tag: str) -> bool:
    """Whether an If-None-Match header names the tag: "*", or a list compared weakly (a "W/"
    prefix on either side does not count)."""
    if header.strip() == "*":
        return True
    def opaque(t):
        t = t.strip()
        return t[2:] if t.startswith("W/") else t
    return opaque(tag) in {opaque(t) for t in header.split(",")}


def avatar_type(key: str) -> str:
    return "image/png" if key.endswith(".png") else "image/jpeg"


def parse_range(header: str, size: int):
    """One byte range of "bytes=a-b", "bytes=a-" or "bytes=-n" → (start, end) inclusive.

    None when the header is not a single byte range we understand (the whole file is sent);
    "unsatisfiable" when it starts past the end.
    """
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    first, _, last = header[6:].strip().partition("-")
    try:
        if first == "":
            n = int(last)
            if n <= 0:
                return "unsatisfiable"
            return (max(0, size - n), size - 1)
        start = int(first)
        end = int(last) if last else size - 1
    except ValueError:
        return None
    if start >= size or end < start:
        return "unsatisfiable"
    return (start, min(end, size - 1))
