#pragma once
// What the harnesses share: cutting the fuzzer's bytes into fields, a Qt application for code
// that needs one, a private folder for the files a parser reads, and the check of a property.

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A property every input must keep; an input that breaks it is a fault like a crash.
inline void require(bool holds, const char* property) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// Reads fixed-size fields from the front of the input (zeros once it runs out) and hands out the rest.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <class T>
    T take() {
        T value{};
        const size_t n = std::min(sizeof(T), size_);
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }
    QByteArray rest() const { return QByteArray(reinterpret_cast<const char*>(data_), qsizetype(size_)); }

private:
    const uint8_t* data_;
    size_t size_;
};

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Made on first use and kept for the process.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A folder of this process, removed when it ends.
inline QString fuzzFolder() {
    static QTemporaryDir dir;
    return dir.path();
}
