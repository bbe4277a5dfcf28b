/*
 * Turns the values of named variables into files and copies them into local storage. perform works
 * in two passes: prepareFiles has a KPFilesValue write out each variable's files and collects
 * their paths, then perform reads these back, stores them under the name storedName works out, and
 * outputs an array of links. The prepared paths and the files values are kept in members between
 * the passes, and cleanupAfterPerform must run before the task is used again, or the earlier files
 * would be saved a second time.
 */
#include "tasks/textweb/KPTask_SaveFiles.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPLocalStorageDataSource.h"
#include "tasks/media/KPTask_SavePhoto.h"
#include "tasks/textweb/KPTask_FindFiles.h"
#include "utilities/KPFilesValue.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SaveFiles,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Save Files", .taskFunctionName = "saveFiles" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue);
    table.insertGroup(2);
    table.field<&KPTask_SaveFiles::m_fileName>("fileName").expanded().form("File Name", KPEditors::text("'noname' if left blank", 2));
    table.field<&KPTask_SaveFiles::m_saveImageAs>("saveImageAs").form("Save Photos", KPEditors::options<&KPTask_SavePhoto::saveImageAsTable>(1), 0, "NSNumber"))

KPTask_SaveFiles::KPTask_SaveFiles() = default;

KPTask_SaveFiles::~KPTask_SaveFiles() = default;

// Works on name and extension separately, so the setting can replace either or both. For
// "photo-2.jpg" requested as "photo", no setting gives "photo.jpg", "trip" gives "trip.jpg",
// ".png" gives "photo.png" and "trip.png" replaces both.
String KPTask_SaveFiles::storedName(const String& path, const String& requestedName, const String& fileNameSetting)
{
    String component = PathText::lastPathComponent(path);
    String name = PathText::deletingPathExtension(component);
    String extension = PathText::pathExtension(component);
    // Only the counter the files value added to a repeated name goes: "my-notes" stays "my-notes".
    if (!requestedName.isEmpty() && name.startsWith(requestedName + "-") && name.length() > requestedName.length() + 1) {
        // The length test above ensures that at least one character follows the "-", so the
        // counter is not empty here.
        String counter = name.substring(requestedName.length() + 1);
        if (NSStringExtended::isNumber(counter))
            name = requestedName;
    }
    String setting = NSStringExtended::trim(fileNameSetting.isNull() ? String::empty() : fileNameSetting);
    // A setting that starts with a dot is an extension alone. A single "." therefore leaves an
    // empty extension, and the file is stored without one.
    if (setting.startsWith(".")) {
        extension = setting.substring(1);
    } else if (!setting.isEmpty()) {
        String settingName = PathText::deletingPathExtension(setting);
        if (!settingName.isEmpty())
            name = settingName;
        String settingExtension = PathText::pathExtension(setting);
        if (!settingExtension.isEmpty())
            extension = settingExtension;
    }
    return extension.isEmpty() ? name : name + "." + extension;
}

