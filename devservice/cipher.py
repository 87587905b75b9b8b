"""AES-CBC with PKCS#7 padding and strict base64, as the engine-SDK service speaks them.

The IV is the key's first 16 bytes; the key length picks AES-128/192/256.
"""
import base64
import binascii

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def _cipher(key: bytes) -> Cipher:
    if len(key) not in (16, 24, 32):
        raise ValueError("AES key must be 16, 24 or 32 bytes")
    return Cipher(algorithms.AES(key), modes.CBC(key[:16]))


def encrypt(key: bytes, plain: bytes) -> bytes:
    padder = padding.PKCS7(128).padder()
    data = padder.update(plain) + padder.finalize()
    enc = _cipher(key).encryptor()
    return enc.update(data) + enc.finalize()


def decrypt(key: bytes, data: bytes) -> bytes:
    """Raises ValueError on a ragged length or bad padding."""
    if len(data) == 0 or len(data) % 16:
        raise ValueError("cipher text is not a whole number of blocks")
    dec = _cipher(key).decryptor()
    padded = dec.update(data) + dec.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(padded) + unpadder.finalize()


def b64encode(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")


def b64decode(text) -> bytes:
    """Strict: white space, line breaks, foreign characters and bad padding raise ValueError."""
    if isinstance(text, str):
        text = text.encode("ascii", "strict") if text.isascii() else b"\x00"
    try:
        return base64.b64decode(text, validate=True)
    except binascii.Error as e:
        raise ValueError(str(e)) from e


def seal(key: bytes, text: str) -> str:
    """Text → AES → base64: the form of SDK bodies, replies and speaker-info files."""
    return b64encode(encrypt(key, text.encode("utf-8")))


def unseal(key: bytes, body) -> str:
    return decrypt(key, b64decode(body)).decode("utf-8")
