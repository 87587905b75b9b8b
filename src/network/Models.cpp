#include "Models.h"

ModelList<SpeakersListModel> SpeakersGroupListModel::filteredSpeakers(const std::optional<QString>& text,
                                                                      std::optional<qint64> gender) const {
    ModelList<SpeakersListModel> out;
    if (!speakers)
        return out;
    const bool anyText = !text || text->isEmpty();
    const bool anyGender = gender && *gender == 0;
    for (const auto& speaker : *speakers) {
        if (!speaker)
            continue;
        const bool textOk = anyText || speaker->name.value_or(QString()).contains(*text, Qt::CaseSensitive);
        const bool genderOk = anyGender || speaker->gender == gender;
        if (textOk && genderOk)
            out.append(speaker);
    }
    return out;
}
