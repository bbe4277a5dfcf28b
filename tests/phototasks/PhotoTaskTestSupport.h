/*
 * Runs a single photo task inside a small two-step action and hands back its output variable, its
 * result and the fail message. The helpers around it make small patterned images, encode them as
 * JPEG with or without metadata, and put photos and videos with chosen creation dates into the
 * shared library. The privacy status and the system scope outlive a single test, so the fixture
 * resets them around its tests. A test normally fills the library first, then calls runTask and
 * compares the Outcome.
 */
#pragma once

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "model/KPAction.h"
#include "photos/PhotoLibrary.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/AuxiliaryDataSample.h"
#include "support/FlowTestSupport.h"
#include "support/TestSupport.h"
#include "utilities/KPImageValueHolder.h"
#include <string>
#include <vector>

namespace PhotoTest {

using namespace Orvex;

// A data root of its own (with its photo library), photo access granted.
class PhotoTaskTest : public OrvexTest::FlowTest {
public:
    // The system scope ("s:newPhotoDates") starts empty with the data root.
    PhotoTaskTest() { KPSystemActionContext::reset(); }
    ~PhotoTaskTest() override
    {
        // A test may have set another status; restoring it here works even when a failed assertion
        // left the test body early.
        PrivacyAccess::setStatus(PrivacyAccess::Kind::Photos, PrivacyAccess::Status::Authorized);
        KPSystemActionContext::reset();
    }

    struct Outcome {
        Value value;
        // Stays -1 when nothing ended in the run; the tests expect 0 for success and 1 for
        // failure.
        int64_t result { -1 };
        String failMessage;
    };

    // Runs the task alone with its input in "source", further variables set first, its output in
    // "result"; the action may reach the photo library.
    static Outcome runTask(const RefPtr<KPTask>& task, const Value& input,
        std::vector<std::pair<const char*, Value>> variables = {})
    {
        if (task->takesInput())
            task->setLocalInVariable("source");
        task->setLocalOutVariable("result");
        // Appended last, so the input wins over a "source" among the variables; with an empty
        // input nothing is added.
        if (input)
            variables.emplace_back("source", input);
        // Runs as the first step, so the variables exist before the task reads them. The lambda
        // keeps its own copy of the list.
        auto setter = FlowProbe::create("set", [variables](KPRuntimeActionContext& context, FlowProbe&) {
            for (const auto& [name, value] : variables)
                context.setValueForVariable(String(name), value);
            return 0;
        });
        auto action = makeAction({ setter, task });
        action->setAccessGranted(Array::create({ Value(int64_t(1)), Value(int64_t(13)) }));
        auto run = FlowTest::run(action);
        Outcome outcome;
        outcome.value = run->variable("result");
        // The task is the last step, so once it has ended the last entry is its result, not the
        // probe's 0.
        outcome.result = run->recorder.ended.empty() ? -1 : run->recorder.ended.back().second;
        outcome.failMessage = run->context->failMessage();
        return outcome;
    }

    // w × h pixels, each from its position and the seed, so that two images differ.
    static RefPtr<Image> patternImage(int width, int height, int seed = 0)
    {
        auto bitmap = Bitmap::create(width, height);
        for (int y = 0; y < height; ++y) {
            // Channels wrap at 256. Pixel (2, 3) is { 14, 15, 0 } with seed 0 and { 15, 16, 3 }
            // with seed 1.
            for (int x = 0; x < width; ++x)
                bitmap->setPixel(x, y, { uint8_t(x * 7 + seed), uint8_t(y * 5 + seed), uint8_t(seed * 3), 255 });
        }
        return Image::create(bitmap, 1);
    }
    static RefPtr<Data> jpegBytes(int width, int height, const Dictionary* metadata = nullptr, int seed = 0)
    {
        auto image = patternImage(width, height, seed);
        if (metadata)
            return ImageProperties::encode(*image, ImageFormat::JPEG, 0.9, *metadata);
        return ImageCodec::encode(*image, ImageFormat::JPEG, 0.9);
    }
    static RefPtr<KPImageValueHolder> jpegHolder(const RefPtr<Dictionary>& metadata, int seed = 0)
    {
        // Null metadata is fine: jpegBytes then takes its plain encoding path.
        return KPImageValueHolder::holderWithImageData(jpegBytes(8, 6, metadata.get(), seed), "public.jpeg", 0);
    }
    static RefPtr<Dictionary> gpsMetadata(double latitude, const char* latitudeRef, double longitude, const char* longitudeRef)
    {
        return Dictionary::create({ { "{GPS}",
            Dictionary::create({ { "Latitude", Value(latitude) }, { "LatitudeRef", latitudeRef },
                { "Longitude", Value(longitude) }, { "LongitudeRef", longitudeRef }, { "Altitude", Value(35.0) } }) } });
    }
    static RefPtr<Dictionary> auxiliaryData(int width, int height, int seed)
    {
        return OrvexTest::auxiliaryDataSample(width, height, seed);
    }

    static PhotoLibrary& library() { return PhotoLibrary::sharedPhotoLibrary(); }
    static RefPtr<PhotoAsset> addPhoto(Date created, const String& burst = {}, int seed = 0)
    {
        auto bytes = jpegBytes(8, 6, nullptr, seed);
        PhotoLibrary::NewAsset photo;
        // Copies the bytes, so the asset does not depend on the encoded data, which goes away on
        // return.
        photo.bytes.assign(bytes->span().begin(), bytes->span().end());
        photo.creationDate = created;
        photo.burstIdentifier = burst;
        return library().addAsset(std::move(photo));
    }
    static RefPtr<PhotoAsset> addVideo(Date created)
    {
        PhotoLibrary::NewAsset video;
        // Holds no frames; the asset counts as a video through the mediaType set below.
        video.bytes = { 0, 0, 0, 24, 'f', 't', 'y', 'p' };
        video.originalFileName = "clip.mov";
        video.creationDate = created;
        video.mediaType = PhotoAsset::Video;
        return library().addAsset(std::move(video));
    }
};

} // namespace PhotoTest
