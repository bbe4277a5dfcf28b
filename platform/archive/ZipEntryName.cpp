#include "archive/ZipEntryName.h"

namespace Orvex::ZipEntryName {

namespace {

// Calls `visit` with each part of the name between slashes or backslashes, empty ones too, until it
// answers false; answers whether every part was visited.
template<typename Visit>
bool forEachComponent(std::u16string_view units, Visit visit)
{
    size_t start = 0;
    while (start <= units.size()) {
        size_t end = units.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos)
            end = units.size();
        if (!visit(units.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool isSafe(const String& name)
{
    auto units = name.view();
    if (units.empty() || units.front() == u'/' || units.front() == u'\\')
        return false;
    if (units.size() >= 2 && units[1] == u':')
        return false;
    return forEachComponent(units, [](std::u16string_view component) {
        return component != u".." && component.find(u'\0') == std::u16string_view::npos;
    });
}

std::vector<String> components(const String& name)
{
    std::vector<String> components;
    forEachComponent(name.view(), [&](std::u16string_view component) {
        if (!component.empty() && component != u".")
            components.push_back(String(component));
        return true;
    });
    return components;
}

} // namespace Orvex::ZipEntryName
