#pragma once

#include "ui/Presenter.h"

// The presenter of `orvex open --yes`: every question is answered "Yes" (else "OK", else "Launch") as a
// person would, a task's card is confirmed as it was filled in, and each answer is written to the standard
// error. Other screens are shown and left alone.
class AffirmingPresenter final : public Orvex::Presenter {
public:
    static Orvex::RefPtr<AffirmingPresenter> create() { return Orvex::make<AffirmingPresenter>(); }
    AffirmingPresenter();

    bool canPresent() const override { return true; }
    void didPresent(Orvex::ViewController&) override;
};
