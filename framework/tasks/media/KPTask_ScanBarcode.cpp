/*
 * Runs a live camera scan inside a prompt card and turns the codes read into the task's output.
 * perform builds the view on the main thread and blocks in the prompt; toForm asks for the camera
 * and starts the scanner, whose frames reach handleCodes. New texts collect in m_uniqueCodes,
 * while m_codeOverlays holds the outlines now on screen. fromForm writes the output, and perform
 * then drops the view and the outlines. The scanner calls back into the task until stopScanning,
 * so closing the card has to lead there.
 */
#include "tasks/media/KPTask_ScanBarcode.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "recognition/BarcodeScanner.h"
#include "recognition/BarcodeTypes.h"
#include "recognition/Camera.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "services/KPFeedbackSupport.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/media/KPScannerView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"
#include "utilities/KPBarCode.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ScanBarcode,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Scan Barcode", .taskFunctionName = "scanBarcode", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_ScanBarcode::m_scanMultipleCodes>("scanMultipleCodes")
        .form("Scan Multiple Codes", KPEditors::boolean(), 0, "NSNumber");
    table.group();
    table.field<&KPTask_ScanBarcode::m_needAddSwitchToHandleResult>("needAddSwitchToHandleResult")
        .form("Add/Update SWITCH to Handle Result", KPEditors::boolean(), 0, "NSNumber");
    table.field<&KPTask_ScanBarcode::m_addAllCases>("addAllCases")
        .form("Handle all Code Types", KPEditors::boolean(), 0, "NSNumber");
    b.conforms(KPTaskPromptDelegate::protocolName))
// clang-format on

namespace {
// The workflow type of background runs, where nothing can be shown.
constexpr int64_t backgroundTasksType = 8;
// How long the card stays after the first code in single mode, so the outline is seen.
constexpr double singleCodeFinishDelay = 0.5;
} // namespace

KPTask_ScanBarcode::KPTask_ScanBarcode() = default;
KPTask_ScanBarcode::~KPTask_ScanBarcode() = default;

const std::vector<const char*>& KPTask_ScanBarcode::codeTypes()
{
    static const std::vector<const char*> types { AVMetadataObjectTypeUPCECode, AVMetadataObjectTypeCode39Code,
        AVMetadataObjectTypeCode39Mod43Code, AVMetadataObjectTypeEAN13Code, AVMetadataObjectTypeEAN8Code,
        AVMetadataObjectTypeCode93Code, AVMetadataObjectTypeCode128Code, AVMetadataObjectTypePDF417Code,
        AVMetadataObjectTypeQRCode, AVMetadataObjectTypeAztecCode, AVMetadataObjectTypeInterleaved2of5Code,
        AVMetadataObjectTypeITF14Code, AVMetadataObjectTypeDataMatrixCode };
    return types;
}

// The field itself defaults to false, so the SWITCH option starts on only for tasks set up through
// here.
void KPTask_ScanBarcode::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    setNeedAddSwitchToHandleResult(true);
}

bool KPTask_ScanBarcode::isAvailable(int64_t tasksType) const
{
    return tasksType != backgroundTasksType;
}

// Must agree with fromForm, which outputs a list in multiple mode and a single KPBarCode
// otherwise.
RefPtr<KPVariableClass> KPTask_ScanBarcode::primaryVariableType() const
{
    if (m_scanMultipleCodes)
        return KPVariableClass::variableClass(&Array::staticClass(), &KPBarCode::staticClass());
    return KPVariableClass::variableClass(&KPBarCode::staticClass());
}

// Both lists are built on first use and shared by all tasks of this class, so a change to one
// would show in each of them.
RefPtr<Array> KPTask_ScanBarcode::listCases() const
{
    static const RefPtr<Array> allCases = [] {
        auto cases = Array::create();
        for (const char* type : codeTypes())
            cases->append(Value(String(type)));
        return Array::create(cases->items(), false);
    }();
    static const RefPtr<Array> shortCases = Array::create(
        { Value(String(AVMetadataObjectTypeQRCode)), Value(String(AVMetadataObjectTypeEAN13Code)), Value(String::empty()) }, false);
    return m_addAllCases ? allCases : shortCases;
}

