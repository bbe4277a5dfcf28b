/*
 * Hands out the elements of a value one by one as paths of files. nextFile() settles name and
 * extension for the current element, then fileForElement() decides by type: a readable file is
 * used in place, other content is written, and links are downloaded, into a folder of this
 * object's own. Files made here are recorded for cleanup(); files used in place are not, so they
 * are never deleted. A failed write or download is logged and its path still returned, so a path
 * does not prove that the file exists.
 */
#include "utilities/KPFilesValue.h"

#include "crypto/UUID.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "text/FileNameSanitizer.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSStringExtended.h"
#include "model/KPSettings.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPFilesValue,
    b.property<&KPFilesValue::value>("value");
    b.property<&KPFilesValue::fileName>("fileName");
    b.property<&KPFilesValue::fileExtension>("fileExtension");
    b.property<&KPFilesValue::fileIndex, &KPFilesValue::setFileIndex>("fileIndex");
    b.property<&KPFilesValue::saveImageAs, &KPFilesValue::setSaveImageAs>("saveImageAs");
    b.property<&KPFilesValue::totalFiles>("totalFiles"))
// clang-format on

namespace {

// The file system's limit for one name, in UTF-8 bytes, and room kept for a "-<count>" suffix.
constexpr size_t maximumNameBytes = 255;
// A hyphen and the ten digits of the largest int32_t take 11 bytes, so any count fits.
constexpr size_t counterBytes = 12;
constexpr size_t maximumExtensionBytes = 32;

size_t utf8Length(char32_t c)
{
    // The limits are those of UTF-8: "e" takes 1 byte, "é" 2, "€" 3, and characters beyond 0xFFFF
    // 4.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The text cut to at most that many UTF-8 bytes, never inside a character.
String cutToBytes(const String& text, size_t budget)
{
    auto units = text.view();
    size_t used = 0;
    for (size_t i = 0; i < units.size();) {
        char32_t c = units[i];
        size_t width = 1;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Joins a surrogate pair, so it is counted and cut as one character: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600, 4 bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            width = 2;
        }
        used += utf8Length(c);
        // The cut falls before the character that goes over: "aé" with a budget of 2 gives "a",
        // since "é" would make it 3.
        if (used > budget)
            return String(units.substr(0, i));
        i += width;
    }
    return text;
}

size_t utf8Size(const String& text)
{
    return text.isNull() ? 0 : text.utf8().size();
}

// Makes an empty text null, so that isNull() alone means "not given" in the code below.
String nonEmpty(const String& text)
{
    return text.isEmpty() ? String() : text;
}

// A text that reads as a link with a scheme.
RefPtr<URL> linkWithScheme(const String& text)
{
    RefPtr<URL> url = URL::create(text);
    return url && !url->scheme().isEmpty() ? url : nullptr;
}

// The bytes of a link, loaded synchronously into a new file at `path`, never whole in memory. File links
// are read only where a path-named file may be, and an HTTP answer other than success is no content:
// an error page must not become the file.
bool download(const RefPtr<URL>& url, const String& path, String& error)
{
    if (url->isFileURL()) {
        String local = url->path();
        if (!Paths::isReadableNamedFile(local)) {
            error = "not a readable file";
            return false;
        }
        return FileSystem::copyItem(local, path, &error);
    }
    URLRequest request(url);
    request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
    URLLoadResult result = URLLoader::downloadToFile(request, path);
    if (result.error) {
        error = result.error->localizedDescription();
        return false;
    }
    if (result.response && result.response->isHTTP()
        && (result.response->statusCode() < 200 || result.response->statusCode() >= 300)) {
        // The body of the answer has been loaded to `path` by now, so it is removed before the
        // failure is reported.
        FileSystem::removeItem(path);
        error = format("HTTP status %d", { result.response->statusCode() });
        return false;
    }
    return true;
}

} // namespace

KPFilesValue::KPFilesValue(Value value, String fileName, String fileExtension, RefPtr<KPRuntimeActionContext> context)
    : m_value(std::move(value))
    , m_fileName(std::move(fileName))
    , m_fileExtension(std::move(fileExtension))
    , m_context(std::move(context))
{
    // An array gives one file per item, another value a single one, and nil none. The list is
    // taken once here, so later additions to the array do not change totalFiles().
    if (Array* array = m_value.isArray() ? m_value.as<Array>() : nullptr)
        m_elements.assign(array->begin(), array->end());
    else if (!m_value.isNil())
        m_elements.push_back(m_value);
}

RefPtr<KPFilesValue> KPFilesValue::valueWithValue(
    Value value, String fileName, String fileExtension, RefPtr<KPRuntimeActionContext> context)
{
    return make<KPFilesValue>(std::move(value), std::move(fileName), std::move(fileExtension), std::move(context));
}

RefPtr<KPRuntimeActionContext> KPFilesValue::context() const
{
    return m_context;
}

RefPtr<Array> KPFilesValue::destFiles() const
{
    return m_destFiles;
}

