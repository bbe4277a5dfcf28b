#pragma once

#include "text/TextAttributes.h"
#include <vector>

namespace Orvex {

// Text with a look per stretch ("NSAttributedString"): the text and consecutive runs that cover it
// exactly, neighbouring runs always differing in their attributes. Immutable; made with a Builder.
class AttributedString final : public Object {
    ORVEX_OBJECT(AttributedString, Object)
public:
    struct Run {
        size_t location { 0 };
        size_t length { 0 };
        TextAttributes attributes;
    };

    class Builder {
    public:
        void append(std::u16string_view text, const TextAttributes&);
        RefPtr<AttributedString> build();

    private:
        std::u16string m_text;
        std::vector<Run> m_runs;
    };

    const String& string() const { return m_string; }
    size_t length() const { return m_string.length(); }
    const std::vector<Run>& runs() const { return m_runs; }
    // The attributes at a position in UTF-16 units; empty ones past the end.
    const TextAttributes& attributesAt(size_t index) const;

    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_string.hash(); }
    // Each run's text followed by its attributes in braces: "Hello{font: HelveticaNeue 16}".
    String description() const override;

    AttributedString(String string, std::vector<Run> runs) : m_string(std::move(string)), m_runs(std::move(runs)) { }

private:
    String m_string;
    std::vector<Run> m_runs;
};

} // namespace Orvex
