/*
 * Checks AES-CBC, Base64 and MD5 helpers against fixed vectors, round trips and malformed input.
 * Encryption, decryption and Base64 decoding report failure as an empty optional, so the failure
 * tests look for a missing value. The AES cases share one 32-byte key and an iv cut from it, which
 * keeps their outcome the same from run to run.
 */
#include "Crypto.h"

#include <gtest/gtest.h>

namespace {
const QByteArray key = "abcdefghijklmnopqrstuvwxyz012345";
// AES works on blocks of 16 bytes, hence the iv's length. It must stay below key, since variables
// here are initialised in order of definition.
const QByteArray iv = key.left(16);
}

TEST(Crypto, AesVectorsCheckedWithOpenssl) {
    // The first text fills exactly one block, so padding adds a whole second one: 32 bytes, 44
    // Base64 characters. The empty text still gives one block of padding.
    struct Case { QByteArray plain, cipherBase64; } cases[] = {
        {R"({"speakerId":28})", "1sOKQE29Pxb6cvs8W7mGDuPP2zNUgRvv3Wm+29a1Ewg="},
        {"", "60rIJO0CspTfaGHPNQKrWA=="},
    };
    for (const auto& c : cases) {
        auto encrypted = Crypto::aesCbc(Crypto::Operation::Encrypt, key, c.plain, iv);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(Crypto::base64Encode(*encrypted), c.cipherBase64);
        auto decrypted = Crypto::aesCbc(Crypto::Operation::Decrypt, key, *Crypto::base64Decode(c.cipherBase64), iv);
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(*decrypted, c.plain);
    }
}

TEST(Crypto, KeyLengthsAndFailures) {
    for (int length : {16, 24, 32}) {
        const QByteArray k = key.left(length);
        auto e = Crypto::aesCbc(Crypto::Operation::Encrypt, k, "hello");
        ASSERT_TRUE(e) << length;
        EXPECT_EQ(Crypto::aesCbc(Crypto::Operation::Decrypt, k, *e), QByteArray("hello"));
    }
    // The key holds 32 bytes, so left(33) returns just 32; the appended 'x' makes the length
    // really 33.
    for (int length : {0, 15, 17, 31, 33})
        EXPECT_FALSE(Crypto::aesCbc(Crypto::Operation::Encrypt, key.left(length) + QByteArray(length > 32, 'x'), "x"));
    // Bad padding, a ragged length and the wrong key are errors, not crashes.
    auto e = *Crypto::aesCbc(Crypto::Operation::Encrypt, key, "some secret text", iv);
    EXPECT_FALSE(Crypto::aesCbc(Crypto::Operation::Decrypt, key, e.left(e.size() - 1), iv));
    EXPECT_FALSE(Crypto::aesCbc(Crypto::Operation::Decrypt, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", e, iv));
    QByteArray tampered = e;
    // A changed byte in the last cipher block scrambles that whole block on decryption, padding
    // included.
    tampered[tampered.size() - 1] = char(tampered.back() ^ 0x5a);
    EXPECT_FALSE(Crypto::aesCbc(Crypto::Operation::Decrypt, key, tampered, iv));
}

TEST(Crypto, StrictBase64) {
    EXPECT_EQ(Crypto::base64Decode("aGk="), QByteArray("hi"));
    EXPECT_EQ(Crypto::base64Decode(""), QByteArray(""));
    for (const char* bad : {"aGk=\n", " aGk=", "aG k=", "aGk", "a=Gk", "aG*=", "aGk==="})
        EXPECT_FALSE(Crypto::base64Decode(bad)) << bad;
    // 100 bytes encode to 136 characters, long enough for an encoder that wraps its lines to
    // insert a break.
    EXPECT_EQ(Crypto::base64Encode(QByteArray(100, 'x')).count('\n'), 0);
}

TEST(Crypto, Md5IsLowerCaseHex) {
    EXPECT_EQ(Crypto::md5Hex("https://example.com/a.bin"), Crypto::md5Hex("https://example.com/a.bin"));
    EXPECT_EQ(Crypto::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Crypto::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}
