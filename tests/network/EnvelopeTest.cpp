/*
 * Pins how NetworkManager::decode turns an HTTP status and a body into either a result or an
 * error. Every row of one table goes through it with the same fallback, code 401 and the text
 * "server said no", so a row showing both took them from the caller and not from the body. The
 * checks after the table cover the data field and an empty fallback text.
 */
#include "NetworkManager.h"

#include <cstdint>

#include <gtest/gtest.h>

// Success takes a good status and a code of 0, and a code that is missing, text or a fraction
// reads as 0. At status 200, 9997 ends the session with a notice and 9998 without one; under 401
// the same 9997 does neither.
TEST(Envelope, DecodesTheReplyTable) {
    struct Case {
        int status;
        QByteArray body;
        bool success;
        // Held in 64 bits since a double would lose digits: 9007199254740993 is 2^53 + 1 and would
        // round to a neighbour.
        qint64 code;
        QString message;
        bool endsSession, notice;
    } cases[] = {
        {200, R"({"code":0,"msg":"ok"})", true, 0, "ok", false, false},
        {200, R"({})", true, 0, "", false, false},
        {200, R"({"code":"5","msg":7})", true, 0, "", false, false},
        {204, R"({"msg":"m","data":[1]})", true, 0, "m", false, false},
        {200, R"({"code":1001,"msg":"bad"})", false, 1001, "bad", false, false},
        {200, R"({"code":9997,"msg":"x"})", false, 9997, "x", true, true},
        {200, R"({"code":9998})", false, 9998, "", true, false},
        // A code of any size is the service's: kept whole, held at the 64-bit limits beyond them.
        {200, R"({"code":4294967296,"msg":"banned","data":{}})", false, 4294967296, "banned", false, false},
        {200, R"({"code":-9007199254740993})", false, -9007199254740993, "", false, false},
        {200, R"({"code":9007199254740993.0})", false, 9007199254740993, "", false, false},
        {200, R"({"code":9223372036854775296})", false, 9223372036854775296, "", false, false},
        {200, R"({"code":-9223372036854775809})", false, INT64_MIN, "", false, false},
        {200, R"({"code":18446744073709551616})", false, INT64_MAX, "", false, false},
        {200, R"({"code":-1e30})", false, INT64_MIN, "", false, false},
        // A fraction is no code, however near an integer its double is.
        {200, R"({"code":4503599627370495.5})", true, 0, "", false, false},
        {200, R"({"code":4503599627370496.5})", true, 0, "", false, false},
        {200, R"({"code":1.0000000000000000001})", true, 0, "", false, false},
        {200, R"({"code":9223372036854775807.5,"data":{"code":1e30}})", true, 0, "", false, false},
        {200, R"({"code":-1.5e30})", false, INT64_MIN, "", false, false},
        {500, R"({"code":4294967297})", false, 4294967297, "", false, false},
        {401, R"({"code":9997,"msg":"x"})", false, 9997, "x", false, false},
        {500, R"({"msg":"oops"})", false, 0, "oops", false, false},
        {200, "[1,2]", false, NetError::jsonMappingCode, "Failed to map data to JSON.", false, false},
        {200, "", false, NetError::jsonMappingCode, "Failed to map data to JSON.", false, false},
        {500, "<html>err</html>", false, 401, "server said no", false, false},
    };
    for (const auto& c : cases) {
        const auto outcome = NetworkManager::decode(c.status, c.body, 401, "server said no");
        SCOPED_TRACE(c.body.toStdString() + " " + std::to_string(c.status));
        ASSERT_EQ(bool(outcome.result), c.success);
        // Exactly one of result and error is set, so a caller can branch on either.
        EXPECT_EQ(bool(outcome.error), !c.success);
        EXPECT_EQ(outcome.endsSession, c.endsSession);
        EXPECT_EQ(outcome.showsNotice, c.notice);
        if (c.success) {
            EXPECT_EQ(outcome.result->code, c.code);
            EXPECT_EQ(outcome.result->message, c.message);
        } else {
            // The HTTP status and the service's code are kept apart: a 500 reply can carry the
            // code 4294967297.
            EXPECT_EQ(outcome.error->statusCode, c.status);
            EXPECT_EQ(outcome.error->code, c.code);
            EXPECT_EQ(outcome.error->message, c.message);
        }
    }
    EXPECT_FALSE(NetworkManager::decode(200, R"({"code":0})", 0, "").result->data);
    EXPECT_EQ(NetworkManager::decode(200, R"({"data":{"a":1}})", 0, "").result->data->toObject().value("a"), 1);
    // With neither a usable body nor a fallback text, the message is a fixed one, so the error is
    // never blank here.
    EXPECT_EQ(NetworkManager::decode(500, "x", 401, "").error->message, "Network Anomaly");
}
