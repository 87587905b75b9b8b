/*
 * Turns one fuzz input into another by editing the parsed tree, not the text. A first walk lists
 * the nodes with each parent before its children, a random index picks one, and a second walk in
 * the same order rebuilds the tree with that node replaced. The list also serves as a pool of
 * values to copy from and as the source of the document's own keys. The node counter starts at
 * zero only on construction, so an object serves a single mutate call.
 */
#pragma once
// A structure-aware mutator for the harnesses whose input is JSON behind a fixed-size prefix.
// Byte mutations mostly break the JSON before the project's code sees it; this one parses the
// input, changes one key or value (to a value of another type, a number at a range's edge, a
// key the models read...) and writes the JSON back. Now and then it mutates the bytes instead,
// so broken JSON is still tried. A harness installs it with ZV_JSON_MUTATOR(prefix bytes).

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>

// libFuzzer's own byte mutator; only a libFuzzer build has it (the replay never mutates).
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

class JsonMutator {
public:
    explicit JsonMutator(unsigned seed) : random_(seed) {}

    // Edits data in place and returns the new length, at most maxSize. The buffer stays untouched
    // until the final copy, so the fallbacks on the way still hand the original input to the byte
    // mutator.
    size_t mutate(uint8_t* data, size_t size, size_t maxSize, size_t prefix) {
        if (size <= prefix || one(8))
            return LLVMFuzzerMutate(data, size, maxSize);
        // Varies the fixed fields while the JSON stays as it is. The check on prefix matters
        // because below(0) gives 0, which would hit the first byte of the JSON.
        if (prefix > 0 && one(8)) {
            data[below(prefix)] = uint8_t(random_());
            return size;
        }
        // fromRawData wraps the fuzzer's buffer without copying it; the wrapper is gone before the
        // result is written over the same bytes.
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data) + prefix, qsizetype(size - prefix)));
        if (document.isNull())
            return LLVMFuzzerMutate(data, size, maxSize);
        const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        nodes_.clear();
        collect(root);
        // The root is always in the list, so there is at least one node to pick.
        target_ = below(nodes_.size());
        const QJsonValue changed = visit(root);
        QByteArray json;
        if (changed.isObject())
            json = QJsonDocument(changed.toObject()).toJson(QJsonDocument::Compact);
        else if (changed.isArray())
            json = QJsonDocument(changed.toArray()).toJson(QJsonDocument::Compact);
        else
            json = QJsonDocument(QJsonArray{changed}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        // Works on the finished text, since a QJsonValue keeps a number's value and not its
        // spelling.
        if (one(4))
            respellNumber(json);
        if (prefix + size_t(json.size()) > maxSize)
            return LLVMFuzzerMutate(data, size, maxSize);
        std::memcpy(data + prefix, json.constData(), size_t(json.size()));
        return prefix + size_t(json.size());
    }

