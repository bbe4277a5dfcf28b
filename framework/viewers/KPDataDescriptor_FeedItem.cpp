/*
 * Turns feed items into list rows and opens a read-only detail list for one of them. Titles and
 * subtitles both come from composeLines, which gathers the item's non-empty parts and hands them
 * to the base class to be split in two, so both are composed afresh on each request. The preview
 * builds its own entries and passes them to the shared list editor.
 */
#include "viewers/KPDataDescriptor_FeedItem.h"

#include "viewers/KPValueEditorScreens.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/KPFeedItem.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_FeedItem)

RefPtr<Array> KPDataDescriptor_FeedItem::composeLines(const KPFeedItem& item)
{
    // Parts go in by order of title, date, text, and the missing ones are left out, so an item
    // without a title starts with its date. The link is added only when the other three are
    // absent, which keeps the list from being empty.
    auto parts = Array::create();
    if (!item.title().isEmpty())
        parts->append(item.title());
    if (item.date().isDate())
        parts->append(NSDateExtended::descriptionWithFormat(item.date().date(), "%s,s"));
    // The content wins over the summary; the summary is used only when the content is empty.
    String text = item.content().isEmpty() ? KPFeedItem::plainText(item.summary()) : item.plainTextContent();
    if (!text.isEmpty())
        parts->append(text);
    // An item with none of its parts is titled by its link.
    if (!parts->count())
        parts->append(item.link());
    return composeTitleAndSubTitle(*parts, " - ");
}

const ClassInfo& KPDataDescriptor_FeedItem::dataClass() const
{
    return KPFeedItem::staticClass();
}

String KPDataDescriptor_FeedItem::titleForData(const Value& value)
{
    auto* item = value.as<KPFeedItem>();
    return item ? composeLines(*item)->at(0).string() : String();
}

String KPDataDescriptor_FeedItem::subTitleForData(const Value& value)
{
    auto* item = value.as<KPFeedItem>();
    return item ? composeLines(*item)->at(1).string() : String();
}

RefPtr<Image> KPDataDescriptor_FeedItem::thumbnailForData(const Value&)
{
    return KPBundleImage::named("rss");
}

void KPDataDescriptor_FeedItem::previewData(const Value& value, const String&, ViewController* parent)
{
    auto* item = value.as<KPFeedItem>();
    if (!item)
        return;
    auto parts = Array::create();
    // A title "News" with the summary "Rain" gives "NEWS", a blank line, then "Rain".
    parts->append(Value(KPDictionaryEntry::entryWithKey("Summary",
        format("%@\n\n%@", { item->title().uppercased(), item->plainTextSummary() }))));
    // No link row is added when no URL can be made from the link text.
    if (RefPtr<URL> link = URL::create(item->link()))
        parts->append(Value(KPDictionaryEntry::entryWithKey("Link", Value(link))));
    KPListEditorRequest request;
    request.list = Value(parts);
    request.title = titleForData(value);
    request.parent = parent;
    request.doneButtonTitle = "Resume";
    request.readOnly = true;
    request.accessGranted = KPAction::accessAll();
    KPValueEditorScreens::current()->editList(request);
}
