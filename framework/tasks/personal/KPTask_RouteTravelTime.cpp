/*
 * Asks the current directions provider for the expected travel time between two locations and
 * assigns the seconds to the output variable. perform resolves the destination first, then fills a
 * request with the source, the transport type from smartTransportType and at most one date, and
 * runs it while the progress display is shown. Source, destination and dates are stored as
 * variable names, not values, so they are looked up in the run context each time. takesInput and
 * descriptionMarkup read the same fields and have to follow the defaults that perform applies.
 */
#include "tasks/personal/KPTask_RouteTravelTime.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "services/KPDirectionsProvider.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_RouteTravelTime,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Travel Time", .taskFunctionName = "routeTravelTime" });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group("Route");
    table.field<&KPTask_RouteTravelTime::m_source>("source").expanded().form(
        "Source", KPEditors::text("variable; current location if left blank", 1));
    table.field<&KPTask_RouteTravelTime::m_destination>("destination").expanded().form(
        "Destination", KPEditors::text("variable; 'input' if left blank", 1));
    table.group();
    table.field<&KPTask_RouteTravelTime::m_transportTypeVariable>("transportTypeVariable").expanded();
    table.field<&KPTask_RouteTravelTime::m_departureDate>("departureDate").expanded();
    table.field<&KPTask_RouteTravelTime::m_arrivalDate>("arrivalDate").expanded();
    table.field<&KPTask_RouteTravelTime::m_transportType>("transportType").form(
        "Travel by", KPEditors::options<&KPTask_RouteTravelTime::directionsTransportTable>(0));
    table.describe(KPPropertyRecipe("transportTypeVariable", "└ variable", KPEditors::text(nullptr, 1), KPPropertyRecipe::Advanced));
    table.group("Dates", "Set either departure or arrival date to hint when the trip will take place");
    table.describe(KPPropertyRecipe("departureDate", "Departure", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced).ofClass("NSDate"));
    table.describe(KPPropertyRecipe("arrivalDate", "Arrival", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced)))

const KPOptionTable& KPTask_RouteTravelTime::directionsTransportTable()
{
    // The first three values are separate bits, 1, 2 and 4, and anyTransport has all three set.
    // Sums are not rows of their own, so 3 has no name here and smartTransportType does not accept
    // it from a variable.
    static const KPOptionTable table {
        { 1, "Driving" },
        { 2, "Walking" },
        { 4, "Transit" },
        { anyTransport, "Any Transport" },
    };
    return table;
}

void KPTask_RouteTravelTime::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The field itself starts at 0, which is not in the table, so a new task gets a valid choice
    // here, after the base class has done its own setup.
    setTransportType(anyTransport);
}

int64_t KPTask_RouteTravelTime::smartTransportType() const
{
    auto context = actionContext();
    if (m_transportTypeVariable.isEmpty() || !context)
        return m_transportType;
    Value value = context->valueForVariable(m_transportTypeVariable, Value(m_transportType));
    // Unlike the map type in KPTask_OpenMap, text that does not parse as a number falls back to
    // the property instead of counting as 0.
    Value number = NSStringExtended::parseInt(value ? value.description() : String::empty());
    if (!number)
        return m_transportType;
    int64_t chosen = number.longLongValue();
    // The name lookup serves as the membership test: 2 is accepted as Walking, while 3 has no row
    // and yields the property's value.
    return directionsTransportName(Value(chosen)).isNull() ? m_transportType : chosen;
}

namespace {

std::optional<Date> dateOfVariable(KPRuntimeActionContext& run, const String& variable)
{
    Value value = run.valueForVariable(variable);
    // Only a real date value counts. Text that merely reads like a date gives nothing, and the
    // request then goes out without that hint.
    if (value.isDate())
        return value.date();
    return std::nullopt;
}

} // namespace

