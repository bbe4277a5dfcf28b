/*
 * Turns object graphs into stored values and back. Writing walks arrays and dictionaries, asks
 * serializable objects for their own record and gives dates and URLs a text form such as
 * "NSDate(...)". Reading goes the other way: texts in a known form become values again, and a
 * dictionary with a class entry becomes an instance whose properties are filled from the record.
 * Both directions recurse through serialize or deSerialize, so nested objects are handled at any
 * depth. A record whose class cannot be made is kept as an opaque record.
 */
#include "model/KPSerializer.h"

#include "engine/KPTask.h"
#include "fs/Paths.h"
#include "model/KPOpaqueRecord.h"
#include "model/KPSafeSetValue.h"
#include "model/KPSerializable.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/NumberText.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIColorExtended.h"
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

using namespace Orvex;

namespace {

// classEntryOf spells the same text as a UTF-16 literal, so the two must change together.
constexpr const char* classKey = "$class$";
const KPSerializable* serializableOf(const Value& value)
{
    Object* object = value.object();
    return object ? dynamic_cast<const KPSerializable*>(object) : nullptr;
}

bool isImage(const Value& value)
{
    // The cached result serves only if the first call finds the class. Otherwise later calls look
    // it up again, so a class registered afterwards is still recognised.
    static const ClassInfo* imageClass = ClassInfo::named("UIImage");
    const ClassInfo* current = imageClass ? imageClass : ClassInfo::named("UIImage");
    return current && value.isKindOf(*current);
}

// The path of a file below the documents folder, "/"-rooted, or null when it is not below it.
// Whole path components are compared, so "Documents2/x" is not inside "Documents".
String pathBelowDocuments(const String& path)
{
    String documents = Paths::documentsFolder();
    if (documents.isEmpty() || path.isNull())
        return {};
    // With a closing "/" left on, the prefix tested below would end in "//" and match no ordinary
    // path.
    if (documents.endsWith("/"))
        documents = documents.substring(0, documents.length() - 1);
    if (path == documents)
        return "/";
    if (!path.startsWith(documents + "/"))
        return {};
    // The leading "/" stays: with documents at "/d/Documents", "/d/Documents/a.txt" gives
    // "/a.txt".
    return path.substring(documents.length());
}

// Joins a stored relative path to the documents folder, refusing paths that climb out of it.
String documentsPathFor(const String& relative)
{
    // Components are resolved before joining: "/a/../b" leaves only "b", while "/../b" meets ".."
    // with nothing to remove and gives null. A path without components gives the documents folder
    // itself.
    std::vector<String> parts;
    for (const auto& part : relative.split("/")) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return {};
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    String path = Paths::documentsFolder();
    for (const auto& part : parts)
        path = Paths::join(path, part);
    return path;
}

} // namespace

Value KPSerializer::serialize(const Value& object, const Value& context) const
{
    if (!object)
        return {};
    // Containers are tested before serializable objects, so a value that counts as an array or
    // dictionary is written element by element and its own store is not called.
    if (auto* array = object.asArray())
        return serializeArray(*array, context);
    if (auto* dictionary = object.asDictionary())
        return serializeDictionary(*dictionary, context);
    return serializeObject(object, context);
}

bool KPSerializer::isSerializableObject(const Value& object) const
{
    return object.isDate() || object.isString() || object.isNumber() || object.as<URL>() || object.as<Color>()
        || isImage(object);
}

Value KPSerializer::serializeObject(const Value& object, const Value& context) const
{
    if (const KPSerializable* serializable = serializableOf(object))
        return serializable->store(context);
    // Only dates and URLs are turned into text here; the other supported values are returned as
    // they are.
    if (isSerializableObject(object)) {
        if (object.isDate())
            return objectForDateValue(object);
        if (auto* url = object.as<URL>())
            return objectForURLValue(url);
        return object;
    }
    Log::write("Error: serialization is unsupported for object: %@", { object.description() });
    return {};
}