void KPTask_SaveFiles::prepareFiles()
{
    // Relies on perform having kept the run context first; without one, nothing is prepared.
    auto* run = runtimeContext().get();
    if (!run)
        return;
    RefPtr<KPTaskProgress> shown = showProgress() ? progress() : nullptr;
    if (shown) {
        shown->setTitle("Preparing Files");
        shown->show();
    }
    // With no input variable named, the task's "input" is saved. Macros are expanded before the
    // split, so a macro may itself supply several comma-separated items.
    String names = run->expandMacro(localInVariable().isEmpty() ? String("input") : localInVariable(), true);
    for (const String& item : (names.isNull() ? String::empty() : names).split(",")) {
        auto parts = item.split("=");
        String variable = NSStringExtended::trim(parts[0]);
        if (variable.isEmpty())
            continue;
        // "photo=holiday.jpg" asks for variable "photo" under the name "holiday.jpg". An item
        // without "=", or with more than one, has no requested name and gets the fallback.
        String requested = parts.size() == 2 ? NSStringExtended::unQuote(NSStringExtended::trim(parts[1])) : String();
        if (NSStringExtended::isEmptyText(requested))
            requested = KPFilesValue::fallbackName;
        Value value = run->valueForVariable(variable, Value(), true, nullptr);
        auto files = KPFilesValue::valueWithValue(value, requested, String(), RefPtr<KPRuntimeActionContext>(run));
        // 0, the default, and other values outside 1 to 3 leave the files value's own choice of
        // image format in place.
        if (m_saveImageAs >= 1 && m_saveImageAs <= 3)
            files->setSaveImageAs(m_saveImageAs);
        // Held until cleanupAfterPerform, because perform still has to read the files behind the
        // paths collected below.
        m_filesValues.push_back(files);
        int32_t total = files->totalFiles();
        int32_t done = 0;
        // storedName compares against a name whose extension is already gone, so "holiday.jpg" has
        // to be passed on as "holiday".
        String requestedBase = PathText::deletingPathExtension(requested);
        while (true) {
            String path = files->nextFile();
            if (path.isNull())
                break;
            m_preparedFiles.push_back({ path, requestedBase });
            ++done;
            if (shown && total >= 2)
                shown->setProgress(float(done) / float(total));
        }
    }
    if (shown)
        shown->hide();
}

KPTaskResult KPTask_SaveFiles::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    prepareFiles();
    // Nothing to save fails a mandatory task after telling the user; otherwise the run's result
    // and the output variable are left as they were.
    if (m_preparedFiles.empty()) {
        if (mandatory()) {
            showMandatoryMessageAndWait();
            return KPTaskResult::Failed;
        }
        return run->taskResult();
    }
    RefPtr<KPTaskProgress> shown = showProgress() ? progress() : nullptr;
    if (shown) {
        shown->setTitle("Saving Files");
        shown->setProgress(0);
        shown->show();
    }
    // Expanded once, before the loop, so the same setting applies to the whole batch.
    String setting = NSStringExtended::isEmptyText(m_fileName) ? String() : run->expandMacro(m_fileName, true);
    auto storage = KPLocalStorageDataSource::localStorageDataSource();
    auto results = Array::create();
    size_t done = 0;
    for (const auto& prepared : m_preparedFiles) {
        // A file that cannot be read is skipped, yet it still counts towards the progress, which
        // so reaches the end.
        auto data = FileSystem::readFile(prepared.path);
        if (data) {
            // addFile answers the name it really used, and the link is made from that one instead
            // of the name asked for. Null means the file was not stored; it is logged and the rest
            // go on.
            String used = storage->addFile(storedName(prepared.path, prepared.requestedName, setting), *data);
            if (!used.isNull())
                results->append(Value(KPTask_FindFiles::localStorageLink(used)));
            else
                Log::write("Save Files: %@ could not be stored", { PathText::lastPathComponent(prepared.path) });
        }
        ++done;
        if (shown)
            shown->setProgress(float(done) / float(m_preparedFiles.size()));
    }
    if (shown)
        shown->hide();
    // One stored file is enough for a mandatory task. A task that is not mandatory succeeds even
    // with none and outputs an empty array.
    if (!mandatory() || results->count()) {
        setValueForOutVariable(Value(results));
        return KPTaskResult::Success;
    }
    showMandatoryMessageAndWait();
    return KPTaskResult::Failed;
}

// Drops the paths before the files values clean up what lies behind them, and leaves the base
// class's own cleanup for last.
void KPTask_SaveFiles::cleanupAfterPerform()
{
    m_preparedFiles.clear();
    for (const auto& files : m_filesValues)
        files->cleanup(true);
    m_filesValues.clear();
    KPTask::cleanupAfterPerform();
}

RefPtr<Set> KPTask_SaveFiles::accessRequired() const
{
    return Set::create({ Value(int64_t(9)) }, false);
}

RefPtr<KPVariableClass> KPTask_SaveFiles::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &URL::staticClass());
}

String KPTask_SaveFiles::descriptionMarkup() const
{
    return format("Save %@ files to the local files storage and assign their paths to %@",
        { taggedVariable(Value(encodeExpression(inVariableTitle()))), taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
