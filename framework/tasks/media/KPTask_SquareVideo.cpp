/*
 * Turns each video into a square one by handing it to VideoEditor::square, while the base class
 * KPVideoExportTask walks the input, shows progress and collects the written files.
 */
#include "tasks/media/KPTask_SquareVideo.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_SquareVideo,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Square Videos", .taskFunctionName = "squareVideos" }))
// clang-format on

int KPTask_SquareVideo::orientationForRotation(int rotation)
{
    // Folding into 0 to 359 first lets negative and over-full turns match: -90 becomes 270 and
    // gives 1, 450 becomes 90 and gives 0. Anything but a quarter turn, such as 45, counts as
    // upright.
    switch (((rotation % 360) + 360) % 360) {
    case 90:
        return 0;
    case 180:
        return 2;
    case 270:
        return 1;
    default:
        return 3;
    }
}

VideoEditor::Outcome KPTask_SquareVideo::exportVideo(const String& input, const String& output, const VideoEditor::Progress& progress, String* error)
{
    return VideoEditor::square(input, output, progress, error);
}

String KPTask_SquareVideo::descriptionMarkup() const
{
    return format("Square %@ video(s) and assign results to %@",
        { taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