Value KPSerializer::serializeArray(const Array& array, const Value& context) const
{
    auto result = Array::create();
    for (const auto& element : array)
        result->append(serialize(element, context));
    return result;
}

Value KPSerializer::serializeDictionary(const Dictionary& dictionary, const Value& context) const
{
    auto result = Dictionary::create();
    for (const auto& [key, element] : dictionary)
        result->set(key, serialize(element, context));
    return result;
}

Value KPSerializer::deSerialize(const Value& value) const
{
    // Texts and numbers, most of a record's entries, first.
    if (value.isString())
        return mayNameScalarType(value.stringView()) ? valueForString(value.string()) : value;
    if (value.isNumber() || value.isDate())
        return value;
    if (!value || value.isNull())
        return {};
    if (auto* array = value.asArray())
        return deSerializeArray(*array);
    if (auto* dictionary = value.asDictionary()) {
        // The class entry alone separates an object's record from a plain dictionary, whose
        // entries are read one by one under their own keys.
        if (const Value* className = classEntryOf(*dictionary))
            return deSerializeRecord(*dictionary, *className);
        return deSerializeDictionary(*dictionary);
    }
    if (isSerializableObject(value))
        return deSerializeObject(value);
    Log::write("Error: deSerialization is unsupported for object: %@", { value.description() });
    return {};
}

Value KPSerializer::deSerializeArray(const Array& array) const
{
    auto result = Array::create();
    // An element that reads as nothing is still passed on to the list, whereas
    // deSerializeDictionary leaves such an entry out.
    for (const auto& element : array)
        result->append(deSerialize(element));
    return result;
}

Value KPSerializer::deSerializeDictionary(const Dictionary& dictionary) const
{
    // The keys are the dictionary's own, so distinct; an entry that reads as nothing is left out.
    std::vector<Dictionary::Entry> entries;
    entries.reserve(dictionary.count());
    for (const auto& [key, element] : dictionary) {
        if (Value read = deSerialize(element))
            entries.emplace_back(key, std::move(read));
    }
    return Dictionary::createWithDistinctKeysByMoving(entries);
}

// A store of records naming classes this build lacks would otherwise log one line per record on
// every load; one line per class and process says all there is to say.
static bool firstRecordOfUnknownClass(const String& className)
{
    static std::mutex lock;
    static std::set<std::u16string> reported;
    std::lock_guard guard(lock);
    // The insertion succeeds only the first time a name is seen, and the lock lets loads on
    // several threads share the set.
    return reported.insert(className.toU16()).second;
}

// Reads a single text or record. Unlike deSerialize, it hands back other values unchanged,
// including a dictionary without a class entry, whose contents are then not read.
Value KPSerializer::deSerializeObject(const Value& value) const
{
    if (value.isString())
        return valueForString(value.string());
    auto* record = value.asDictionary();
    if (!record)
        return value;
    const Value* classValue = classEntryOf(*record);
    if (!classValue)
        return value;
    return deSerializeRecord(*record, *classValue);
}

const Value* KPSerializer::classEntryOf(const Dictionary& dictionary)
{
    // A walk: records name their class first, and a search by key would make the hash index of a large
    // record for this one question.
    static const String key = String::constant(classKey);
    // Equal data pointers settle the match without comparing characters; a key stored elsewhere is
    // compared by content. The static key keeps the pointer valid.
    const char16_t* shared = key.view().data();
    for (const auto& [entryKey, entry] : dictionary) {
        auto units = entryKey.stringView();
        if (units.data() == shared || units == u"$class$")
            return &entry;
    }
    return nullptr;
}

