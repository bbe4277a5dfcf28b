/*
 * Declares a presenter that overrides the class, title, subtitle and thumbnail; previewing,
 * creating and editing stay as the base class defines them.
 */
#pragma once

#include "viewers/KPDataDescriptor.h"

// Accounts (type 33): the account's name over its sign-in state.
class KPDataDescriptor_Account final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Account, KPDataDescriptor)
public:
    KPDataDescriptor_Account() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
