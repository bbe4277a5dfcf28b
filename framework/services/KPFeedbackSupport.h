#pragma once

#include "runtime/Object.h"

// Sound or haptic feedback for a numbered set of events (types 0 to 16), as the user's feedback mode
// asks: 0 none, 1 haptic (sound where the device has no haptics), 2 sound.
class KPFeedbackSupport final : public Orvex::Object {
    ORVEX_OBJECT(KPFeedbackSupport, Orvex::Object)
public:
    KPFeedbackSupport() = default;
    static Orvex::RefPtr<KPFeedbackSupport> sharedInstance();
    static void feedback(int64_t feedbackType);

    int64_t feedbackMode() const;
    // Mode 2 plays the type's sound; mode 1 plays the dictation sounds (types 14 to 16) first, then the
    // haptic; other modes do nothing.
    void feedbackForType(int64_t feedbackType);
    // The type's haptic; types above 16 give none.
    void hapticFeedback(int64_t feedbackType);
};
