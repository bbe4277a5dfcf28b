#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Object;
}

// The favorites the host exports for the widget: the default domain's ranked favorites written into the
// shared-favorites suite, while the object lives. The export is made again once the runs of the process
// have ended (their usage records written), when the widget's settings change, and, for a change not
// exported yet, when the command ends. While the first run runs, the main thread opens the suites that
// the run's end and the export read.
class HostWidgetExport final {
public:
    HostWidgetExport();
    ~HostWidgetExport();
    HostWidgetExport(const HostWidgetExport&) = delete;
    HostWidgetExport& operator=(const HostWidgetExport&) = delete;

    // The store's and the usage records' present state, ranked and exported now.
    static void exportFavorites();

private:
    Orvex::RefPtr<Orvex::Object> m_follower;
};
