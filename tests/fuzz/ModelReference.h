#pragma once
// What a model should read from a reply, worked out from the input's own literals (JsonLiterals.h)
// rather than by the mapper: for each field the model lists, a text where the input has a text, an
// integer where its literal names one of the 64-bit range, a flag where it has true or false, the
// objects of a list and a nested object, as JsonMapper::toJson would write them.

#include "JsonLiterals.h"
#include "JsonMapper.h"

template <class M>
QJsonObject expectedJson(const QJsonObject& tagged);

namespace detail {
template <class T>
struct ListItem;
template <class T>
struct ListItem<QList<std::shared_ptr<T>>> {
    using type = T;
};

struct ExpectedFields {
    const QJsonObject& tagged;
    QJsonObject& out;

    template <class T>
    void operator()(const char* key, std::optional<T>&) const {
        const QJsonValue value = tagged.value(QLatin1String(key));
        if constexpr (std::is_same_v<T, QString>) {
            if (const auto text = taggedText(value))
                out.insert(QLatin1String(key), *text);
        } else if constexpr (std::is_same_v<T, bool>) {
            if (value.isBool())
                out.insert(QLatin1String(key), value);
        } else if constexpr (std::is_same_v<T, qint64>) {
            if (const auto integer = taggedInteger(value))
                out.insert(QLatin1String(key), *integer);
        } else if (value.isArray()) {
            QJsonArray items;
            for (const QJsonValue& item : value.toArray())
                if (item.isObject())
                    items.append(expectedJson<typename ListItem<T>::type>(item.toObject()));
            out.insert(QLatin1String(key), items);
        }
    }
    template <class T>
    void operator()(const char* key, std::shared_ptr<T>&) const {
        const QJsonValue value = tagged.value(QLatin1String(key));
        if (value.isObject())
            out.insert(QLatin1String(key), expectedJson<T>(value.toObject()));
    }
    void operator()(const char* key, QString& field) const {
        out.insert(QLatin1String(key), taggedText(tagged.value(QLatin1String(key))).value_or(field));
    }
};
}  // namespace detail

template <class M>
QJsonObject expectedJson(const QJsonObject& tagged) {
    M model;
    QJsonObject out;
    detail::ExpectedFields fields{tagged, out};
    model.fields(fields);
    return out;
}
