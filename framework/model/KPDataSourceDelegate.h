#pragma once

#include "core/RefPtr.h"
#include "runtime/Object.h"

class KPActionDataSource;

// What the action store tells the objects that follow its changes. Every callback is optional. The
// store calls them synchronously on the thread that made the change, in the order the delegates were
// added. Actions, folders and locations travel as plain objects (a KPAction or KPActionFolder; a
// KPLocation or none).
//
// The callbacks share their first keyword ("dataSource"), so each takes its first two keywords as its
// name: dataSource:actionAdded: is dataSourceActionAdded.
class KPDataSourceDelegate {
public:
    static constexpr const char* protocolName = "KPDataSourceDelegate";

    virtual ~KPDataSourceDelegate() = default;

    // After an action or folder was added.
    virtual void dataSourceActionAdded(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>& /* action */) { }
    // After each removal: once per child of a removed folder, then once for the folder itself.
    virtual void dataSourceActionRemoved(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>& /* action */) { }
    // After an update, with the new object, whether its schedule changed, and the stored and new objects'
    // locations (both none for a folder).
    virtual void dataSourceActionUpdated(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>& /* action */,
        bool /* scheduleChanged */, const Orvex::RefPtr<Orvex::Object>& /* oldLocation */,
        const Orvex::RefPtr<Orvex::Object>& /* newLocation */)
    {
    }
    // After every load of the index.
    virtual void dataSourceActionIndexLoaded(KPActionDataSource*) { }
};
