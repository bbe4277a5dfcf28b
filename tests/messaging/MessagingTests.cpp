/*
 * Tests the tasks that hand content to other programs: email, SMS, calls and the share sheet, with
 * the outgoing mail document. A test typically puts inputs into run variables, performs a task
 * through makeAction and run, and looks at the result code and at what left the app: a link, a
 * saved mail, program arguments or stored files. Tests that show a screen queue the answers on the
 * scripted presenter first and then use runOnThread. In the codes checked here 0 is success, 1
 * failure and 2 cancelled, while 3 comes with a link that was left.
 */
#include "support/FlowTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPURLHandler.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "mail/MailMessage.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryLookup.h"
#include "services/KPContactsSupport.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPOrvexSupport.h"
#include "net/URL.h"
#include "tasks/textweb/KPMailComposeViewController.h"
#include "tasks/textweb/KPShareSheetViewController.h"
#include "tasks/textweb/KPTask_Call.h"
#include "tasks/textweb/KPTask_Email.h"
#include "tasks/textweb/KPTask_OpenURL.h"
#include "tasks/textweb/KPTask_SMS.h"
#include "tasks/textweb/KPTask_Share.h"
#include "ui/AlertController.h"
#include "ui/PopoverPresentationController.h"
#include "ui/View.h"
#include "ui/ExtensionItem.h"
#include "ui/ItemProvider.h"
#include "ui/Pasteboard.h"
#include "ui/ScreenDriver.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPLocation.h"
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