// Makes the instance by class name and fills it in a fixed order: loadStarted, the entries, the
// uid of a task, loadCompleted. A class that is unknown, does not conform to the protocol or
// yields no serializable instance leads to an opaque record instead.
Value KPSerializer::deSerializeRecord(const Dictionary& record, const Value& classValue) const
{
    String className = classValue.isString() ? classValue.string() : classValue.description();
    const ClassInfo* info = ClassInfo::named(className);
    static const String serializableProtocol = String::constant(KPSerializableProtocols::serializable);
    // A task's record brings its uid: making one first for the new task would be wasted.
    static const ClassInfo& taskClass = KPTask::staticClass();
    bool isTask = info && info->isSubclassOf(taskClass);
    RefPtr<Object> instance = nullptr;
    if (info && info->conformsTo(serializableProtocol))
        instance = isTask ? KPTask::makeWithoutUID(*info) : info->make();
    auto* serializable = instance ? dynamic_cast<KPSerializable*>(instance.get()) : nullptr;
    if (!serializable) {
        if (firstRecordOfUnknownClass(className))
            Log::write("Kept a stored record of unknown class %@ unchanged", { className });
        return KPOpaqueRecord::create(record);
    }

    Value target(instance);
    serializable->loadStarted();
    if (serializable->loadsWholeRecord()) {
        serializable->load(record);
    } else {
        // Looked up once per record rather than once per field.
        const auto& properties = KPSafeSetValue::instance().recordProperties(instance->classInfo());
        // Arrays and dictionaries go through key-value coding for each entry, even where a
        // property setter was found.
        bool isContainer = target.asDictionary() || target.asArray();
        // The class entry is recognised by address, so classValue must refer to the entry inside
        // this same record. With a copy, the loop would try to assign the class name as a
        // property.
        const Value* classEntry = &classValue;
        for (const auto& [keyValue, entry] : record) {
            if (!keyValue.isString() || &entry == classEntry)
                continue;
            String key = keyValue.string();
            // Nested records are read completely first, so a nested object has had its
            // loadCompleted call before its owner receives it.
            Value element = deSerialize(entry);
            try {
                const auto* found = properties.find(key);
                const PropertyInfo* property = found ? found->property : nullptr;
                // Only a known property with an actual value is type-checked. The exception thrown
                // for a mismatch ends up in the same handler as a failing setter.
                if (property && element && !found->accepts(element)) {
                    throw Exception(Exception::invalidArgument,
                        format("Invalid type for key %@ of %@: expecting %@, got %@",
                            { key, className, found->type->string(), element.className() }));
                }
                // The property found above is the one key-value coding would find again.
                if (property && property->setter && !isContainer)
                    property->setter(target, element);
                else
                    target.setValueForKey(element, key);
            } catch (const Exception& exception) {
                // A failing entry costs only itself: it is logged and offered to loadValue, and
                // the loop goes on with the rest of the record.
                Log::exception(exception);
                serializable->loadValue(element, key);
            }
        }
    }
    // This must follow the entries, because the instance was made without a uid and the record may
    // supply one. It precedes loadCompleted, so that hook can count on the uid.
    if (auto* task = isTask ? target.as<KPTask>() : nullptr)
        task->ensureUID();
    serializable->loadCompleted();
    return target;
}

Value KPSerializer::objectForDateValue(const Value& date)
{
    if (!date.isDate())
        return {};
    return String(dateValueText(date.date().timeIntervalSinceReferenceDate()));
}

std::string KPSerializer::dateValueText(double secondsSinceReferenceDate)
{
    NumberText::DoubleFormat fixed;
    // Fixed notation writes the seconds without an exponent.
    fixed.conversion = 'f';
    return "NSDate(" + NumberText::formatDouble(secondsSinceReferenceDate, fixed) + ")";
}

Date KPSerializer::dateAsStored(Date date)
{
    // Going through the same text as a stored date gives exactly the value a reload would give,
    // including any precision the text drops. This makes a date in memory comparable with a loaded
    // one.
    return valueForString(String(dateValueText(date.timeIntervalSinceReferenceDate()))).date();
}

Value KPSerializer::objectForURLValue(const URL* url)
{
    if (!url)
        return {};
    // A file below the documents folder is stored relative to it, and valueForString joins it to
    // the folder's location at load time, so the link survives a move of that folder. Other file
    // URLs keep their full form.
    if (url->isFileURL()) {
        String relative = pathBelowDocuments(url->path());
        if (!relative.isNull()) {
            if (auto local = URL::fileURLWithPath(relative))
                return format("%@(%@)", { "LocalNSURL", local->absoluteString() });
        }
    }
    return format("%@(%@)", { "NSURL", url->absoluteString() });
}

