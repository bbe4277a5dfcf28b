/*
 * Strips the platform's markers from contact labels and puts a bracketed label before an entry's
 * text.
 */
#include "utilities/KPContactEntryText.h"

using namespace Orvex;

namespace KPContactEntryText {

String parseLabel(const String& label)
{
    if (label.isNull())
        return {};
    // For example, "_$!<Home>!$_" becomes "Home"; a label without markers passes unchanged.
    return label.replaceAll("_$!<", String::empty()).replaceAll(">!$_", String::empty());
}

String labelled(const String& label, const String& text)
{
    StringBuilder result;
    if (!label.isEmpty()) {
        result.append(u'<');
        result.append(label);
        result.append(u'>');
    }
    result.append(text);
    return result.toString();
}

} // namespace KPContactEntryText
