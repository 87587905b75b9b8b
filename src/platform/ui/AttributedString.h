/*
 * Stores a text and a list of attribute ranges laid over it. Ranges are only appended, never
 * merged or split; their order decides which wins where they overlap. Readers either ask for the
 * combined attributes at one character or take all ranges as QTextLayout formats.
 */
#pragma once
// Plain text with per-range colours and fonts. Never interpreted as markup.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <optional>

// An unset field leaves whatever an earlier range set.
struct TextAttributes {
    std::optional<QColor> foregroundColor;
    std::optional<QFont> font;
    std::optional<Qt::Alignment> alignment;  // the paragraph style: horizontal alignment
};

class AttributedString {
public:
    AttributedString() = default;
    AttributedString(const QString& text, const TextAttributes& attributes = {})
        : text_(text) { addAttributes(attributes, 0, text.size()); }

    const QString& string() const { return text_; }
    int length() const { return int(text_.size()); }
    void addAttributes(const TextAttributes& attributes, int start, int length) {
        if (length > 0)
            ranges_.append({start, length, attributes});
    }
    // The attributes in effect at a character (later ranges win).
    TextAttributes attributesAt(int index) const {
        // Fields are combined one by one: if 0..9 sets red and a font and 3..5 sets only blue,
        // character 4 is blue in that font.
        TextAttributes result;
        for (const auto& r : ranges_) {
            if (index < r.start || index >= r.start + r.length)
                continue;
            if (r.attributes.foregroundColor) result.foregroundColor = r.attributes.foregroundColor;
            if (r.attributes.font) result.font = r.attributes.font;
            if (r.attributes.alignment) result.alignment = r.attributes.alignment;
        }
        return result;
    }
    // Alignment is not part of these character formats; callers get it from attributesAt().
    QList<QTextLayout::FormatRange> formats() const {
        QList<QTextLayout::FormatRange> out;
        for (const auto& r : ranges_) {
            QTextLayout::FormatRange f;
            f.start = r.start;
            f.length = r.length;
            if (r.attributes.foregroundColor) f.format.setForeground(*r.attributes.foregroundColor);
            if (r.attributes.font) f.format.setFont(*r.attributes.font);
            out.append(f);
        }
        return out;
    }

private:
    struct Range { int start; int length; TextAttributes attributes; };
    QString text_;
    QList<Range> ranges_;
};
