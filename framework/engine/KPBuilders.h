#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <initializer_list>
#include <vector>

namespace Orvex {
class Color;
}

class KPAction;
class KPActionIcon;
class KPTask;

// The builder functions with which code (tests, bundled actions) assembles actions in the vocabulary of
// the workflow text form:
//
//     using namespace KPBuilders;
//     auto action = _action("Greet", { greeting, _if("$(hour) < 12", { morning }, { evening }) });
//
// Every task they make is a new task of its kind set up for the main workflow (type 1).
namespace KPBuilders {

// A list of tasks, written as a braced list of any task kinds.
using Tasks = std::vector<Orvex::RefPtr<KPTask>>;

// A new action with a new uid, the name, no icon, no slot and kept out of the favorites; the tasks make
// up its main workflow, in order.
Orvex::RefPtr<KPAction> _action(const Orvex::String& name, const Tasks& tasks);
// _action, then the icon; a non-empty list of initialization tasks becomes its installation workflow.
Orvex::RefPtr<KPAction> _actionWithIconAndInitializationTasks(const Orvex::String& name,
    Orvex::RefPtr<KPActionIcon> icon, const Tasks& tasks, const Tasks& initializationTasks);
// A glyph icon of the file name in the two colours.
Orvex::RefPtr<KPActionIcon> _icon(
    const Orvex::String& fileName, Orvex::RefPtr<Orvex::Color> foregroundColor, Orvex::RefPtr<Orvex::Color> backgroundColor);
// Queues the action with the performer, without arguments, parent or delegate.
void _perform(const Orvex::RefPtr<KPAction>&);

// Flow tasks: IF with its blocks (an empty ELSE list leaves the ELSE block empty but shown), the loops,
// BREAK out of the innermost loop, and the three kinds of STOP.
Orvex::RefPtr<KPTask> _if(const Orvex::String& expression, const Tasks& ifTasks, const Tasks& elseTasks = {});
Orvex::RefPtr<KPTask> _while(const Orvex::String& expression, const Tasks& tasks);
Orvex::RefPtr<KPTask> _forEach(const Orvex::String& loopVariable, const Orvex::String& inVariable, const Tasks& tasks);
Orvex::RefPtr<KPTask> _break();
Orvex::RefPtr<KPTask> _stop();
Orvex::RefPtr<KPTask> _cancel();
Orvex::RefPtr<KPTask> _fail();

// SWITCH on the input variable over the cases (CASE tasks, in order), and one CASE: an empty expression
// makes the DEFAULT case.
Orvex::RefPtr<KPTask> _switch(const Orvex::String& inVariable, const Tasks& cases);
Orvex::RefPtr<KPTask> _case(const Orvex::String& expression, const Tasks& tasks);

// A breakpoint that stops there, one that shows a message first, and one that inspects the variables
// (a comma list).
Orvex::RefPtr<KPTask> _breakpoint();
Orvex::RefPtr<KPTask> _breakpointMessage(const Orvex::String& message);
Orvex::RefPtr<KPTask> _breakpointInspect(const Orvex::String& variables);
// Set Action Icon Badge with the text, in white.
Orvex::RefPtr<KPTask> _badge(const Orvex::String& text);
// Rate with the title.
Orvex::RefPtr<KPTask> _rate(const Orvex::String& title);
// E-mail to the recipients text with the subject and body; _htmlEmail sends the body as HTML.
Orvex::RefPtr<KPTask> _email(const Orvex::String& to, const Orvex::String& subject, const Orvex::String& body);
Orvex::RefPtr<KPTask> _htmlEmail(const Orvex::String& to, const Orvex::String& subject, const Orvex::String& body);
// Open URL with the link.
Orvex::RefPtr<KPTask> _openURL(const Orvex::String& link);

} // namespace KPBuilders
