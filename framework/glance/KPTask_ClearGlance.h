#pragma once

#include "engine/KPTask.h"

// Clear Glance: releases what the run's glance holds (its photos' variables and stored images) and
// unsets "$glance", so that the action keeps no glance after the run; the next glance tasks start from
// a new root. Every action's clear-glance workflow holds one.
class KPTask_ClearGlance final : public KPTask {
    ORVEX_OBJECT(KPTask_ClearGlance, KPTask)
public:
    KPTask_ClearGlance() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
