// KPAction: the files and shared items an action takes as input, and the access its tasks need.

#include "model/KPAction.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPActionAccess.h"
#include "model/KPActionFileAcceptance.h"
#include "runtime/Set.h"

using namespace Orvex;

// Answers which files an action takes and which access it needs, mostly by handing the action's
// extension text to KPActionFileAcceptance and its granted list to KPActionAccess. Two results are
// worked out here: the array form of the extensions, made on first demand under its own lock and
// then kept, and the set of access kinds, gathered anew on each call from the tasks of the
// action's workflows.
RefPtr<Array> KPAction::acceptFileExtensionsArray() const
{
    std::lock_guard guard(m_acceptFileExtensionsArrayLock);
    // With no extensions the answer stays null rather than an empty array. Once made, the same
    // array goes to every caller, whatever the text has become since.
    if (!m_acceptFileExtensionsArray && !m_acceptFileExtensions.isEmpty())
        m_acceptFileExtensionsArray = tagsToArray(m_acceptFileExtensions);
    return m_acceptFileExtensionsArray;
}

bool KPAction::isAcceptsFile(const String& path) const
{
    return KPActionFileAcceptance::isAcceptsFile(m_acceptFileExtensions, path);
}

bool KPAction::isAvailableForMimeTypes(const std::vector<String>& mimeTypes) const
{
    return KPActionFileAcceptance::isAvailableForMimeTypes(m_acceptFileExtensions, mimeTypes);
}

bool KPAction::isAvailableForUTIs(const std::vector<String>& utis) const
{
    return KPActionFileAcceptance::isAvailableForUTIs(utis, m_acceptFileExtensions);
}

std::vector<String> KPAction::acceptableUTIs() const
{
    return KPActionFileAcceptance::utisForExtensions(m_acceptFileExtensions);
}

// The extensions become UTIs first, so that both lists passed on hold the same sort of identifier.
String KPAction::supportedUTI(const std::vector<String>& utis) const
{
    return KPActionFileAcceptance::supportedUTI(acceptableUTIs(), utis);
}

const std::vector<String>& KPAction::acceptableExtensions()
{
    return KPActionFileAcceptance::acceptableExtensions();
}

std::vector<String> KPAction::expandExtensions(const String& extensions)
{
    return KPActionFileAcceptance::expandExtensions(extensions);
}

std::vector<String> KPAction::utisForExtensions(const String& extensions)
{
    return KPActionFileAcceptance::utisForExtensions(extensions);
}

bool KPAction::isAvailableForUTIs(const std::vector<String>& utis, const String& extensions)
{
    return KPActionFileAcceptance::isAvailableForUTIs(utis, extensions);
}

bool KPAction::isImageUTI(const String& uti)
{
    return KPActionFileAcceptance::isImageUTI(uti);
}

// Joins the needs of the tasks into a set, so a kind that several tasks want is there once: needs
// of {5}, null and {5, 13} give {5, 13}.
RefPtr<Set> KPAction::accessRequired() const
{
    // Filled here and handed out unchangeable.
    auto required = Set::create(false);
    auto workflows = allWorkflows();
    for (const auto& element : *workflows) {
        auto* workflow = element.as<KPTasks>();
        if (!workflow)
            continue;
        for (const auto& task : workflow->flattenedTasks()) {
            // A null answer means that the task adds nothing.
            if (auto needed = task->accessRequired()) {
                for (const auto& kind : *needed)
                    required->add(kind);
            }
        }
    }
    return required;
}

bool KPAction::checkAccessGranted(Array& missing) const
{
    // Held in a local because the check gets only a raw pointer to the set.
    auto required = accessRequired();
    return KPActionAccess::checkAccessGranted(required.get(), m_accessGranted.get(), missing);
}

RefPtr<Array> KPAction::accessAll()
{
    return KPActionAccess::accessAll();
}

String KPAction::accessName(int64_t kind)
{
    return KPActionAccess::accessName(kind);
}

RefPtr<Array> KPAction::accessNames(const Array& values)
{
    return KPActionAccess::accessNames(values);
}

String KPAction::accessNameForObject(const Value& value)
{
    return KPActionAccess::accessNameForObject(value);
}
