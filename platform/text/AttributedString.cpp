/*
 * Builds and compares text whose stretches carry attributes. The Builder collects text and runs
 * side by side and hands both to an immutable object; lookup, comparison and description then rely
 * on the runs being in order, without gaps and merged where neighbours are equal.
 */
#include "text/AttributedString.h"

#include "runtime/ClassBuilder.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(AttributedString, "NSAttributedString")

void AttributedString::Builder::append(std::u16string_view text, const TextAttributes& attributes)
{
    // Keeps runs of length zero out, which would give two runs the same location.
    if (text.empty())
        return;
    // Merging equal neighbours gives a text one form of runs however it was appended, which
    // isEqual() depends on. A new run takes its location from m_text, so the text must be appended
    // last.
    if (!m_runs.empty() && m_runs.back().attributes == attributes)
        m_runs.back().length += text.size();
    else
        m_runs.push_back({ m_text.size(), text.size(), attributes });
    m_text.append(text);
}

RefPtr<AttributedString> AttributedString::Builder::build()
{
    auto result = make<AttributedString>(String(std::move(m_text)), std::move(m_runs));
    // A moved-from string or vector has no promised content; clearing makes the builder ready for
    // another text.
    m_text.clear();
    m_runs.clear();
    return result;
}

const TextAttributes& AttributedString::attributesAt(size_t index) const
{
    static const TextAttributes none;
    // Finds the first run that starts after `index`; the one before it is the candidate. With runs
    // at 0 (length 5) and 5 (length 6), index 5 gives the second run and index 11 gives `none`.
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), index,
        [](size_t position, const Run& candidate) { return position < candidate.location; });
    if (run == m_runs.begin())
        return none;
    --run;
    return index < run->location + run->length ? run->attributes : none;
}

bool AttributedString::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    const auto& string = static_cast<const AttributedString&>(other);
    if (m_string != string.m_string || m_runs.size() != string.m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const Run& a = m_runs[i];
        const Run& b = string.m_runs[i];
        if (a.location != b.location || a.length != b.length || !(a.attributes == b.attributes))
            return false;
    }
    return true;
}

String AttributedString::description() const
{
    StringBuilder builder;
    for (const Run& run : m_runs) {
        builder.append(m_string.view().substr(run.location, run.length));
        builder.append(u'{');
        builder.append(run.attributes.description());
        builder.append(u'}');
    }
    return builder.toString();
}

} // namespace Orvex
