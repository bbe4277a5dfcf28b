/*
 * Renders a fixed set of sample task descriptions as a table on a simulated device screen and
 * writes it to a PNG. snapshotCommand first applies the options to the process-wide appearance and
 * device profile, then reads both back to size and colour the window, title and table.
 * DescriptionList supplies the table with rows and their heights, both taken from the same parsed
 * strings.
 */
#include "HostCommands.h"

#include "runtime/Value.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include "utilities/NSStringAttributed.h"
#include <cstdio>
#include <cstdlib>

using namespace Orvex;
namespace Tagged = NSStringAttributed;

namespace {

// Task descriptions as the editor lists them, in the tagged markup of the descriptions.
std::vector<String> sampleDescriptions()
{
    // Most markup comes from the Tagged helpers, while the last sample spells its tags out by
    // hand. The samples include a variable value with a line break and a format expression with
    // spaces at both ends.
    return {
        Tagged::taggedVariable(String("page")) + " = <b>HTTP Request</b>("
            + Tagged::taggedText("https://example.org/feed") + ", " + Tagged::taggedProp(String("GET")) + ", "
            + Tagged::taggedNumber(Value(15)) + ")",
        Tagged::taggedVariable(String("title"), Value(String("Untitled\nDraft"))) + " = <b>Convert Text</b>("
            + Tagged::taggedFormatExpression("  %@ ") + ")",
        "<b>If</b>(" + Tagged::taggedVariable(String("count")) + " > " + Tagged::taggedNumber(Value(3)) + ") "
            + Tagged::taggedNote(String("optional")),
        "<b>Add Reminder</b>(" + Tagged::taggedError(String("UNSPECIFIED")) + ", " + Tagged::taggedType(String("Date"))
            + ")",
        "<tag> P </tag> <code>$(current.urlEncode)</code> <-><dark-gray>no longer used</dark-gray></->",
    };
}

// Data source and delegate in one object, so that a row's cell and its height use the same entry
// of m_texts. The width must be that of the table, since heights are computed from it.
class DescriptionList final : public TableViewDataSource, public TableViewDelegate {
public:
    explicit DescriptionList(double width) : m_width(width)
    {
        // The markup is parsed once here; later calls for cells and heights only index the result
        // by row.
        for (auto& text : sampleDescriptions())
            m_texts.push_back(Tagged::attributedStringForString(text));
    }
    size_t numberOfRowsInSection(TableView&, size_t) override { return m_texts.size(); }
    String titleForHeaderInSection(TableView&, size_t) override { return "Main Workflow"; }
    RefPtr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        // The identifier must match the one registered in snapshotCommand. The label and accessory
        // are set on every call, so a reused cell does not show its former row's text.
        auto cell = table.dequeueReusableCellWithIdentifier("description");
        cell->textLabel().setNumberOfLines(0);
        cell->textLabel().setAttributedText(m_texts[path.row]);
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath path) override
    {
        // Measures the text with a throwaway label that has the same line setting as the cell's.
        // With a width of 390 the text gets 390 - 70 = 320; a text 20 high gives 36, raised to the
        // minimum of 44, and one 60 high gives 76.
        Label measure;
        measure.setNumberOfLines(0);
        measure.setAttributedText(m_texts[path.row]);
        return std::max(44.0, measure.sizeThatFits({ m_width - 16 - 38 - 16, 0 }).height + 16);
    }

private:
    double m_width;
    std::vector<RefPtr<AttributedString>> m_texts;
};

} // namespace

int snapshotCommand(const HostArguments& arguments)
{
    std::string path;
    // Options and the path may come in any order. A second path, an unknown option or a final
    // "--device" without a name falls through to the usage error.
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--dark")
            Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
        else if (argument == "--device" && index + 1 < arguments.size()) {
            // The increment consumes the name, so the message below reads the same argument and
            // the loop does not take it for the path.
            if (!DeviceProfile::setCurrent(String::fromUTF8(arguments[++index])))
                return HostStore::fail(2, "unknown device '" + arguments[index] + "'");
        } else if (path.empty() && argument.rfind("--", 0) != 0)
            path = argument;
        else
            return HostStore::fail(2, "usage: orvex snapshot FILE.png [--device NAME] [--dark]");
    }
    // Reached with no arguments, or with options alone such as "--dark".
    if (path.empty())
        return HostStore::fail(2, "usage: orvex snapshot FILE.png [--device NAME] [--dark]");

    const DeviceProfile& device = DeviceProfile::current();
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    auto window = make<Window>(device.screenBounds());
    window->setBackgroundColor(dark ? Color::create(0, 0, 0) : Color::create(0.95, 0.95, 0.97));
    auto title = make<Label>(Rect { { 0, device.safeAreaInsets.top }, { device.screenSize.width, 44 } });
    title->setText("Task Descriptions");
    title->setFont(Font::named("System-Bold", 17));
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(dark ? Color::create(1, 1, 1) : Color::create(0, 0, 0));
    window->addSubview(title);
    // The table starts below the title and fills the rest of the screen: an inset of 47 on a
    // screen 844 high gives a top of 91 and a table height of 753.
    double top = device.safeAreaInsets.top + 44;
    DescriptionList list(device.screenSize.width);
    auto table = make<TableView>(
        Rect { { 0, top }, { device.screenSize.width, device.screenSize.height - top } }, TableView::Style::Grouped);
    table->setBackgroundColor(window->backgroundColor());
    table->registerCell("description", [dark] {
        auto cell = make<TableViewCell>(TableViewCell::Style::Default, "description");
        cell->setBackgroundColor(dark ? Color::create(0.11, 0.11, 0.12) : Color::create(1, 1, 1));
        return cell;
    });
    table->setDataSource(&list);
    table->setDelegate(&list);
    window->addSubview(table);

    String error;
    // A failed write returns 1, while errors in the arguments return 2.
    if (!window->writePNG(String::fromUTF8(path), device.scale, &error))
        return HostStore::fail(1, "unable to write '" + path + "': " + error.utf8());
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
    std::printf("Wrote %s (%s, %gx)\n", path.c_str(), device.name.utf8().c_str(), device.scale);
    return 0;
}
