#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"

namespace Orvex {
class Array;
}

// Message: shows its text (the message, else the input's text) and holds the run until it is dismissed:
// an alert, or, when the text's lines carry a column delimiter, the columns laid out in a monospaced card.
// Runs that cannot show anything log the plain message and go on.
class KPTask_Message final : public KPTask, public KPTaskPromptDelegate {
    ORVEX_OBJECT(KPTask_Message, KPTask)
public:
    KPTask_Message() = default;

    // The message text when one is set, else the text of the input.
    Orvex::String message();
    // The message text only: what the stored record keeps.
    Orvex::String storedMessage() const;
    const Orvex::String& columnDelimiter() const { return m_columnDelimiter; }
    void setColumnDelimiter(Orvex::String text) { setField<&KPTask_Message::m_columnDelimiter>(std::move(text)); }
    int64_t leftColumnAlignment() const { return m_leftColumnAlignment; }
    void setLeftColumnAlignment(int64_t value) { setField<&KPTask_Message::m_leftColumnAlignment>(value); }
    int64_t rightColumnAlignment() const { return m_rightColumnAlignment; }
    void setRightColumnAlignment(int64_t value) { setField<&KPTask_Message::m_rightColumnAlignment>(value); }

    // The task's title expanded, else the action's name.
    Orvex::String smartTitle(KPRuntimeActionContext&);

    // Lines split at "\n", cells at the delimiter, each cell padded to its column's widest cell with the
    // column's alignment (0 Left, 1 Center, 2 Right; Left past the alignments given); every line ends with "\n".
    static Orvex::String formatInColumns(const Orvex::String& text, const Orvex::String& delimiter, const Orvex::Array& alignments);
    static Orvex::String expand(const Orvex::String& text, size_t length, int64_t align);

    bool takesInput() const override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    // "message(text)" unless the user wrote one.
    Orvex::String description() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;

    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override { }
    void taskPromptWillAppear(KPTaskPrompt&) override;

private:
    Orvex::String m_message;
    Orvex::String m_columnDelimiter;
    int64_t m_leftColumnAlignment { 0 };
    int64_t m_rightColumnAlignment { 0 };
};