Value KPSerializer::objectForColorValue(const Color* color)
{
    if (!color)
        return {};
    String text = UIColorExtended::rgbString(*color);
    if (text.isNull())
        return {};
    return format("%@(%@)", { "UIColor", text });
}

Value KPSerializer::objectForPointValue(Point point)
{
    return format("%@(%f, %f)", { "CGPoint", point.x, point.y });
}

String KPSerializer::valueTypeForString(const String& text)
{
    // The type name, blanks around it, then the first "(" and a ")" after it. Matching the name first
    // keeps long plain texts from being scanned for parentheses.
    auto units = text.view();
    if (!mayNameScalarType(units))
        return {};
    size_t start = 0;
    while (start < units.size() && isBlank(units[start]))
        ++start;
    static constexpr std::u16string_view knownTypes[] = { u"NSDate", u"UIColor", u"CGPoint", u"NSURL", u"LocalNSURL" };
    for (auto name : knownTypes) {
        // The name must stand at the start, so "NSURL" does not match a text beginning with
        // "LocalNSURL" and the order of the names does not matter.
        if (units.substr(start, name.size()) != name)
            continue;
        size_t open = start + name.size();
        while (open < units.size() && isBlank(units[open]))
            ++open;
        // "NSDate (5)" passes, while "NSDate of birth" has no parenthesis after the name and stays
        // plain text.
        if (open < units.size() && units[open] == u'(' && text.find(u')', open) >= 0)
            return String(name);
        // No known name is the beginning of another, so once one has matched there is no point in
        // trying the rest.
        return {};
    }
    return {};
}

String KPSerializer::extractValueFromString(const String& text)
{
    // Takes what lies between the first "(" and the first ")": in "NSDate(12.5)" these are at 6
    // and 11, which gives the four characters "12.5". Values that may contain ")" need the last
    // one instead, as the URL branch of valueForString does.
    int32_t open = text.find(u'(');
    int32_t close = text.find(u')');
    if (open < 0 || close < 0 || open > close)
        return {};
    return text.substring(open + 1, close - open - 1);
}

Value KPSerializer::valueForString(const String& text)
{
    String type = valueTypeForString(text);
    if (type.isNull())
        return text;
    String value = extractValueFromString(text);
    // A form without a leading number reads as 0 seconds, the reference date itself.
    if (type == "NSDate")
        return Date(NSStringExtended::leadingNumber(value).value_or(0));
    if (type == "NSURL" || type == "LocalNSURL") {
        // A URL may itself hold ")": the writer always closes the form with the text's last ")".
        int32_t open = text.find(u'(');
        int32_t close = text.reverseFind(")");
        String urlText = text.substring(open + 1, close - open - 1);
        RefPtr<URL> url = URL::create(urlText);
        if (!url)
            return {};
        if (type == "NSURL")
            return url;
        // The stored path is relative even though it starts with "/", so it has to be joined to
        // the current documents folder before use.
        String path = documentsPathFor(url->path());
        if (path.isNull()) {
            Log::write("Refused a stored local file link outside the documents folder: %@", { urlText });
            return {};
        }
        return URL::fileURLWithPath(path);
    }
    if (type == "UIColor")
        return UIColorExtended::colorWithRGBString(value);
    if (type == "CGPoint") {
        auto parts = value.split(",");
        // A point without exactly two parts stays the text it was, unlike an unreadable URL, which
        // gives nothing.
        if (parts.size() != 2)
            return text;
        auto readFloat = [](const String& part) {
            float number = NumberText::parseFloat(part.utf8());
            // Infinity and NaN become 0, so the point made below has finite coordinates.
            return std::isfinite(number) ? number : 0.0f;
        };
        return GeometryValue::create(Point { readFloat(parts[0]), readFloat(parts[1]) });
    }
    return text;
}
