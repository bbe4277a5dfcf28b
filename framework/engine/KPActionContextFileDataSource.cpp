/*
 * Keeps the store in a JSON file: store writes both dictionaries as one record, and load reads
 * that record and swaps it in through replaceContents. A successful load discards the values held
 * before, so it belongs ahead of any changes. When the file is absent, unreadable or not a record,
 * the current contents stay.
 */
#include "engine/KPActionContextFileDataSource.h"

#include "fs/FileSystem.h"
#include "model/KPJSONSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionContextFileDataSource)

KPActionContextFileDataSource::KPActionContextFileDataSource(String fileName) : m_fileName(std::move(fileName))
{
}

RefPtr<KPActionContextFileDataSource> KPActionContextFileDataSource::sourceWithFileName(const String& path)
{
    return make<KPActionContextFileDataSource>(path);
}

RefPtr<Dictionary> KPActionContextFileDataSource::serialize() const
{
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("variables", serializer.serialize(variables(), {}));
    record->set("variableTimestamps", serializer.serialize(variableTimestamps(), {}));
    return record;
}

void KPActionContextFileDataSource::store()
{
    // Nothing changed since the flag was last lowered, so the file is left alone.
    if (!dirty())
        return;
    auto json = KPJSONSerializer().serializeToUTF8(serialize(), false, {});
    if (!json || !FileSystem::writeAtomically(m_fileName, *json))
        Log::write("Unable to save context to file '%@", { m_fileName });
    setDirty(false);
}

void KPActionContextFileDataSource::load()
{
    // A file that does not exist yet is a normal first run and is not logged.
    if (m_fileName.isNull() || !FileSystem::fileExists(m_fileName))
        return;
    auto data = FileSystem::readFile(m_fileName);
    if (!data)
        return;
    try {
        Value stored = KPJSONSerializer().deSerializeFromNSData(data.get());
        auto* record = stored.asDictionary();
        if (!record)
            return;
        // An entry that yields no dictionary arrives as null, which replaceContents turns into an
        // empty one.
        replaceContents(
            record->get("variables").asRef<Dictionary>(), record->get("variableTimestamps").asRef<Dictionary>());
    } catch (const Exception& exception) {
        // Parsing comes before the swap, so a parse failure leaves the contents and the dirty flag
        // as they were.
        Log::exception(exception);
    }
}