// The SWITCH tests the type property of the output: a variable named "code" gives "code.type", and
// an unnamed one gives "input.type". False means no related task was wanted.
bool KPTask_ScanBarcode::updateOrCreateRelatedTasks()
{
    if (!m_needAddSwitchToHandleResult)
        return false;
    String output = localOutVariable().isEmpty() ? String("input") : localOutVariable();
    return KPTask_Switch::createOrUpdateSwitchForTask(*this, format("%@%@type", { Value(output), Value(".") }));
}

String KPTask_ScanBarcode::descriptionMarkup() const
{
    bool multiple = m_scanMultipleCodes;
    return format("Scan %@Bar/QR code%@ and assign %@ to <var>%@</var>",
        { Value(multiple ? "multiple " : ""), Value(multiple ? "s" : ""), Value(multiple ? "them" : "it"), Value(outVariableTitle()) });
}

KPTaskResult KPTask_ScanBarcode::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    m_cameraRefused = false;
    m_finishing = false;
    RunLoop::performOnMainAndWait([&] {
        m_scannerView = make<KPScannerView>();
        m_scannerView->setFrame({ { 0, 0 }, { 300, 300 } });
        m_scannerView->setClipsToBounds(true);
    });
    KPTaskPrompt::showAndWait(this, run, m_scannerView, this, parent.asRef<ViewController>());
    // Stops the scanner however the card was closed. The view and the outlines go together because
    // handleCodes checks only the view before it uses the outlines.
    RunLoop::performOnMainAndWait([&] {
        stopScanning();
        m_scannerView = nullptr;
        m_codeOverlays = nullptr;
    });
    // The alert closes the card by cancelling it, so this flag is what tells a refused camera from
    // a cancel by the person.
    if (m_cameraRefused)
        run->setTaskResult(KPTaskResult::Failed);
    return run->taskResult();
}

// A mandatory task starts with OK disabled, and handleCodes enables it at the first code. In
// single mode the button is hidden too, since handleCodes finishes the card itself.
void KPTask_ScanBarcode::taskPromptWillAppear(KPTaskPrompt& prompt)
{
    RefPtr<Button> ok = prompt.btnOK();
    if (!ok || !mandatory())
        return;
    if (!m_scanMultipleCodes)
        ok->setHidden(true);
    ok->setEnabled(false);
}

// The permission answer may come after the card is gone, so the prompt is held weakly and checked
// again along with the view. The task is held strongly, which keeps it alive until the answer
// arrives.
void KPTask_ScanBarcode::toForm(KPTaskPrompt& prompt)
{
    WeakPtr<KPTaskPrompt> weakPrompt(&prompt);
    RefPtr<KPTask_ScanBarcode> self(this);
    BarcodeScanner::requestCameraPermission([self, weakPrompt](bool granted) {
        RefPtr<KPTaskPrompt> prompt = weakPrompt.strongRef();
        if (!prompt || !self->m_scannerView)
            return;
        if (!granted) {
            self->showPermissionAlert(*prompt);
            return;
        }
        // Both tables must exist before the scanner starts, because handleCodes ignores frames
        // without m_uniqueCodes and writes to m_codeOverlays unchecked. Fresh tables also keep
        // codes of an earlier scan out of this one.
        self->m_uniqueCodes = Dictionary::create({});
        self->m_codeOverlays = Dictionary::create({});
        self->m_scanner = BarcodeScanner::create(self->m_scannerView->scannerView());
        String error;
        bool started = self->m_scanner->start(
            [self, weakPrompt](const std::vector<BarcodeScanner::Code>& codes) {
                RefPtr<KPTaskPrompt> shown = weakPrompt.strongRef();
                if (!shown)
                    return;
                std::vector<ScannedCode> scanned;
                scanned.reserve(codes.size());
                for (const auto& code : codes)
                    scanned.push_back({ code.text, code.type, code.bounds });
                self->handleCodes(*shown, scanned);
            },
            &error);
        if (!started) {
            Log::write("Scan Barcode: %@", { error });
            self->showPermissionAlert(*prompt);
            return;
        }
        self->m_scannerView->setDevice(self->m_scanner->captureDevice());
    });
}

