#pragma once

#include "ui/PromptScreen.h"

namespace Orvex {
class View;
}

// How the prompt shows a task's content where the card is not drawn (a terminal) and how scripts
// fill it in: each kind of content view gives lines to read and fields to fill.
//
// Adding a content kind is one row in `contentKinds()` (KPTaskPromptContent.cpp): the view class and
// a function that appends the view's lines and fields. A view of no listed kind is looked through to
// its subviews, in order; hidden views are left out.
namespace KPTaskPromptContent {

struct Description {
    std::vector<Orvex::String> lines;
    std::vector<Orvex::PromptScreen::Field> fields;
};

Description describe(Orvex::View& content);

} // namespace KPTaskPromptContent