namespace {

// Keeps the links that tasks open, in order, and opens nothing.
class LinkRecorder final : public KPURLHandler {
public:
    void openURL(const String& link, KPTask*, const String&) override { links.push_back(link); }
    std::vector<String> links;
};

// A null array gives an empty list, so a test can compare without asking first whether there was
// an array.
std::vector<String> texts(const RefPtr<Array>& array)
{
    std::vector<String> result;
    if (array) {
        for (const Value& value : *array)
            result.push_back(value.description());
    }
    return result;
}

// A closing line break adds no empty entry: for "a" and "b", both ended by a line break, start
// reaches the size after the second and the loop stops with two lines.
std::vector<std::string> outputLines(const std::string& command)
{
    std::vector<std::string> lines;
    std::string text = commandOutput(command);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Without a name the shorter call is used, and the code that takes the holder has to find a name
// itself; several tests rely on that to see generated names.
RefPtr<KPDataValueHolder> textHolder(const char* text, const char* name = nullptr)
{
    return name ? KPDataValueHolder::holderWithData(Value(Data::create(std::string_view(text))), "public.plain-text", name)
                : KPDataValueHolder::holderWithData(Value(Data::create(std::string_view(text))), "public.plain-text");
}

// Goes through Value's typed access, so a screen of another kind gives null. The result is a plain
// pointer, valid while the screen is.
template<typename T> T* screenAs(ViewController& screen)
{
    return Value(static_cast<Object*>(&screen)).as<T>();
}

// A desktop whose programs take every link, or none.
class OpeningSupport final : public KPOrvexSupport {
public:
    bool openURL(const URL* link) override
    {
        // A link counts as opened when the desktop accepts it; a refused one is not recorded and
        // the caller sees false.
        if (canOpen)
            opened.push_back(link->absoluteString());
        return canOpen;
    }
    bool canOpenURL(const URL*) const override { return canOpen; }
    // Atomic because a test changes it on its own thread while a run started with runOnThread may
    // read it on another.
    std::atomic<bool> canOpen { true };
    std::vector<String> opened;
};

class Messaging : public FlowTest {
public:
    Messaging()
    {
        // The recorder is registered as a plain pointer to a member. Members exist before this
        // body runs, and the destructor's body takes the pointer back before they go.
        KPTask::setURLHandler(&m_links);
        KPOrvexSupport::setOrvexSupport(m_support);
    }
    ~Messaging() override
    {
        KPOrvexSupport::setOrvexSupport(nullptr);
        KPTask::setURLHandler(nullptr);
    }

    // Runs the task alone with the variables; answers the run's result and the link it left.
    std::pair<int64_t, String> runForLink(const RefPtr<KPTask>& task, const RefPtr<Dictionary>& variables = nullptr)
    {
        // Links of an earlier run are dropped, so an empty text in the answer means that this run
        // left none.
        m_links.links.clear();
        auto result = run(makeAction({ task }), variables.get());
        // -1 is the answer when the run reported no end at all; it matches none of the expected
        // codes.
        int64_t code = result->recorder.ended.empty() ? -1 : result->recorder.ended.back().second;
        // The completion is called here by hand, before the links are read, so a link that the
        // task opens from it is counted as well.
        if (task->completion())
            task->completion()();
        return { code, m_links.links.empty() ? String() : m_links.links.back() };
    }

    // A run context holding the variables, for calling a task's operations outside perform.
    std::unique_ptr<RunResult> contextWith(const RefPtr<Dictionary>& variables)
    {
        // The probe run exists just to produce a context that holds the variables. Keep the result
        // for as long as a task uses its context.
        return run(makeAction({ FlowProbe::create("hold") }), variables.get());
    }

    LinkRecorder m_links;
    RefPtr<OpeningSupport> m_support { make<OpeningSupport>() };
};

} // namespace

TEST_F(Messaging, RecipientTextsGiveAddressesAndNames)
{
    struct Case {
        const char* text;
        std::vector<String> addresses;
        std::vector<String> names;
    };
    const Case cases[] = {
        { "Ann <ann@example.com>; bob@example.com", { "ann@example.com", "bob@example.com" }, { "Ann", "bob@example.com" } },
        { "Team<a@example.com, b@example.com>", { "a@example.com", "b@example.com" }, { "Team" } },
        { "x>y<z", { "x>y<z" }, { "x>y<z" } },
        // Display names of RFC 5322: separators and brackets inside quotes belong to the name.
        { "\"Doe; Ann\" <ann@example.com>;carl@example.com", { "ann@example.com", "carl@example.com" }, { "Doe; Ann", "carl@example.com" } },
        { "\"Ann <home>\" <ann@example.com>", { "ann@example.com" }, { "Ann <home>" } },
        { "\"Doe, John\" <john@example.com>", { "john@example.com" }, { "Doe, John" } },
        { "\"Say \\\"hi\\\"\" <q@example.com>", { "q@example.com" }, { "Say \"hi\"" } },
    };
    // The texts are passed in directly, so the task needs no run context for these checks.
    auto task = KPTask::newTask<KPTask_Email>(1);
    for (const auto& test : cases) {
        EXPECT_EQ(texts(task->recipients(test.text)), test.addresses) << test.text;
        EXPECT_EQ(texts(task->recipientNames(test.text, false)), test.names) << test.text;
    }
    // The semicolon inside the quotes does not end the first recipient; splitting there would
    // leave a piece of the name in place of the address.
    EXPECT_EQ(task->recipient("\"Doe; Ann\" <ann@example.com>;b@x"), "ann@example.com");
    EXPECT_EQ(KPTask_Messaging::composeRecipient("a@x", "Ann"), "Ann<a@x>");
    // Commas separate the members of a group and semicolons separate whole recipients; blanks
    // around both are trimmed.
    EXPECT_EQ(KPTask_Messaging::joinGroupRecipients(KPTask_Messaging::splitGroupRecipients(" a@x ,  b@y").get()), "a@x, b@y");
    EXPECT_EQ(texts(KPTask_Messaging::splitRecipients(" a ; b ")), (std::vector<String> { "a", "b" }));
    // Empty text gives a null array, not an empty one.
    EXPECT_FALSE(task->recipients(""));

    // Macros of the recipients text are expanded in the run; names are read as written.
    auto variables = Dictionary::create();
    // The value is a whole recipient with name and brackets, so the macro has to be expanded
    // before the text is parsed, or the address would not come out.
    variables->set("who", Value("Ann <ann@example.com>"));
    auto held = contextWith(variables);
    task->setTo("$(who);ben@example.com");
    task->setRuntimeContext(held->context);
    EXPECT_EQ(texts(task->recipients()), (std::vector<String> { "ann@example.com", "ben@example.com" }));
    // The description keeps the macro unexpanded and joins with a comma, even while a context is
    // set.
    EXPECT_EQ(task->description(), "To: $(who), ben@example.com");
    // The task was declared before held and so outlives it; the context is taken away while it
    // still exists.
    task->setRuntimeContext(nullptr);
}

TEST_F(Messaging, AttachmentsAreNamedSafelyAndNumbered)
{
    auto variables = Dictionary::create();
    variables->set("report", Value(textHolder("first", "own.txt")));
    variables->set("notes", Value(Array::create({ Value(textHolder("a")), Value(textHolder("b")) })));
    variables->set("evil", Value(textHolder("c", "../../etc/passwd")));
    auto held = contextWith(variables);
    auto task = KPTask::newTask<KPTask_Email>(1);
    // Inputs are separated by commas and may set a file name after =. One for report, two for
    // notes, one for evil and none for missing make the four names checked below.
    task->setLocalInVariable("report=\"Quarterly.txt\",notes,evil,missing");
    task->setRuntimeContext(held->context);
    std::vector<String> names;
    task->addAttachments("attachment", true, [&](const RefPtr<KPResourceValueHolder>&, const String& name) {
        names.push_back(name);
        return true;
    });
    task->setRuntimeContext(nullptr);
    ASSERT_EQ(names.size(), 4u);
    // The name from the list wins over own.txt, the name the value carries.
    EXPECT_EQ(names[0], "Quarterly.txt");
    // The two notes have no name, so they get the given base name and the extension of their type,
    // numbered from the second on.
    EXPECT_EQ(names[1], "attachment.txt");
    EXPECT_EQ(names[2], "attachment-1.txt");
    // Slashes become dashes, which leaves one plain file name where ../../etc/passwd would have
    // been a path out of the folder.
    EXPECT_EQ(names[3], "..-..-etc-passwd");

    // A text that names the input leaves the input out of the attachments.
    auto inText = KPTask::newTask<KPTask_Email>(1);
    inText->setText("$(input)");
    EXPECT_TRUE(inText->attachmentList().isEmpty());
    inText->setText("Hello");
    // The input is attached by default as long as the text does not use it.
    EXPECT_EQ(inText->attachmentList(), "input");
}

TEST_F(Messaging, EmailAddressesOfValues)
{
    auto contact = make<KPContact>();
    contact->setEmails(Array::create({ Value(KPContactEmail::emailWithLabel("work", "c@example.com")),
        Value(KPContactEmail::emailWithLabel("home", "d@example.com")) }));
    EXPECT_EQ(KPTask_Email::emailForValue(Value(contact), true), "c@example.com");
    auto list = Array::create({ Value(contact), Value("write to mailto:e@example.com today") });
    EXPECT_EQ(KPTask_Email::emailForValue(Value(list), true), "c@example.com");
    EXPECT_EQ(KPTask_Email::emailForValue(Value(list), false), "c@example.com,e@example.com");
    EXPECT_TRUE(KPTask_Email::emailForValue(Value("no address here"), false).isNull());
    // Reminders and events: the address of a mail link as their link, nothing for another link.
    auto reminder = make<CalendarReminder>();
    reminder->setURL("mailto:ann@example.org");
    auto event = make<CalendarEvent>();
    // This link merely contains mailto: in its path; its scheme is https, so it must not be read
    // as an address.
    event->setURL("https://example.org/mailto:bob@example.org");
    EXPECT_EQ(KPTask_Email::emailForValue(Value(reminder), true), "ann@example.org");
    EXPECT_TRUE(KPTask_Email::emailForValue(Value(event), true).isNull());
    EXPECT_EQ(KPTask_Email::emailForValue(Value(Array::create({ Value(event), Value(reminder) })), false), "ann@example.org");

    // A saved mail has not been sent; it gives the same result as a cancelled one.
    for (auto [outcome, expected] : std::vector<std::pair<KPMailComposeResult, KPTaskResult>> {
             { KPMailComposeResult::Cancelled, KPTaskResult::Cancelled }, { KPMailComposeResult::Saved, KPTaskResult::Cancelled },
             { KPMailComposeResult::Sent, KPTaskResult::Success }, { KPMailComposeResult::Failed, KPTaskResult::Failed } })
        EXPECT_EQ(KPTask_Email::resultForComposeResult(outcome), expected);
}

TEST(MailDocument, AddressesCannotStartAHeaderOfTheirOwn)
{
    MailMessage message;
    // A line break inside an address, a name or the subject would end the header line, and the
    // rest would be read as a Bcc header.
    message.to.push_back({ String(), "ann@example.com\r\nBcc: eve@example.com" });
    message.cc.push_back({ "Carl\r\nBcc: x", "carl@example.com\n" });
    message.subject = "Hi\r\nBcc: eve@example.com";
    message.body = "text";
    std::string document = message.rfc5322Text(Date::now());
    // The first empty line ends the header, so the body is left out of the check.
    std::string header = document.substr(0, document.find("\r\n\r\n"));
    for (size_t start = 0; start < header.size();) {
        size_t end = header.find("\r\n", start);
        // The last line has no CRLF left after the cut above, so npos takes the rest, and start
        // then moves to the end, which stops the loop.
        std::string line = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_EQ(line.rfind("Bcc", 0), std::string::npos) << header;
        // Splitting at CRLF does not notice a lone CR or LF, which a mail reader may also take for
        // a line end, so they are looked for separately.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << header;
        start = end == std::string::npos ? header.size() : end + 2;
    }
    // The breaks are removed and the rest of the text is kept, which leaves one odd address on a
    // single To line.
    EXPECT_NE(header.find("To: ann@example.comBcc: eve@example.com\r\n"), std::string::npos) << header;
}

TEST_F(Messaging, EmailSavedToTheOutboxReadsBackWithItsAttachments)
{
    // With nothing on PATH no mail program can be found, so the composer shows its note and offers
    // the outbox.
    ScopedEnvironment path("PATH", "/nonexistent");
    auto& presenter = scripted();
    auto task = KPTask::newTask<KPTask_Email>(1);
    task->setTo("\"Doe, Ann\" <ann@example.com>; Bj\u00F6rn <bjorn@example.com>");
    task->setCc("carl@example.com");
    task->setSubject("Report for $(month) \u2013 final");
    task->setText("Hello,\nsee the files.");
    task->setLocalInVariable("files");
    auto action = makeAction({ task });
    auto variables = Dictionary::create();
    variables->set("month", Value("May"));
    variables->set("files", Value(Array::create({ Value(textHolder("one")), Value(textHolder("two")),
                                  Value(KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("\x89PNG\r\n"))), "public.png", "p\u00E9.png")) })));
    bool sawNote = false;
    // The answer is queued before the run and called when the composer appears. It writes to
    // sawNote by reference, so that variable has to live until the run has ended.
    presenter.answerScreen([&](ViewController& screen) {
        auto* composer = screenAs<KPMailComposeViewController>(screen);
        ASSERT_TRUE(composer);
        ScreenDriver driver(presenter.window());
        sawNote = driver.findByIdentifier("sendUnavailable") != nullptr;
        EXPECT_TRUE(driver.tapLabel("Save to Outbox"));
    });
    // The lambda keeps its own references to the action and the variables for the time of the run.
    auto result = runOnThread([action, variables] { return run(action, variables.get()); });
    EXPECT_TRUE(sawNote);
    ASSERT_FALSE(result->recorder.ended.empty());
    // Saved maps to the cancelled result, hence 2 and not 0.
    EXPECT_EQ(result->recorder.ended.back().second, 2);

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(KPMailComposeViewController::outboxFolder().utf8()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // A separate Python script reads the saved file, so the check does not lean on this program's
    // own mail code. 2>&1 puts its error text among the lines, where the comparison shows it.
    auto lines = outputLines("/usr/bin/python3 " ORVEX_SOURCE_DIR "/tests/support/email_fields.py '" + files[0].string() + "' 2>&1");
    // The quoted comma must not split "Doe, Ann" into two recipients. Sizes are in bytes: 3 for
    // "one" and "two" and 6 for the PNG data. The unnamed files are numbered and the named one
    // keeps its accent.
    std::vector<std::string> expected {
        "to\tDoe, Ann <ann@example.com>",
        "to\tBj\u00F6rn <bjorn@example.com>",
        "cc\t <carl@example.com>",
        "subject\tReport for May \u2013 final",
        "body-type\ttext/plain",
        "body\tHello,\\nsee the files.",
        "attachment\tattachment.txt\ttext/plain\t3\tfe05bcdcdc4928012781a5f1a2a77cbb5398e106",
        "attachment\tattachment-1.txt\ttext/plain\t3\tad782ecdac770fc6eb9a62e44f90873fb97fb26b",
        "attachment\tp\u00E9.png\timage/png\t6\t8181b0e039800e07872a845713f505aeb374963b",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Messaging, EmailSendHandsTheMailToXdgEmail)
{
    TemporaryDirectory bin;
    fs::path record = bin.path() / "arguments";
    {
        // The inner block closes the stream first; a script still open for writing could be
        // incomplete or refused when it is started.
        std::ofstream script(bin.path() / "xdg-email");
        // The script writes one argument per line to the record file, so the arguments and their
        // order can be compared.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << "'\n";
    }
    fs::permissions(bin.path() / "xdg-email", fs::perms::owner_all);
    // The folder comes first on PATH, so this script is found before an installed xdg-email.
    ScopedEnvironment path("PATH", bin.path().string() + ":/usr/bin:/bin");
    auto& presenter = scripted();
    auto task = KPTask::newTask<KPTask_Email>(1);
    task->setTo("ann@example.com");
    task->setBcc("-evil@example.com");
    task->setSubject("Hi");
    task->setText("Body");
    presenter.answerScreen([&](ViewController& screen) { screenAs<KPMailComposeViewController>(screen)->send(); });
    auto result = runOnThread(makeAction({ task }));
    ASSERT_FALSE(result->recorder.ended.empty());
    // An address the program would take for an option is refused: the send fails.
    EXPECT_EQ(result->recorder.ended.back().second, 1);
    // No record means that the program was not started at all, not even with the remaining
    // address.
    EXPECT_FALSE(fs::exists(record));

    // With the Bcc gone the same task must succeed, which ties the failure above to that address.
    task->setBcc("");
    task->setLocalInVariable("file");
    auto variables = Dictionary::create();
    variables->set("file", Value(textHolder("attached", "../notes.txt")));
    presenter.answerScreen([&](ViewController& screen) { screenAs<KPMailComposeViewController>(screen)->send(); });
    auto action = makeAction({ task });
    result = runOnThread([action, variables] { return run(action, variables.get()); });
    EXPECT_EQ(result->recorder.ended.back().second, 0);
    std::string arguments = readFile(record);
    // Subject and body have no line break here, so one argument is one line and the options can be
    // compared as a single text.
    std::string prefix = "--utf8\n--subject\nHi\n--body\nBody\n--attach\n";
    ASSERT_EQ(arguments.substr(0, prefix.size()), prefix);
    // The folder of the attached file is not known beforehand, so the path is cut out of the
    // record and checked by file name and content.
    std::string attached = arguments.substr(prefix.size(), arguments.find('\n', prefix.size()) - prefix.size());
    EXPECT_EQ(fs::path(attached).filename(), "..-notes.txt");
    // The file is read after the run has ended, so it must not be removed together with the run.
    EXPECT_EQ(readFile(attached), "attached");
    // Recipients come last, after the options.
    EXPECT_TRUE(arguments.ends_with("\nann@example.com\n")) << arguments;
}

TEST_F(Messaging, EmailWithNowhereToSendSaysSo)
{
    ScopedEnvironment path("PATH", "/nonexistent");
    // A file where the outbox folder should be: no mail program and no outbox.
    FileSystem::writeAtomically(KPMailComposeViewController::outboxFolder(), std::string_view("in the way"));
    auto& presenter = scripted();
    // The failure brings up an alert, and its OK is queued before the run so that the run can end.
    presenter.tapActionWithTitle("OK");
    auto task = KPTask::newTask<KPTask_Email>(1);
    task->setTo("a@example.com");
    auto result = runOnThread(makeAction({ task }));
    ASSERT_FALSE(result->recorder.ended.empty());
    EXPECT_EQ(result->recorder.ended.back().second, 1);
    EXPECT_EQ(result->context->failMessage(), "Email service is not available");
    ASSERT_TRUE(presenter.lastAlert());
    EXPECT_EQ(presenter.lastAlert()->title(), "Unable to Email");
    EXPECT_EQ(presenter.lastAlert()->message(), "Email service is not available");
    // One controller is the alert alone: the composer was not shown.
    EXPECT_EQ(presenter.presentedControllers().size(), 1u);
}

TEST_F(Messaging, EmailWithoutAScreenFailsAtOnce)
{
    auto task = KPTask::newTask<KPTask_Email>(1);
    task->setTo("a@example.com");
    // No presenter is scripted here, and the task must fail instead of waiting for a composer that
    // can't appear.
    auto result = run(makeAction({ task }));
    ASSERT_FALSE(result->recorder.ended.empty());
    EXPECT_EQ(result->recorder.ended.back().second, 1);
}

TEST_F(Messaging, SMSLinksAndTheAddressBookLookup)
{
    // The fixture cards are copied into the test's own data root, so that one of them can be
    // changed without touching the originals.
    fs::path contacts = fs::path(m_root.path()) / "Contacts";
    fs::create_directories(contacts);
    for (const auto& entry : fs::directory_iterator(fs::path(ORVEX_TEST_FIXTURES) / "vcards"))
        fs::copy_file(entry.path(), contacts / entry.path().filename());
    // Bob's card as a migration of old records leaves it, with his record number.
    std::string bob = readFile(contacts / "mail-client.vcf");
    // 9 is the length of END:VCARD. The record number goes in just before it, because what follows
    // the end line no longer belongs to the card.
    bob.replace(bob.find("END:VCARD"), 9, "X-ABRECORDID:42\r\nEND:VCARD");
    std::ofstream(contacts / "mail-client.vcf", std::ios::trunc) << bob;
    // Lookups are remembered, so results from before these cards were in place have to be dropped.
    KPTask_SMS::clearRecordIdentifierCache();

    auto whatsApp = KPTask::newTask<KPTask_SMS>(1);
    whatsApp->setSmsType(1);
    whatsApp->setTo("Bob <+1 (555) 01-00>");
    whatsApp->setText("Hi there");
    // The link carries the record number from the card, not the phone number. The next recipient
    // has no name and still gives 42, so the lookup can go by number alone.
    EXPECT_EQ(runForLink(whatsApp), std::make_pair(int64_t(3), String("whatsapp://send?abid=42&text=Hi%20there")));
    whatsApp->setTo("+1 555 0199");
    EXPECT_EQ(runForLink(whatsApp), std::make_pair(int64_t(3), String("whatsapp://send?abid=42&text=Hi%20there")));
    // This number leads to no record number, so the task fails rather than send a link without a
    // recipient.
    whatsApp->setTo("+1 555 9999");
    EXPECT_EQ(runForLink(whatsApp).first, 1);
    whatsApp->setTo("");
    whatsApp->setLocalInVariable("nothing");
    // With no recipient and no input the link is still made, with an empty abid, whereas the
    // unknown number above was a failure.
    EXPECT_EQ(runForLink(whatsApp), std::make_pair(int64_t(3), String("whatsapp://send?abid=&text=Hi%20there")));

    // The messaging link of the desktop, with the input's numbers when "to" is empty.
    auto contact = make<KPContact>();
    contact->setPhones(Array::create({ Value(KPContactPhone::phoneWithLabel("mobile", "+1 555 0100")) }));
    auto variables = Dictionary::create();
    variables->set("input", Value(contact));
    auto message = KPTask::newTask<KPTask_SMS>(1);
    message->setText("On my way & late?");
    // Blanks, & and ? are percent-encoded; a bare & would end the body and start another field.
    EXPECT_EQ(runForLink(message, variables), std::make_pair(int64_t(3), String("sms:+1%20555%200100?body=On%20my%20way%20%26%20late%3F")));
    EXPECT_FALSE(KPTask_SMS::canSendText());
    // A desktop without a messaging program: the task fails with its message.
    m_support->canOpen = false;
    EXPECT_EQ(runForLink(message, variables).first, 1);
    m_support->canOpen = true;

    // The kind's variable: a number of the table picks it, another keeps the stored kind, a word gives 0.
    auto gv = KPTask::newTask<KPTask_SMS>(1);
    gv->setTo("555-0100");
    gv->setText("Hi");
    gv->setSmsTypeVariable("kind");
    // The stored kind is left at its default here, whose link is sms:, so 7 and x look alike.
    // CallLinkPerKind tells the two rules apart with a stored kind of 2.
    for (auto [kind, link] : std::vector<std::pair<const char*, const char*>> {
             { "2", "gvconnect://sms?number=555-0100&message=Hi" }, { "7", "sms:555-0100?body=Hi" }, { "x", "sms:555-0100?body=Hi" } }) {
        auto kindVariables = Dictionary::create();
        kindVariables->set("kind", Value(kind));
        EXPECT_EQ(runForLink(gv, kindVariables).second, link) << kind;
    }
    // Blanks, the no-break space, brackets, dash, dot, underscore and comma go; the leading plus
    // stays. The two pieces of the expected literal join to +1555010203045.
    EXPECT_EQ(KPTask_SMS::cleanPhoneNumber("+1 (555)\u00A0010-20.30_4,5"), "+15550102030" "45");
}

TEST_F(Messaging, CallLinkPerKind)
{
    struct Case {
        int64_t kind;
        const char* variable;
        const char* number;
        const char* link;
    };
    // The tel: link keeps the number as written and encodes the blanks, while Skype gets it
    // cleaned. With a stored kind of 2, the variable 9 is outside the table and keeps 2, but x
    // reads as 0 and gives tel:.
    const Case cases[] = {
        { 0, nullptr, "+1 (555) 010-2030", "tel:+1%20(555)%20010-2030" },
        { 1, nullptr, "+1 (555) 010-2030", "skype:+15550102030?call" },
        { 2, nullptr, "5550102030", "gvconnect://call?5550102030" },
        { 0, "3", "5550102030", "facetime:5550102030" },
        { 2, "9", "5550102030", "gvconnect://call?5550102030" },
        { 2, "x", "5550102030", "tel:5550102030" },
    };
    for (const auto& test : cases) {
        auto task = KPTask::newTask<KPTask_Call>(1);
        task->setCallType(test.kind);
        // The number is set as the default value, which the task uses because no input is given.
        task->setDefaultValue(Value(test.number));
        auto variables = Dictionary::create();
        if (test.variable) {
            task->setCallTypeVariable("kind");
            variables->set("kind", Value(test.variable));
        }
        EXPECT_EQ(runForLink(task, variables), std::make_pair(int64_t(3), String(test.link))) << test.link;
    }

    // Inputs: a contact's first phone, a location's phone, a list's first element, a sentence's number.
    auto contact = make<KPContact>();
    contact->setPhones(Array::create({ Value(KPContactPhone::phoneWithLabel("mobile", "555 0100")),
        Value(KPContactPhone::phoneWithLabel("home", "555 0199")) }));
    auto location = make<KPLocation>();
    location->setPhone("555 0142");
    // The list holds a contact and a location, and the link has the contact's first number alone.
    // The sentence shows that a number is found inside other text, with its blanks kept.
    for (auto [input, link] : std::vector<std::pair<Value, const char*>> {
             { Value(contact), "tel:555%200100" }, { Value(location), "tel:555%200142" },
             { Value(Array::create({ Value(contact), Value(location) })), "tel:555%200100" },
             { Value("Call me at +1 555 010 2030 tomorrow"), "tel:+1%20555%20010%202030" } }) {
        auto task = KPTask::newTask<KPTask_Call>(1);
        task->setLocalInVariable("who");
        auto variables = Dictionary::create();
        variables->set("who", input);
        EXPECT_EQ(runForLink(task, variables).second, link) << link;
    }

    // The run ends after the call link, and without a number the task fails.
    auto call = KPTask::newTask<KPTask_Call>(1);
    call->setDefaultValue(Value("555 0100"));
    auto after = FlowProbe::create("after");
    auto result = run(makeAction({ call, after }));
    // The call asks for the run to finish, so the probe placed after it must not be performed.
    EXPECT_TRUE(result->context->finishAction());
    EXPECT_EQ(std::count(result->recorder.performed.begin(), result->recorder.performed.end(), String("after")), 0);
    auto none = KPTask::newTask<KPTask_Call>(1);
    // No variable of this name is set, so the task finds no number.
    none->setLocalInVariable("empty");
    EXPECT_EQ(runForLink(none).first, 1);
}

TEST_F(Messaging, KindsAreNamedByTheShippedAppDirectory)
{
    // A directory kept from earlier is released first, so the names come from the lookup set here;
    // both steps are undone at the end for the tests that follow.
    KPAppDirectory::releaseAppDirectory();
    KPAppDirectoryProvider::setAppDirectory(make<KPAppDirectoryLookup>());
    // The position in the array is the call type, so the order must match the kinds.
    const char* const callNames[] = { "Phone", "Skype", "GV Connect", "FaceTime" };
    for (int64_t kind = 0; kind < 4; ++kind) {
        auto call = KPTask::newTask<KPTask_Call>(1);
        call->setCallType(kind);
        EXPECT_EQ(call->defaultTitle(), String("Call with ") + callNames[kind]);
        EXPECT_EQ(call->taskFunctionName(), String("callWith") + callNames[kind]);
    }
    EXPECT_EQ(KPTask_SMS::smsTypeName(1), "WhatsApp");
    EXPECT_EQ(KPTask_SMS::smsTypeName(2), "GV Connect");
    // Every browser of another maker has a name of its own; the secure variant is the same app.
    std::vector<String> browsers;
    // Types 0 and 1 are left out of the rule. For the others, a name already in the list would
    // mean that two types lead to the same app.
    for (int64_t type = 2; type < int64_t(KPTask_OpenURL::browserTypeCount()); ++type) {
        String name = KPTask_OpenURL::browserTypeName(type);
        EXPECT_FALSE(name.isEmpty()) << type;
        EXPECT_EQ(std::count(browsers.begin(), browsers.end(), name), 0) << name.utf8();
        browsers.push_back(name);
    }
    // browsers[0] is the name of type 2, the first one in the loop, and 1002 must give the same.
    EXPECT_EQ(KPTask_OpenURL::browserTypeName(1002), browsers[0]);
    KPAppDirectoryProvider::setAppDirectory(nullptr);
    KPAppDirectory::releaseAppDirectory();
}

TEST_F(Messaging, ShareCollectsReturnedItemsOfTheFirstType)
{
    auto held = contextWith(Dictionary::create());
    auto task = KPTask::newTask<KPTask_Share>(1);
    task->setLocalOutVariable("shared");
    task->setRuntimeContext(held->context);
    auto image = [](const char* name) { return ItemProvider::withItem(Value(String(name)), "public.png"); };
    // The first provider is a PNG, so PNG items are collected and the plain text between the two
    // images is left out.
    auto item = ExtensionItem::create({ image("first"), ItemProvider::withItem(Value("text"), "public.plain-text"), image("second") });
    // Atomic, since loads may finish on another thread; the test waits for the flag before it
    // reads the output.
    std::atomic<bool> finished { false };
    task->processReturnedItems({ item }, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
    auto output = held->context->valueForVariable("shared").as<Array>();
    ASSERT_TRUE(output);
    auto names = texts(RefPtr<Array>(output));
    // The items may arrive in either order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<String> { "first", "second" }));

    // A load that fails is left out; nothing returned writes nil.
    auto broken = ItemProvider::create();
    // The loader reports failure through the error text; the nil it returns must not become an
    // element of the output.
    broken->registerItem("public.png", [](String* error) {
        *error = "gone";
        return Value();
    });
    finished = false;
    task->processReturnedItems({ ExtensionItem::create({ broken, image("kept") }) }, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
    EXPECT_EQ(texts(RefPtr<Array>(held->context->valueForVariable("shared").as<Array>())), std::vector<String> { "kept" });
    finished = false;
    task->processReturnedItems({}, [&] { finished = true; });
    // With nothing to load, the callback has run by the time the call returns, so there is no wait
    // here.
    EXPECT_TRUE(finished);
    // The variable still held "kept" from the call before; it is cleared rather than left alone.
    EXPECT_FALSE(held->context->valueForVariable("shared"));
    task->setRuntimeContext(nullptr);

    std::vector<Value> items { Value(textHolder("a", "one.txt")), Value(textHolder("b")), Value(textHolder("c", "two.txt")) };
    // The holder without a name adds nothing, not even an empty place between the commas.
    EXPECT_EQ(KPTask_Share::composeShareTitleForActivityItems(items), "one.txt, two.txt");
}

TEST_F(Messaging, ShareSheetResults)
{
    auto& presenter = scripted();
    auto variables = Dictionary::create();
    variables->set("doc", Value(textHolder("shared words", "words.txt")));
    // Each call makes a new task and queues one answer for the sheet. The activity is captured by
    // value because the answer is called later, during the run.
    auto shareWith = [&](std::function<void(KPShareSheetViewController&)> activity) {
        auto task = KPTask::newTask<KPTask_Share>(1);
        task->setLocalInVariable("doc");
        task->setLocalOutVariable("back");
        auto action = makeAction({ task });
        presenter.answerScreen([activity](ViewController& screen) { activity(*screenAs<KPShareSheetViewController>(screen)); });
        return runOnThread([action, variables] { return run(action, variables.get()); });
    };

    // Saving to local storage hands back the stored files' links. The sheet points down at the middle
    // of the screen it comes from, where there is room for a popover.
    std::optional<Rect> anchor;
    Rect middle;
    uint8_t arrows = 0;
    auto saved = shareWith([&](KPShareSheetViewController& sheet) {
        // The popover is read while the sheet is up, and its values are copied out to be compared
        // after the run.
        if (auto* popover = sheet.popoverPresentationController(); popover && popover->sourceView()) {
            RefPtr<ViewController> host = sheet.presentingViewController();
            EXPECT_EQ(popover->sourceView().get(), host ? host->view().get() : nullptr);
            Rect bounds = popover->sourceView()->bounds();
            middle = { { bounds.size.width / 2, bounds.size.height / 2 }, { 1, 1 } };
            anchor = popover->sourceRect();
            arrows = popover->permittedArrowDirections();
        }
        sheet.saveToLocalStorage();
    });
    // If the sheet had no popover, the block above would be skipped; the empty anchor then fails
    // the test here instead of letting it pass unnoticed.
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->origin.x, middle.origin.x);
    EXPECT_EQ(anchor->origin.y, middle.origin.y);
    EXPECT_EQ(anchor->size.width, 1);
    EXPECT_EQ(anchor->size.height, 1);
    EXPECT_EQ(arrows, PopoverPresentationController::Down);
    ASSERT_FALSE(saved->recorder.ended.empty());
    EXPECT_EQ(saved->recorder.ended.back().second, 0);
    // One item was shared but two links come back, as title.txt is stored beside words.txt.
    // Sorting keeps their order out of the comparison.
    auto links = texts(RefPtr<Array>(saved->variable("back").as<Array>()));
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<String> { "lfile:title.txt", "lfile:words.txt" }));
    // The store is asked by bare name, without the lfile: of the link.
    auto stored = KPLocalStorageDataSource::localStorageDataSource()->fileData("words.txt");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asStringView(), "shared words");

    // Copying hands nothing back: the output is nil.
    auto copied = shareWith([](KPShareSheetViewController& sheet) { sheet.copyToPasteboard(); });
    EXPECT_EQ(copied->recorder.ended.back().second, 0);
    EXPECT_FALSE(copied->variable("back"));
    auto pasted = Pasteboard::generalPasteboard()->dataForType("public.plain-text");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->asStringView(), "shared words");

    auto cancelled = shareWith([](KPShareSheetViewController& sheet) { sheet.cancel(); });
    EXPECT_EQ(cancelled->recorder.ended.back().second, 2);

    // A desktop that opens nothing: the activity ends with an error, and the share fails.
    m_support->canOpen = false;
    auto failed = shareWith([&presenter](KPShareSheetViewController& sheet) {
        // The OK is queued from inside the answer, once the sheet is up, so it is left for the
        // error alert that follows.
        presenter.tapActionWithTitle("OK");
        sheet.openWithDesktop();
    });
    EXPECT_EQ(failed->recorder.ended.back().second, 1);
    ASSERT_TRUE(presenter.lastAlert());
    EXPECT_EQ(presenter.lastAlert()->message(), "No program could open the items");

    // Nothing to share: no sheet; an optional task succeeds, a mandatory one fails and says why.
    auto empty = KPTask::newTask<KPTask_Share>(1);
    empty->setLocalInVariable("nothing");
    empty->setMandatory(false);
    // Sheets of the runs above are still in the list, so the count is kept and the last check
    // starts from there.
    size_t shownBefore = presenter.presentedControllers().size();
    // An optional task with nothing to share ends without a screen, so it can run directly on this
    // thread.
    auto nothing = run(makeAction({ empty }));
    EXPECT_EQ(nothing->recorder.ended.back().second, 0);
    empty->setMandatory(true);
    presenter.tapActionWithTitle("OK");
    auto mandatory = makeAction({ empty });
    auto refused = runOnThread([mandatory] { return run(mandatory); });
    EXPECT_EQ(refused->recorder.ended.back().second, 1);
    ASSERT_TRUE(presenter.lastAlert());
    EXPECT_EQ(presenter.lastAlert()->message(), "There are no items to share");
    // The refusal's alert is expected among the new controllers, so the check looks for a share
    // sheet and not for an unchanged count.
    for (size_t index = shownBefore; index < presenter.presentedControllers().size(); ++index)
        EXPECT_FALSE(dynamic_cast<KPShareSheetViewController*>(presenter.presentedControllers()[index].get()));
}