KPTaskResult KPTask_RouteTravelTime::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    // A blank destination means the input. A named variable that yields no location does not fall
    // back to it: the task fails below.
    Value target = m_destination.isEmpty() ? valueForInVariable() : run->valueForVariable(m_destination);
    RefPtr<KPLocation> destination = KPLocation::locationForValue(target);
    if (!destination) {
        showMessageWithTitleAndWait(displayTitle(), "Unable to get travel time. Destination is unknown.");
        run->setFailMessage("Unable to get travel time. Destination is unknown.");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    RefPtr<KPDirectionsProvider> provider = KPDirectionsProvider::current();
    if (!provider) {
        KPPersonalTaskSupport::failWithMessage(*this, *run, "Unable to get travel time. No directions service is set up.");
        return KPTaskResult::Failed;
    }
    KPDirectionsProvider::Request request;
    // A blank source leaves the request's source unset, which is how the "current location"
    // default promised by the field's label reaches the provider.
    if (!m_source.isEmpty())
        request.source = KPLocation::locationForValue(run->valueForVariable(m_source));
    request.destination = destination;
    request.transportType = smartTransportType();
    // Arrival takes precedence and the choice rests on which field is filled in, not on its value:
    // if the arrival variable holds no date, the departure is not tried instead. descriptionMarkup
    // uses the same order.
    if (!m_arrivalDate.isEmpty())
        request.arrivalDate = dateOfVariable(*run, m_arrivalDate);
    else if (!m_departureDate.isEmpty())
        request.departureDate = dateOfVariable(*run, m_departureDate);

    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle(displayTitle());
        shown->show();
    }
    String error;
    std::optional<double> seconds = provider->expectedTravelTime(request, error);
    // Hidden before the result is examined, so the failure return below does not leave the
    // progress display on screen.
    if (shown)
        shown->hide();
    // This tests whether there is a value, not its size, so a travel time of 0 seconds is a
    // success and is assigned like any other.
    if (!seconds) {
        KPPersonalTaskSupport::failWithMessage(*this, *run, error.isEmpty() ? String("Unable to get travel time.") : error);
        return KPTaskResult::Failed;
    }
    setValueForOutVariable(Value(*seconds));
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}

bool KPTask_RouteTravelTime::takesInput() const
{
    // Must match perform, where a blank destination reads the input directly. With a destination
    // given, the task takes input only if one of its variable fields refers to it.
    if (m_destination.isEmpty())
        return true;
    for (const String* text : { &m_source, &m_destination, &m_departureDate, &m_arrivalDate, &m_transportTypeVariable }) {
        if (takesInputInText(*text))
            return true;
    }
    return false;
}

RefPtr<Array> KPTask_RouteTravelTime::decorationAppUIDs() const
{
    return Array::create({ Value(String("travel-time")) }, false);
}

RefPtr<KPVariableClass> KPTask_RouteTravelTime::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

String KPTask_RouteTravelTime::descriptionMarkup() const
{
    // The name comes from the property. With a variable set it is shown as the variable, "=" and
    // that name, because the property remains the fallback when the variable holds no valid type.
    String transport = taggedText(directionsTransportName(Value(m_transportType)));
    if (!m_transportTypeVariable.isEmpty())
        transport = taggedVariable(Value(m_transportTypeVariable)) + "=" + transport;
    String text = format("Calculate travel time from %@ to %@ by %@ and assign result to %@",
        { taggedVariable(Value(m_source.isEmpty() ? String("current location") : m_source)),
            taggedVariable(Value(m_destination.isEmpty() ? inVariableTitle() : m_destination)), transport,
            taggedVariable(Value(outVariableTitle())) });
    if (!m_arrivalDate.isEmpty())
        return text + format(". Arriving at %@", { taggedVariable(Value(m_arrivalDate)) });
    if (!m_departureDate.isEmpty())
        return text + format(". Departing at %@", { taggedVariable(Value(m_departureDate)) });
    return text;
}
