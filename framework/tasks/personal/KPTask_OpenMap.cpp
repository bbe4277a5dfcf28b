/*
 * Builds a map link for a location, or for directions to it, and opens it. perform resolves the
 * location, then the map type through smartMapType, and checks that the type exists and has its
 * link setting before locationMapURL or directionsMapURL joins a prefix from KPSettings with a
 * format for that type. Null strings carry "no link" from the helpers up to perform, which turns
 * each case into its own message. Map types and directions modes are plain integers, so the option
 * tables, value arrays and formats must agree on their numbering.
 */
#include "tasks/personal/KPTask_OpenMap.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSettings.h"
#include "net/URLCharacterSet.h"
#include "runtime/Format.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"
#include <cstdlib>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_OpenMap,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Open Map", .taskFunctionName = "openMap" });
    table.redescribe(KPPropertyRecipe("localInVariable", "Location", KPEditors::variable("variable", 7), KPPropertyRecipe::Advanced));
    table.hide(KPTaskRows::output | KPTaskRows::prompting | KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_OpenMap::m_showDirections>("showDirections").form("Show Directions", KPEditors::boolean());
    table.field<&KPTask_OpenMap::m_directionsMode>("directionsMode").form(
        "Directions Mode", KPEditors::options<&KPTask_OpenMap::directionsModeTable>(0));
    table.group();
    table.field<&KPTask_OpenMap::m_mapTypeVariable>("mapTypeVariable").expanded();
    table.field<&KPTask_OpenMap::m_mapType>("mapType").form("Map App", KPEditors::options<&KPTask_OpenMap::mapTypeTable>(0));
    table.describe(KPPropertyRecipe("mapTypeVariable", "└ variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced)))

const KPOptionTable& KPTask_OpenMap::mapTypeTable()
{
    static const KPOptionTable table {
        { 0, "Apple Map" },
        { 1, "Google Map" },
    };
    return table;
}

const KPOptionTable& KPTask_OpenMap::directionsModeTable()
{
    static const KPOptionTable table {
        { 0, "Driving" },
        { 1, "Transit" },
        { 2, "Walking" },
        { 3, "Bicycling" },
    };
    return table;
}

RefPtr<KPLocation> KPTask_OpenMap::locationForValue(const Value& value)
{
    return KPLocation::locationForValue(value);
}

String KPTask_OpenMap::directionsModeValue(int64_t mode, int64_t mapType)
{
    // Both arrays are indexed by the mode numbers of directionsModeTable, so a new mode needs an
    // entry in each and a wider range check below. Mode 2, for example, gives "w" for map type 0
    // and "walking" for map type 1.
    static const char* const webValues[] = { "d", "r", "w", "" };
    static const char* const appValues[] = { "driving", "transit", "walking", "bicycling" };
    if (mode < 0 || mode > 3)
        return {};
    if (mapType == 0)
        return webValues[mode];
    if (mapType == 1)
        return appValues[mode];
    return {};
}

String KPTask_OpenMap::mapURLPrefix(int64_t mapType)
{
    auto& settings = KPSettings::getInstance();
    if (mapType == 0) {
        String host = settings.webMapHost().trimmed();
        return host.isEmpty() ? String() : String("https://") + host;
    }
    if (mapType == 1) {
        String scheme = settings.mapAppScheme().trimmed();
        return scheme.isEmpty() ? String() : scheme + "://";
    }
    return {};
}

String KPTask_OpenMap::locationMapURLFormat(int64_t mapType)
{
    // The placeholders are filled with latitude first, then longitude, in both formats. The
    // leading "/" belongs to the web form only, since the app prefix already ends in "://".
    return mapType == 0 ? String("/?q=%@,%@") : mapType == 1 ? String("?zoom=15&center=%@,%@") : String();
}

String KPTask_OpenMap::directionsMapURLFormat(int64_t mapType)
{
    // Placeholder order is destination, then mode, in both forms, which lets directionsMapURL fill
    // either one with the same argument list.
    return mapType == 0 ? String("/?daddr=%@&dirflg=%@") : mapType == 1 ? String("?saddr=&daddr=%@&directionsmode=%@") : String();
}

namespace {

// A query value keeps only the unreserved characters, so an address cannot add parameters of its own.
String queryValue(const String& text)
{
    // "A & B" comes out as "A%20%26%20B", so the "&" stays part of the value.
    static const URLCharacterSet unreserved("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return addingPercentEncoding(text, unreserved);
}

String degrees(double value)
{
    // Fixed notation with six decimals keeps exponents out of the link: 0.00001 is written as
    // 0.000010.
    return format("%.6f", { Value(value) });
}

} // namespace

String KPTask_OpenMap::locationMapURL(int64_t mapType, const KPLocation& location)
{
    String prefix = mapURLPrefix(mapType);
    if (prefix.isNull())
        return {};
    return prefix + format(locationMapURLFormat(mapType), { degrees(location.latitude()), degrees(location.longitude()) });
}

String KPTask_OpenMap::directionsMapURL(int64_t mapType, const KPLocation& location, int64_t directionsMode)
{
    String prefix = mapURLPrefix(mapType);
    String mode = directionsModeValue(directionsMode, mapType);
    // Null here has two causes, no prefix or no mode value. perform rules out the first before
    // calling, so it can blame the mode.
    if (prefix.isNull() || mode.isNull())
        return {};
    RefPtr<KPAddress> address = location.address();
    String destination = address ? address->description() : String();
    // Without address text the destination becomes a pair such as "48.858370,2.294500". It passes
    // through queryValue like an address does, so its comma is sent as "%2C", whereas
    // locationMapURL has the comma in its format and sends it as it is.
    if (NSStringExtended::isEmptyText(destination))
        destination = degrees(location.latitude()) + "," + degrees(location.longitude());
    return prefix + format(directionsMapURLFormat(mapType), { queryValue(destination), mode });
}

int64_t KPTask_OpenMap::smartMapType() const
{
    if (m_mapTypeVariable.isEmpty())
        return m_mapType;
    auto context = actionContext();
    if (!context)
        return m_mapType;
    Value value = context->valueForVariable(m_mapTypeVariable, Value(m_mapType));
    std::string text = value ? value.description().utf8() : std::string();
    // strtoll reads leading digits and ignores the rest: "1 or so" gives 1, while text without a
    // leading number, even a map's name, gives 0, which is the web map. A number outside the
    // table, such as 7, is returned unchanged and rejected in perform.
    return std::strtoll(text.c_str(), nullptr, 10);
}

KPTaskResult KPTask_OpenMap::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<KPLocation> location = locationForValue(valueForInVariable());
    if (!location) {
        KPPersonalTaskSupport::failWithMessage(*this, *run, "Unable to open map. Location is unknown.");
        return KPTaskResult::Failed;
    }
    int64_t type = smartMapType();
    // The type's name doubles as the check that it exists, and must come before the prefix check:
    // an unknown type has no prefix either and would be reported as a missing setting.
    String name = mapTypeName(Value(type));
    if (name.isNull()) {
        KPPersonalTaskSupport::failWithMessage(*this, *run, format("Unable to open map. There is no map type %@.", { Value(type) }));
        return KPTaskResult::Failed;
    }
    if (mapURLPrefix(type).isNull()) {
        KPPersonalTaskSupport::failWithMessage(*this, *run,
            format("Unable to open map. No link is set for %@: set it in Settings.", { name }));
        return KPTaskResult::Failed;
    }
    String link = m_showDirections ? directionsMapURL(type, *location, m_directionsMode) : locationMapURL(type, *location);
    // With the prefix already checked, locationMapURL has no other reason to return null, so what
    // is left is a directions mode outside 0 to 3.
    if (link.isNull()) {
        KPPersonalTaskSupport::failWithMessage(*this, *run, "Unable to open map. The directions mode is unknown.");
        return KPTaskResult::Failed;
    }
    // The outcome of opening the link is both recorded in the run and returned, so the two agree.
    KPTaskResult result = openURL(link, displayTitle());
    run->setTaskResult(result);
    return result;
}

String KPTask_OpenMap::descriptionMarkup() const
{
    String name = mapTypeName(Value(m_mapType));
    // With a variable set, the text shows the variable and, in brackets, the map type from the
    // property. The variable's value is not looked up here, so the name shown may differ from the
    // map that perform opens.
    String map = m_mapTypeVariable.isEmpty() ? taggedProp(Value(name))
                                             : format("%@ (%@)", { taggedVariable(Value(m_mapTypeVariable)), taggedProp(Value(name)) });
    if (m_showDirections) {
        return format("Show directions to %@ location by %@ in %@",
            { taggedVariable(Value(inVariableTitle())), taggedProp(Value(directionsModeName(Value(m_directionsMode)).lowercased())), map });
    }
    return format("Open %@ location in %@", { taggedVariable(Value(inVariableTitle())), map });
}
