#pragma once

#include "runtime/String.h"

// The kinds of the SMS task: 0 the message composer, 1 and 2 apps reached through link templates.
class KPTask_SMS final {
public:
    static size_t smsTypeCount();
    // The template of the kind, with "%@" for the number and then the text; null for 0 and unknown kinds.
    static Orvex::String smsTypeUrl(int64_t smsType);
    // "iPhone / iMessages" for 0, else the app directory's name of the template's app; null when the
    // directory does not know it.
    static Orvex::String smsTypeName(int64_t smsType);
};