private:
    bool one(unsigned in) { return random_() % in == 0; }
    // Zero for an empty range avoids a division by zero, but a caller that uses the result as an
    // index must make sure there is an element.
    size_t below(size_t n) { return n == 0 ? 0 : random_() % n; }

    // Must walk in the same order as visit, or target_ would mean another node there. For
    // {"a":1,"b":[2]} the order is the root, 1, [2], 2, so index 3 is the 2.
    void collect(const QJsonValue& value) {
        nodes_.append(value);
        if (value.isObject())
            for (const QJsonValue& item : value.toObject())
                collect(item);
        else if (value.isArray())
            for (const QJsonValue& item : value.toArray())
                collect(item);
    }

    // Rebuilds the tree with the target_-th node (in collect's order) changed.
    QJsonValue visit(const QJsonValue& value) {
        // The changed node is not descended into. The counter has then passed target_ and only
        // grows, so no second node changes.
        if (visited_++ == target_)
            return change(value);
        if (value.isObject()) {
            QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                it.value() = visit(it.value());
            return object;
        }
        if (value.isArray()) {
            QJsonArray array = value.toArray();
            for (auto it = array.begin(); it != array.end(); ++it)
                *it = visit(*it);
            return array;
        }
        return value;
    }

    // Five of the eight draws ignore the value's type; the other three leave the switch and make
    // an edit that suits the type. Copies come from the tree before the change, so a node can
    // receive its own ancestor or an equal value.
    QJsonValue change(const QJsonValue& value) {
        switch (random_() % 8) {
        case 0: return interestingNumber();
        case 1: return interestingText();
        case 2: return nodes_[below(nodes_.size())];  // a copy of another part
        case 3: return one(2) ? QJsonValue(QJsonArray{value}) : QJsonValue(QJsonObject{{key(), value}});
        case 4: {
            const QJsonValue scalars[] = {QJsonValue(true), QJsonValue(false), QJsonValue(QJsonValue::Null),
                                          QJsonObject{}, QJsonArray{}};
            return scalars[below(std::size(scalars))];
        }
        default: break;
        }
        if (value.isObject()) {
            QJsonObject object = value.toObject();
            const QStringList keys = object.keys();
            // An empty object has no key to take, so it goes to the insertion below. Inserting
            // under a key that exists replaces its value, there as well as in a rename.
            if (!keys.isEmpty() && one(3)) {
                const QString old = keys[qsizetype(below(size_t(keys.size())))];
                const QJsonValue moved = object.take(old);
                if (one(2))
                    object.insert(key(), moved);  // renamed; else removed
            } else {
                object.insert(key(), one(2) ? nodes_[below(nodes_.size())] : interestingNumber());
            }
            return object;
        }
        if (value.isArray()) {
            QJsonArray array = value.toArray();
            if (!array.isEmpty() && one(2))
                array.removeAt(qsizetype(below(size_t(array.size()))));
            else
                array.insert(qsizetype(below(size_t(array.size()) + 1)), nodes_[below(nodes_.size())]);
            return array;
        }
        if (value.isString() && !value.toString().isEmpty()) {
            QByteArray bytes = value.toString().toUtf8();
            // The byte mutator works in place and may lengthen the text, so it gets 16 spare
            // bytes: a 3-byte text sits in a 19-byte buffer, which is then cut to the returned
            // length. Bytes that are no longer valid UTF-8 become replacement characters.
            const size_t room = size_t(bytes.size()) + 16;
            bytes.resize(qsizetype(room));
            bytes.resize(qsizetype(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(bytes.data()), room - 16, room)));
            return QString::fromUtf8(bytes);
        }
        if (value.isDouble()) {
            const double number = value.toDouble();
            const double nearby[] = {number + 1, number - 1, -number, number * 2, number / 2, std::trunc(number)};
            return nearby[below(std::size(nearby))];
        }
        // Reached by true, false, null and the empty string, which have no edit of their own.
        return interestingNumber();
    }

    // Qt writes a number one way; a reply may spell it many others: with a fraction of zeros, with
    // an exponent, with digits past a double's precision. One number of the text gets a suffix.
    void respellNumber(QByteArray& json) {
        QList<qsizetype> ends;
        bool inString = false;
        for (qsizetype i = 0; i < json.size(); ++i) {
            // Steps over the escaped character, so that an escaped quote does not end the string.
            if (inString && json[i] == '\\')
                ++i;
            else if (json[i] == '"')
                inString = !inString;
            else if (!inString && std::isdigit(uchar(json[i])) &&
                     (i + 1 == json.size() || !QByteArray("0123456789.eE+-").contains(json[i + 1])))
                ends.append(i + 1);
        }
        static const char* suffixes[] = {".0", ".000000000000000000001", "e0", "0e-1", ".5", "00000000000000000000e-20",
                                         "1", "3", "7", ".999999999999999999999", "e-1", "e2"};
        if (!ends.isEmpty())
            json.insert(ends[qsizetype(below(size_t(ends.size())))], suffixes[below(std::size(suffixes))]);
    }

    QJsonValue interestingNumber() {
        // The casts to qint64 come before the additions because INT32_MAX + 1 would overflow an
        // int. 2^53 + 1 is the first whole number a double cannot hold.
        static const QJsonValue numbers[] = {
            0, 1, -1, 2, 7, 9997, 9998, 2031, 61, 9001, qint64(INT32_MAX), qint64(INT32_MAX) + 1, qint64(INT32_MIN) - 1,
            qint64(UINT32_MAX) + 1, qint64(1) << 53, (qint64(1) << 53) + 1, qint64(INT64_MAX), qint64(INT64_MIN), 1e19,
            -1e19, 1e300, 1.5, -0.5, 5e-324, 1704067200, qint64(1704067200000)};
        return numbers[below(std::size(numbers))];
    }

    QJsonValue interestingText() {
        static const char* texts[] = {"", "0", "1", "-1", "2", "1.5", " 1", "int", "double", "bool", "string",
                                      "dictionary", "waiting", "running", "succeeded", "failed",
                                      "https://files.example/a.bin", "http://files.example/a.bin",
                                      "https://files.example/dir/../../x", "file:///etc/passwd", "a/b", "..",
                                      "https://files.example/a.b/c%2F..%2Fd", "{\"code\":0}", "\xe4\xb8\xad"};
        // The last text is one character in three UTF-8 bytes, so the table has to be read as
        // UTF-8.
        return QString::fromUtf8(texts[below(std::size(texts))]);
    }

    // A key the models and stored files read, or one of this document's.
    QString key() {
        static const QStringList keys = QString(
            "code msg data token sdkraToken expiresAt user uid userName nickName email mobile hasPassword headerImg "
            "countryCode itemBag itemId count speakers mSpeakers id name isFree gender startAt endAt isCustom isBuyed "
            "coverImage description shopId nerlMoney latest updateStatus downloadUrl fileKey setup url length _comment_ "
            "broadcast updateTime images link tasks status expectedSize validator type value aconfs confs joinInfo "
            "props extendData key endTs startTs imgUrl timeValues title exValues9 inviteUsers parentCode selfCode "
            "avatar userId binFiles binFileIds bid file size speakerModelId speakerInfo list page total pageSize "
            "orderNo qrCode synced price createdAt payType moneyType rechargeId payMoney TokenKey UserInfoKey "
            "LoginTimeKey password x-token Authorization").split(' ');
        // nodes_[0] is the root, as collect adds a parent before its children. Only the root's
        // keys are offered, not those of nested objects.
        if (!nodes_.isEmpty() && nodes_[0].isObject() && one(4)) {
            const QStringList own = nodes_[0].toObject().keys();
            if (!own.isEmpty())
                return own[qsizetype(below(size_t(own.size())))];
        }
        return keys[qsizetype(below(size_t(keys.size())))];
    }

    // The same seed repeats the same choices here; the byte mutator does not draw from this
    // generator.
    std::minstd_rand random_;
    QList<QJsonValue> nodes_;
    size_t target_ = 0, visited_ = 0;
};

// Use it once per harness, at file scope: it defines the function that libFuzzer looks up by name.
// Each call builds a new JsonMutator, which is what brings visited_ back to zero.
#define ZV_JSON_MUTATOR(prefix)                                                                               \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) { \
        return JsonMutator(seed).mutate(data, size, maxSize, prefix);                                         \
    }
