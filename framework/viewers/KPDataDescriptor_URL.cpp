/*
 * Presents links: it gives them a title, subtitle and thumbnail, shows them in the web screen, and
 * creates or edits them through the text screen. That text screen has this object as its delegate,
 * so typed text comes back first to the check and then to the finishing method. An edit depends on
 * the index, name and value stored when the editor was opened, since the screen itself hands back
 * only text.
 */
#include "viewers/KPDataDescriptor_URL.h"

#include "viewers/KPTextViewController.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPWebViewController.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_URL)

namespace {

bool isValidURL(const URL* url)
{
    return url && !url->scheme().isEmpty() && !url->host().isEmpty();
}

} // namespace

void KPDataDescriptor_URL::initWithDataType(int64_t type)
{
    KPDataDescriptor::initWithDataType(type);
    setDataDescriptorTypeName("URL");
}

const ClassInfo& KPDataDescriptor_URL::dataClass() const
{
    return URL::staticClass();
}

// Gives titleForData and subTitleForData one shared split, so the two lines always agree; they
// read entries 0 and 1 of the result.
RefPtr<Array> KPDataDescriptor_URL::composedLines(const Value& value)
{
    auto parts = Array::create();
    auto* named = value.as<KPURL>();
    // A value holder is left out even if it has a name, so its lines come from the description
    // alone. An empty name is skipped too, as it would make a blank first part.
    if (named && !value.as<KPURLValueHolder>() && !named->name().isEmpty())
        parts->append(named->name());
    parts->append(value.description());
    return composeTitleAndSubTitle(*parts, " - ");
}

String KPDataDescriptor_URL::titleForData(const Value& value)
{
    return composedLines(value)->at(0).string();
}

String KPDataDescriptor_URL::subTitleForData(const Value& value)
{
    return composedLines(value)->at(1).string();
}

RefPtr<Image> KPDataDescriptor_URL::thumbnailForData(const Value&)
{
    return KPBundleImage::named("compass");
}

void KPDataDescriptor_URL::previewData(const Value& value, const String&, ViewController* parent)
{
    auto screen = KPWebViewController::newInstance();
    screen->setUrl(value.description());
    presentViewController(screen, parent);
}

void KPDataDescriptor_URL::editData(const Value& value, uint64_t index, ViewController* parent)
{
    m_dataIndex = index;
    m_data = value;
    auto* named = value.as<KPURL>();
    // An empty name later tells textViewControllerFinished to report a plain URL instead of a
    // named one.
    m_dataName = named ? named->name() : String();
    auto screen = KPTextViewController::newInstance();
    screen->setKeyboardType(urlKeyboardType);
    screen->setDelegate(this);
    screen->setText(value.description());
    screen->setTitle(format("Edit %@", { dataDescriptorTypeName() }));
    presentViewController(screen, parent);
}

void KPDataDescriptor_URL::createData(ViewController* parent)
{
    auto screen = KPTextViewController::newInstance();
    screen->setKeyboardType(urlKeyboardType);
    screen->setDelegate(this);
    screen->setIsNew(true);
    screen->setTitle(format("New %@", { dataDescriptorTypeName() }));
    presentViewController(screen, parent);
}

// Returns the message to show, or an empty string when the text is acceptable.
String KPDataDescriptor_URL::textViewControllerCheckText(KPTextViewController&, const String& text)
{
    if (text.isEmpty())
        return "URL must be specified";
    if (!isValidURL(URL::create(text).get()))
        return "URL is invalid";
    return {};
}

void KPDataDescriptor_URL::textViewControllerFinished(KPTextViewController& screen, bool saved)
{
    if (!saved)
        return;
    RefPtr<URL> url = URL::create(screen.text());
    if (screen.isNew()) {
        reportCreated(Value(url));
        return;
    }
    // An unchanged address is not reported as an edit.
    if (!isValidURL(url.get()) || url->absoluteString() == m_data.description())
        return;
    if (m_dataName.isEmpty()) {
        reportEdited(Value(url), m_dataIndex, true);
        return;
    }
    // The typed text carries no name, so the one stored by editData is put on the new link.
    auto named = KPURL::create(*url);
    named->setName(m_dataName);
    reportEdited(Value(named), m_dataIndex, true);
}
