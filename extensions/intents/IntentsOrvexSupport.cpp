/*
 * Hands out a null root view controller, so callers must check it.
 */
#include "IntentsOrvexSupport.h"

#include "runtime/ClassBuilder.h"
#include "ui/ViewController.h"

ORVEX_DEFINE_CLASS(IntentsOrvexSupport)

Orvex::RefPtr<Orvex::ViewController> IntentsOrvexSupport::rootViewController() const
{
    return nullptr;
}