void KPFilesValue::setDestFiles(RefPtr<Array> destFiles)
{
    m_destFiles = std::move(destFiles);
}

int32_t KPFilesValue::totalFiles() const
{
    return static_cast<int32_t>(m_elements.size());
}

String KPFilesValue::tempFolder()
{
    // One folder serves all files of this object. A failed creation leaves the field null, so the
    // next call tries again.
    if (!m_tempFolder.isNull())
        return m_tempFolder;
    // The run's folder is named after "$uid", which it accepts only when UUID-shaped.
    String runFolder = m_context ? m_context->temporaryFolder() : String();
    if (runFolder.isNull())
        return {};
    // A folder of its own keeps names from clashing with other objects of the same run and lets
    // cleanup() remove it whole.
    String folder = Paths::join(runFolder, UUID::createString());
    String error;
    if (!FileSystem::createDirectory(folder, &error)) {
        Log::write("Unable to create folder '%@': %@", { folder, error });
        return {};
    }
    m_tempFolder = folder;
    return folder;
}

// Chooses and reserves a path without creating the file. The result is null when there is no
// folder to put it in.
String KPFilesValue::temporaryFileWithName(const String& name, const String& extension)
{
    String folder = tempFolder();
    if (folder.isNull())
        return {};
    String base = name;
    String ext = extension;
    // Without a given extension the name's own is split off, so that a counter goes before it:
    // "photo-1.jpg", not "photo.jpg-1".
    if (ext.isEmpty()) {
        ext = PathText::pathExtension(name);
        base = PathText::deletingPathExtension(name);
    }
    // The final name is made safe before it is made unique, so that two names that become one
    // ("a/b" and "a-b") are told apart, and nothing can leave the folder.
    ext = ext == String(noExtension) ? String() : nonEmpty(FileNameSanitizer::sanitize(ext, String()));
    ext = nonEmpty(cutToBytes(ext, maximumExtensionBytes));
    // The extra byte is the dot.
    size_t extensionBytes = ext.isNull() ? 0 : 1 + utf8Size(ext);
    // For "pdf" this leaves 255 - 12 - 4 = 239 bytes for the base.
    base
        = cutToBytes(FileNameSanitizer::sanitize(base, fallbackName), maximumNameBytes - counterBytes - extensionBytes);

    // Numbering resumes after the last count used for this base, whatever the extension: the first
    // "photo" has no suffix, the second starts at "photo-1".
    auto known = m_nameCounts.find(base);
    int32_t count = known == m_nameCounts.end() ? 0 : known->second + 1;
    String fileName;
    for (;; ++count) {
        String candidate = count ? format("%@-%d", { base, count }) : base;
        fileName = ext.isNull() ? candidate : candidate + "." + ext;
        // The set catches names given out whose files may not be written yet; the disk check
        // catches files that got there another way.
        if (!m_fileNames.contains(fileName) && !FileSystem::fileExists(Paths::join(folder, fileName)))
            break;
    }
    m_nameCounts[base] = count;
    m_fileNames.insert(fileName);
    return Paths::join(folder, fileName);
}

void KPFilesValue::cleanup(bool wholeFolder)
{
    if (wholeFolder) {
        if (!m_tempFolder.isNull())
            FileSystem::removeItem(m_tempFolder);
        // Cleared so that the next file gets a new folder and not a path inside the removed one.
        m_tempFolder = {};
    } else {
        for (const auto& path : m_temporaryFiles)
            FileSystem::removeItem(path);
    }
    // Name counts and reserved names stay, so files made afterwards continue the numbering.
    m_temporaryFiles.clear();
}

// Gives the file for the current index and moves on. Null means no element at this index, an
// element that gives no file, or no folder to write to.
String KPFilesValue::nextFile()
{
    // The index can be set from outside, hence the check on both ends. It advances even here: -1
    // returns null and leads to 0.
    if (m_fileIndex < 0 || static_cast<size_t>(m_fileIndex) >= m_elements.size()) {
        ++m_fileIndex;
        return {};
    }
    Value element = m_elements[static_cast<size_t>(m_fileIndex)];
    String name;
    // A destination at the same index supplies only its last path component as the name; elements
    // beyond that list use the macro-expanded file name.
    if (m_destFiles && static_cast<size_t>(m_fileIndex) < m_destFiles->count()) {
        Value destination = m_destFiles->at(static_cast<size_t>(m_fileIndex));
        name = PathText::lastPathComponent(destination.isString() ? destination.string() : destination.description());
    } else {
        name = m_context ? m_context->expandMacro(m_fileName, true) : m_fileName;
    }
    // A set extension wins over the name's. If both are missing it stays null, which lets
    // fileForElement() choose one from the content.
    String extension = nonEmpty(m_fileExtension);
    if (extension.isNull())
        extension = nonEmpty(PathText::pathExtension(name));
    // A name that already ends in the extension ("report.pdf") would otherwise get it twice.
    if (!extension.isNull() && PathText::pathExtension(name).equalsIgnoringCase(extension))
        name = PathText::deletingPathExtension(name);

    // fileForElement() fills `path` before it writes or downloads, so after an exception it names
    // the file in progress, or is null if none was chosen yet.
    String path;
    String file;
    try {
        file = fileForElement(element, name, extension, path);
    } catch (const Exception& exception) {
        Log::exception(exception);
        file = path;
    } catch (const std::exception& exception) {
        Log::exception(exception);
        file = path;
    }
    // Advances after an exception too, so a failing element is not tried again.
    ++m_fileIndex;
    return file;
}

