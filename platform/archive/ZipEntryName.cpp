#include "archive/ZipEntryName.h"

namespace Orvex::ZipEntryName {

bool isSafe(const String& name)
{
    auto units = name.view();
    if (units.empty() || units.front() == u'/' || units.front() == u'\\')
        return false;
    if (units.size() >= 2 && units[1] == u':')
        return false;
    size_t start = 0;
    while (start <= units.size()) {
        size_t end = units.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos)
            end = units.size();
        auto component = units.substr(start, end - start);
        if (component == u"..")
            return false;
        for (char16_t unit : component) {
            if (unit == 0)
                return false;
        }
        start = end + 1;
    }
    return true;
}

std::vector<String> components(const String& name)
{
    std::vector<String> components;
    auto units = name.view();
    size_t start = 0;
    while (start <= units.size()) {
        size_t end = units.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos)
            end = units.size();
        auto component = units.substr(start, end - start);
        if (!component.empty() && component != u".")
            components.push_back(String(component));
        start = end + 1;
    }
    return components;
}

} // namespace Orvex::ZipEntryName
