#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The sources of the Choose Photos task (its photo variant names them the same way).
class KPTask_ChooseMedia {
public:
    static size_t chooseMediaSourceCount();
    static Orvex::RefPtr<Orvex::Array> chooseMediaSources();
    static Orvex::RefPtr<Orvex::Array> chooseMediaSourceNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> chooseMediaSourceNamesMap();
    // Null for a value outside the table.
    static Orvex::String chooseMediaSourceName(const Orvex::Value&);
};