// Outlines mirror the current frame, while m_uniqueCodes only grows. In multiple mode, a frame
// with A and B followed by one with B and C removes A's outline, moves B's and adds C's, and the
// count goes from 2 to 3.
void KPTask_ScanBarcode::handleCodes(KPTaskPrompt& prompt, const std::vector<ScannedCode>& codes)
{
    if (!m_uniqueCodes || !m_scannerView)
        return;
    // Outlines follow the codes in view: those that left lose theirs.
    auto inView = [&](const String& text) {
        return std::any_of(codes.begin(), codes.end(), [&](const ScannedCode& code) { return code.text == text; });
    };
    // Collected first, so that the table is not changed while it is being walked.
    std::vector<String> gone;
    for (const auto& entry : m_codeOverlays->entries()) {
        if (!inView(entry.first.string()))
            gone.push_back(entry.first.string());
    }
    for (const String& text : gone) {
        if (auto* outline = m_codeOverlays->get(Value(text)).as<View>())
            outline->removeFromSuperview();
        m_codeOverlays->remove(Value(text));
    }
    for (const auto& code : codes) {
        if (code.text.isEmpty())
            continue;
        // Outlines are keyed by text: two codes with the same text in one frame share an outline,
        // which ends up at the bounds of the later one.
        RefPtr<View> outline = m_codeOverlays->get(Value(code.text)).asRef<View>();
        if (!outline) {
            outline = make<View>();
            outline->setBackgroundColor(Color::create(1, 0, 0, 0.5));
            m_scannerView->addSubview(outline);
            m_codeOverlays->set(Value(code.text), Value(outline));
        }
        outline->setFrame(code.bounds);
    }
    for (const auto& code : codes) {
        // The text alone decides what is new, so the same text read again, even as another type,
        // is dropped and the first type stays.
        if (code.text.isEmpty() || m_uniqueCodes->contains(Value(code.text)))
            continue;
        KPFeedbackSupport::feedback(1);
        m_uniqueCodes->set(Value(code.text), Value(KPBarCode::codeWithCode(code.text, code.type)));
        if (auto ok = prompt.btnOK())
            ok->setEnabled(true);
        if (!m_scanMultipleCodes) {
            // Later frames can still bring new codes during the delay; the flag keeps them from
            // posting a second OK. The weak reference covers a card closed before the timer fires.
            if (!m_finishing) {
                m_finishing = true;
                WeakPtr<KPTaskPrompt> weakPrompt(&prompt);
                RunLoop::main().postAfter(RunLoop::Seconds(singleCodeFinishDelay), [weakPrompt] {
                    if (RefPtr<KPTaskPrompt> shown = weakPrompt.strongRef())
                        shown->doOK();
                });
            }
            break;
        }
        m_scannerView->setCodesCount(unsigned(m_uniqueCodes->count()));
    }
}

// Without a code the output variable is left untouched. Single mode takes the first entry, so a
// code added during the finishing delay does not replace the one that started it.
void KPTask_ScanBarcode::fromForm(KPTaskPrompt&)
{
    stopScanning();
    if (!m_uniqueCodes || m_uniqueCodes->isEmpty())
        return;
    // The table keeps the order in which the codes were found.
    if (m_scanMultipleCodes)
        setValueForOutVariable(Value(m_uniqueCodes->allValues()));
    else
        setValueForOutVariable(m_uniqueCodes->entries().begin()->second);
}

void KPTask_ScanBarcode::taskPromptCancelled(KPTaskPrompt&)
{
    stopScanning();
}

// Dropping the scanner matters as much as stopping it: the task holds the scanner, and the
// callback given to it holds the task. Later calls find null and do nothing.
void KPTask_ScanBarcode::stopScanning()
{
    if (m_scanner)
        m_scanner->stop();
    m_scanner = nullptr;
}

// Serves both a refused permission and a scanner that failed to start; with a camera present and
// no prohibition, the message is the general one. The card is cancelled only from the alert's
// callback, and the flag is set before that because perform reads it once the prompt returns.
void KPTask_ScanBarcode::showPermissionAlert(KPTaskPrompt& prompt)
{
    String message;
    if (BarcodeScanner::scanningProhibited())
        message = "This app does not have permission to use the camera.";
    else if (BarcodeScanner::cameraIsPresent())
        message = "An unknown error occurred.";
    else
        message = "This device does not have a camera.";
    m_cameraRefused = true;
    if (auto* run = runtimeContext().get())
        run->setFailMessage(message);
    WeakPtr<KPTaskPrompt> weakPrompt(&prompt);
    showMessageWithTitle(displayTitle(), message, [weakPrompt] {
        if (RefPtr<KPTaskPrompt> shown = weakPrompt.strongRef())
            shown->doCancel();
    });
}
