/*
 * Keeps an action's context as a JSON file named after the action's uid. Saving, loading and
 * removing share variablesFile, so a change to its naming rule would cut them off from files
 * already written. Failures do not reach the caller as exceptions from the record: save logs a
 * failed write, and load answers null.
 */
#include "reminders/KPReminderActionVariables.h"

#include "engine/KPLocalActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPSerializer.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "text/FileNameSanitizer.h"

using namespace Orvex;

namespace {

String variablesFile(const String& uid)
{
    if (uid.isEmpty())
        return {};
    // Colons become dashes before the rest is sanitized, so "a:b" is kept in "a-b.json". An empty
    // path tells the callers that there is no file to work on.
    String name = FileNameSanitizer::sanitize(uid.replaceAll(":", "-"), String());
    if (name.isEmpty())
        return {};
    return Paths::join(Paths::join(Paths::join(Paths::dataRoot(), "Reminders"), "Variables"), name + ".json");
}

} // namespace

namespace KPReminderActionVariables {

void save(const KPAction& action)
{
    String path = variablesFile(action.uid());
    RefPtr<KPLocalActionContext> context = action.actionContext();
    // An action without a context leaves a file saved earlier as it is.
    if (path.isEmpty() || !context)
        return;
    Value record = KPSerializer().serialize(Value(context), {});
    auto json = JSONWriter::write(record);
    if (!json)
        return;
    String error;
    // The folder must exist before the write. Both steps fill the same error text, so the log
    // tells which one failed.
    if (!FileSystem::createDirectory(PathText::deletingLastPathComponent(path), &error)
        || !FileSystem::writeAtomically(path, *json, &error))
        Log::write("Unable to keep the variables of '%@': %@", { action.uid(), error });
}

RefPtr<KPLocalActionContext> load(const String& uid)
{
    String path = variablesFile(uid);
    if (path.isEmpty() || !FileSystem::fileExists(path))
        return nullptr;
    auto data = FileSystem::readFile(path);
    if (!data)
        return nullptr;
    Value record = JSONReader::read(*data);
    if (!record.isDictionary())
        return nullptr;
    // A record that cannot be turned back into a context is logged and counts as none kept.
    try {
        return KPSerializer().deSerialize(record).asRef<KPLocalActionContext>();
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
}

void remove(const String& uid)
{
    String path = variablesFile(uid);
    if (!path.isEmpty() && FileSystem::fileExists(path))
        FileSystem::removeItem(path);
}

} // namespace KPReminderActionVariables