String KPFilesValue::fileForElement(const Value& element, const String& name, const String& extension, String& path)
{
    auto orElse = [&](const String& fallback) { return extension.isNull() ? fallback : extension; };

    // The order decides what a text means: first a readable file, then a link with a scheme, and
    // only then content to be written as a text file.
    if (element.isString()) {
        String text = element.string();
        if (Paths::isReadableNamedFile(text))
            return text;
        if (RefPtr<URL> url = linkWithScheme(text)) {
            String base = PathText::deletingPathExtension(
                PathText::lastPathComponent(NSStringExtended::stringByDeletingScheme(text)));
            return downloadFile(url, base, orElse(nonEmpty(url->pathExtension())), path);
        }
        std::string utf8 = text.utf8();
        return writeFile(Data::create(std::string_view(utf8)), name,
            orElse(NSStringExtended::extensionForTextMimeType(NSStringExtended::mimeTypeForText(text))), path);
    }
    if (Image* image = element.as<Image>()) {
        // The same store type picks both the bytes and the extension, so the two agree.
        int64_t storeType = KPImageValueHolder::imageStoreType(element, m_saveImageAs);
        return writeFile(KPImageValueHolder::imageData(*image, storeType), name,
            orElse(KPImageValueHolder::imageFileExtension(storeType)), path);
    }
    if (auto* holder = element.as<KPImageValueHolder>()) {
        String holderName = nonEmpty(holder->name());
        // A format chosen for the images wins over the holder's own.
        if (m_saveImageAs >= 1 && m_saveImageAs <= 3) {
            int64_t storeType = KPImageValueHolder::imageStoreType(element, m_saveImageAs);
            return writeFile(KPImageValueHolder::imageDataForValueHolder(*holder, storeType),
                holderName.isNull() ? name : holderName, orElse(KPImageValueHolder::imageFileExtension(storeType)), path);
        }
        // Without a chosen format the holder's own data and extension are used. Its name, when it
        // has one, goes before the general name.
        return writeFile(
            holder->imageData(), holderName.isNull() ? name : holderName, orElse(holder->imageFileExtension()), path);
    }
    if (auto* holder = element.as<KPDataValueHolder>()) {
        String holderName = nonEmpty(holder->name());
        return writeFile(holder->data(), holderName.isNull() ? name : holderName,
            orElse(NSStringExtended::extensionForUti(holder->uti())), path);
    }
    if (Data* data = element.as<Data>())
        return writeFile(RefPtr<Data>(data), name, orElse("data"), path);
    if (URL* link = element.as<URL>()) {
        RefPtr<URL> url(link);
        if (url->isFileURL()) {
            // A readable file link is returned as it stands, without a copy; an unreadable one
            // gives null.
            String local = url->path();
            if (Paths::isReadableNamedFile(local))
                return local;
            Log::write("Not a readable file: %@", { url->absoluteString() });
            return {};
        }
        String base = PathText::deletingPathExtension(url->lastPathComponent());
        return downloadFile(url, base, orElse(nonEmpty(url->pathExtension())), path);
    }
    return {};
}

String KPFilesValue::writeFile(const RefPtr<Data>& bytes, const String& name, const String& extension, String& path)
{
    // The caller's `path` is set before any bytes are written, which nextFile() relies on when
    // writing throws.
    path = temporaryFileWithName(name, extension);
    return path.isNull() ? String() : writeBytes(bytes, path);
}

String KPFilesValue::downloadFile(const RefPtr<URL>& url, const String& name, const String& extension, String& path)
{
    path = temporaryFileWithName(name, extension);
    if (path.isNull())
        return {};
    String error;
    if (!download(url, path, error)) {
        Log::write("Unable to download '%@': %@", { url->absoluteString(), error });
        return path;
    }
    // Only completed downloads are listed, so cleanup() without the whole folder removes just
    // these and the written files.
    m_temporaryFiles.push_back(path);
    return path;
}

// Writes to a path already reserved and lists it for cleanup() on success. Null bytes count as a
// failure and are logged like one.
String KPFilesValue::writeBytes(const RefPtr<Data>& bytes, const String& path)
{
    String error;
    if (!bytes)
        error = "no data";
    else if (FileSystem::writeAtomically(path, bytes->span(), &error)) {
        m_temporaryFiles.push_back(path);
        return path;
    }
    Log::write("Unable to write file '%@': %@", { path, error });
    return path;
}
