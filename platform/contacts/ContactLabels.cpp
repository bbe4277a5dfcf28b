/*
 * Translates contact labels to vCard TYPE values and back. Reading tests the most specific types
 * first, so the order of the tests decides the label when several types match. Writing strips a
 * standard label to its bare name, then either answers types or sets a flag that tells the caller
 * to keep the label in a line of its own.
 */
#include "contacts/ContactLabels.h"

#include <algorithm>

namespace Orvex::ContactLabels {

const char* const home = "_$!<Home>!$_";
const char* const work = "_$!<Work>!$_";
const char* const other = "_$!<Other>!$_";
const char* const mobile = "_$!<Mobile>!$_";
const char* const iPhone = "iPhone";
const char* const mainNumber = "_$!<Main>!$_";
const char* const homeFax = "_$!<HomeFAX>!$_";
const char* const workFax = "_$!<WorkFAX>!$_";
const char* const otherFax = "_$!<OtherFAX>!$_";
const char* const pager = "_$!<Pager>!$_";
const char* const homePage = "_$!<HomePage>!$_";

namespace {

bool has(const std::vector<std::string>& types, const char* type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The bare name of a standard label: "Home" for "_$!<Home>!$_" and for "Home" itself.
String bareName(const String& label)
{
    // Each end of the wrapper is 4 characters, so the name starts at 4 and is 8 shorter:
    // "_$!<Home>!$_" has 12 characters and leaves 4. The two ends cannot overlap, so the length
    // never goes below zero.
    if (label.startsWith("_$!<") && label.endsWith(">!$_"))
        return label.substring(4, label.length() - 8);
    return label;
}

} // namespace

String labelForTypes(Kind kind, const std::vector<std::string>& types)
{
    if (kind == Kind::Phone) {
        // FAX comes first because a fax number may also carry HOME or WORK, which would otherwise
        // win below.
        if (has(types, "FAX"))
            return has(types, "HOME") ? homeFax : has(types, "WORK") ? workFax : otherFax;
        // IPHONE is tested before CELL since an iPhone number is written with both and would read
        // back as mobile.
        if (has(types, "IPHONE"))
            return iPhone;
        if (has(types, "CELL"))
            return mobile;
        if (has(types, "MAIN"))
            return mainNumber;
        if (has(types, "PAGER"))
            return pager;
    }
    // A phone with none of the types above ends up here too, so "HOME,VOICE" still reads as home.
    if (has(types, "HOME") || (kind == Kind::InstantMessage && has(types, "PERSONAL")))
        return home;
    if (has(types, "WORK") || (kind == Kind::InstantMessage && has(types, "BUSINESS")))
        return work;
    if (has(types, "OTHER"))
        return other;
    return {};
}

std::vector<std::string> typesForLabel(Kind kind, const String& label, bool* needsCustomLabel)
{
    *needsCustomLabel = false;
    std::vector<std::string> types;
    // INTERNET stays in the answer even when the label turns out to need a line of its own.
    if (kind == Kind::Email)
        types.push_back("INTERNET");
    if (label.isNull())
        return types;
    String name = bareName(label);
    if (name == "Home")
        types.push_back("HOME");
    else if (name == "Work")
        types.push_back("WORK");
    else if (name == "Other")
        types.push_back("OTHER");
    else if (kind == Kind::Phone && name == "Mobile")
        types.push_back("CELL");
    else if (kind == Kind::Phone && name == "iPhone")
        types.insert(types.end(), { "IPHONE", "CELL" });
    else if (kind == Kind::Phone && name == "Main")
        types.push_back("MAIN");
    else if (kind == Kind::Phone && name == "HomeFAX")
        types.insert(types.end(), { "HOME", "FAX" });
    else if (kind == Kind::Phone && name == "WorkFAX")
        types.insert(types.end(), { "WORK", "FAX" });
    else if (kind == Kind::Phone && name == "OtherFAX")
        types.push_back("FAX");
    else if (kind == Kind::Phone && name == "Pager")
        types.push_back("PAGER");
    else
        *needsCustomLabel = true;
    return types;
}

} // namespace Orvex::ContactLabels
