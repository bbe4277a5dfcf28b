/*
 * Shows data, or the file named by a text value, in the file previewer by way of a temporary copy.
 * The overrides of nsData and uti turn a path into bytes and a type, and leave other values to the
 * base class. Each preview replaces the tracked temporary file, writes the new one, and then
 * either presents it or deletes it with an alert.
 */
#include "viewers/KPDataDescriptor_Data_QuickLook.h"

#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "services/KPBundleImage.h"
#include "services/KPFilePreviewController.h"
#include "text/UTF8.h"
#include "types/TypeDatabase.h"
#include "ui/AlertController.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Data_QuickLook)

RefPtr<Data> KPDataDescriptor_Data_QuickLook::nsData(const Value& value)
{
    // A path that fails the readability test gives null data, which previewData later answers with
    // the alert.
    if (value.isString())
        return Paths::isReadableNamedFile(value.string()) ? FileSystem::readFile(value.string()) : nullptr;
    return KPDataDescriptor_Data::nsData(value);
}

String KPDataDescriptor_Data_QuickLook::uti(const Value& value)
{
    if (value.isString())
        return NSStringExtended::utiForPath(value.string());
    return KPDataDescriptor_Data::uti(value);
}

String KPDataDescriptor_Data_QuickLook::subTitleForData(const Value& value)
{
    if (value.isString()) {
        String path = value.string();
        return Paths::isReadableNamedFile(path) ? PathText::lastPathComponent(path) : String();
    }
    return KPDataDescriptor_Data::subTitleForData(value);
}

RefPtr<Image> KPDataDescriptor_Data_QuickLook::thumbnailForData(const Value&)
{
    return KPBundleImage::named("eye");
}

bool KPDataDescriptor_Data_QuickLook::canPreviewBytes(const Data& data, const String& uti)
{
    std::span<const uint8_t> bytes(data.bytes(), data.length());
    // A PDF is accepted on its type alone, without looking at the bytes; everything else must
    // decode as an image or be valid UTF-8.
    if (!uti.isEmpty() && TypeDatabase::shared().conformsTo(uti, "com.adobe.pdf"))
        return true;
    if (ImageCodec::decode(bytes))
        return true;
    return UTF8::isValid(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void KPDataDescriptor_Data_QuickLook::removePreviewFile()
{
    if (m_previewItemURL)
        FileSystem::removeItem(m_previewItemURL->path());
    m_previewItemURL = nullptr;
}

void KPDataDescriptor_Data_QuickLook::previewData(const Value& value, const String&, ViewController* parent)
{
    // Leaving here keeps the file of an earlier preview in place.
    if (!value)
        return;
    RefPtr<Data> data = nsData(value);
    String type = uti(value);
    String extension = type.isEmpty() ? String() : NSStringExtended::extensionForUti(type);
    String name = UUID::createString();
    if (!extension.isEmpty())
        name = name + "." + extension;
    // The earlier file goes before its URL is overwritten, since the member tracks only one file.
    removePreviewFile();
    String path = Paths::join(KPActionDataSource::temporaryFolder(true), name);
    m_previewItemURL = URL::fileURLWithPath(path);
    std::span<const uint8_t> bytes = data ? std::span<const uint8_t>(data->bytes(), data->length()) : std::span<const uint8_t>();
    bool written = FileSystem::writeScratchFile(path, bytes);
    // The order matters: data is tested before it is dereferenced. Null data has still written an
    // empty file by now, so this branch must remove it.
    if (!written || !data || !canPreviewBytes(*data, type)) {
        // Nothing will show the file: it goes at once.
        removePreviewFile();
        if (parent) {
            if (auto alert = UIAlertControllerExtended::alertWithTitle("Unable to Preview", "There is no previewer available for that data"))
                parent->presentViewController(alert, true);
        }
        return;
    }
    // The base title is asked for by name, because the override here would give "Quick Look"
    // instead of the holder's name.
    m_previewItemTitle = KPDataDescriptor_Data::titleForData(value);
    auto previewer = make<KPFilePreviewController>(m_previewItemURL);
    previewer->setTitle(m_previewItemTitle);
    previewer->setOnDismiss([self = RefPtr(this), url = m_previewItemURL] {
        FileSystem::removeItem(url->path());
        // A later preview may have replaced the tracked URL. Clearing it regardless would lose
        // track of the newer file, so only this previewer's own URL is cleared.
        if (self->m_previewItemURL == url)
            self->m_previewItemURL = nullptr;
    });
    presentViewController(previewer, parent);
}
