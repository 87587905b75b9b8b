#pragma once
// Maps service JSON objects onto model structs and back. Each model lists its fields
// once, in `template <class V> void fields(V& v)`, as v("jsonKey", member).
// A key that is missing, null or of another type leaves the field empty; an integer
// field takes only a number whose literal names an integer of the 64-bit range (read the
// document with exactJsonDocument); nested models and lists map the same way
// (list items that are not objects are dropped).

#include "ExactJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <type_traits>

namespace JsonMapper {

std::optional<qint64> integerValue(const QJsonValue& value);

template <class M>
std::shared_ptr<M> map(const QJsonObject& object);

template <class M>
std::shared_ptr<M> map(const QJsonValue& value) {
    return value.isObject() ? map<M>(value.toObject()) : nullptr;
}

// The objects of an array, mapped; other items are dropped. Empty when not an array.
template <class M>
QList<std::shared_ptr<M>> mapList(const QJsonValue& value) {
    QList<std::shared_ptr<M>> out;
    for (const QJsonValue& item : value.toArray())
        if (item.isObject())
            out.append(map<M>(item.toObject()));
    return out;
}

template <class M>
QJsonObject toJson(const M& model);

namespace detail {
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<QList<std::shared_ptr<T>>> : std::true_type {
    using Item = T;
};
template <class T>
struct IsPtr : std::false_type {};
template <class T>
struct IsPtr<std::shared_ptr<T>> : std::true_type {
    using Item = T;
};

struct Reader {
    const QJsonObject& object;

    template <class T>
    void operator()(const char* key, std::optional<T>& field) const {
        const QJsonValue v = object.value(QLatin1String(key));
        field.reset();
        if constexpr (std::is_same_v<T, QString>) {
            if (v.isString())
                field = v.toString();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (v.isBool())
                field = v.toBool();
        } else if constexpr (std::is_enum_v<T>) {
            if (auto i = integerValue(v))
                field = static_cast<T>(*i);
        } else if constexpr (IsList<T>::value) {
            if (v.isArray())
                field = mapList<typename IsList<T>::Item>(v);
        } else {
            static_assert(std::is_same_v<T, qint64>, "unsupported field type");
            field = integerValue(v);
        }
    }
    template <class T>
    void operator()(const char* key, std::shared_ptr<T>& field) const {
        field = map<T>(object.value(QLatin1String(key)));
    }
    void operator()(const char* key, QString& field) const {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isString())
            field = v.toString();
    }
};

struct Writer {
    QJsonObject& object;

    template <class T>
    void operator()(const char* key, const std::optional<T>& field) const {
        if (!field)
            return;
        if constexpr (std::is_enum_v<T>) {
            object.insert(QLatin1String(key), static_cast<qint64>(*field));
        } else if constexpr (IsList<T>::value) {
            QJsonArray array;
            for (const auto& item : *field)
                if (item)
                    array.append(toJson(*item));
            object.insert(QLatin1String(key), array);
        } else {
            object.insert(QLatin1String(key), QJsonValue(*field));
        }
    }
    template <class T>
    void operator()(const char* key, const std::shared_ptr<T>& field) const {
        if (field)
            object.insert(QLatin1String(key), toJson(*field));
    }
    void operator()(const char* key, const QString& field) const { object.insert(QLatin1String(key), field); }
};
}  // namespace detail

template <class M>
std::shared_ptr<M> map(const QJsonObject& object) {
    auto model = std::make_shared<M>();
    detail::Reader reader{object};
    model->fields(reader);
    return model;
}

template <class M>
QJsonObject toJson(const M& model) {
    QJsonObject object;
    detail::Writer writer{object};
    const_cast<M&>(model).fields(writer);
    return object;
}

// Exact for documents read with exactJsonDocument (every reply is): the integer the literal names.
inline std::optional<qint64> integerValue(const QJsonValue& value) { return exactJsonInteger(value); }

}  // namespace JsonMapper
