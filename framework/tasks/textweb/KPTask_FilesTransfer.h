#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
}

// The cloud services of the file transfer tasks (Download, Upload, Choose Files to Download).
class KPTask_FilesTransfer final {
public:
    static size_t cloudServiceCount();
    static Orvex::RefPtr<Orvex::Array> cloudServices();
    static Orvex::RefPtr<Orvex::Array> cloudServiceNames();
    // Null for a number outside the table.
    static Orvex::String cloudServiceName(int64_t cloudService);
};
