/*
 * Checks action icons as data and as pictures: storing and loading as JSON, equality, names,
 * cloning, where the image comes from, and how it looks when drawn. The data tests build icons,
 * send them through toJSON() and fromJSON() or clone(), and compare the fields that must survive.
 * The drawing tests take an icon's image, draw it with drawAsIconView(), pass the result through a
 * PNG file and sample pixels. App icons get their names from the directory of app entries, so a
 * test adds its entry there before asking for the name.
 */
#include "IconTestSupport.h"
#include "engine/KPLocalActionContext.h"
#include "image/GraphicsContext.h"
#include "model/KPAppActionIcon.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Dictionary.h"
#include "utilities/KPValueHolder.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace ImageTest;

namespace {

RefPtr<Color> hex(const char* text)
{
    return UIColorExtended::colorWithHexString(text);
}

// Clamps before scaling, so a channel of 1.3, as lightening can produce, becomes 255 and does not
// wrap around in eight bits. Rounds to the nearest step: 0.5 becomes 128.
PixelRGBA pixelOf(const Color& color)
{
    auto channel = [](double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    return { channel(color.red()), channel(color.green()), channel(color.blue()), channel(color.alpha()) };
}

String toJSON(const RefPtr<KPActionIcon>& icon)
{
    return KPJSONSerializer().serializeToString(icon, false);
}

// The class comes from the text's $class$ entry, so the object behind the returned base pointer
// may be of a more derived kind.
RefPtr<KPActionIcon> fromJSON(const String& text)
{
    return KPJSONSerializer().deSerializeFromString(text).asRef<KPActionIcon>();
}

// Draws an icon as the icon views show it, 60 points wide at scale 2: a glyph tinted over a rounded
// square of its background colour (flat or a vertical gradient from the lighter colour), inset by
// 12/60 of the width; any other icon's image fitted and clipped to a rounded rectangle.
RefPtr<Image> drawAsIconView(const KPActionIcon& icon, const Image& image, bool flat)
{
    constexpr double side = 60;
    // 60 * 14 / 60 gives a radius of 14 points.
    constexpr double radius = side * 14 / 60;
    GraphicsContext context({ side, side }, 2);
    Rect bounds { { 0, 0 }, { side, side } };
    if (icon.type() == KPActionIconTypeGlyph) {
        if (RefPtr<Color> background = icon.backgroundColor()) {
            // The clip is meant for the background alone. Restoring the state below lifts it again
            // before the glyph is drawn.
            context.saveState();
            context.clipToRoundedRect(bounds, radius);
            if (flat) {
                context.setFillColor(*background);
                context.fillRect(bounds);
            } else {
                // Position 0 is the top edge with the colour lightened 1.7 times, position 1 the
                // bottom edge with the plain background colour.
                context.drawLinearGradient({ side / 2, 0 }, { side / 2, side },
                    { { 0, UIColorExtended::lighter(*background, 1.7f) }, { 1, background } });
            }
            context.restoreState();
        }
        // An icon without a foreground colour is drawn in black.
        RefPtr<Color> tint = icon.foregroundColor() ? icon.foregroundColor() : Color::create(0, 0, 0);
        RefPtr<Image> tinted = UIImageExtended::imageWithTintColor(image, *tint);
        // 12 points on each side leave a square of 36. A glyph of 40 by 40 points is reduced to 36
        // by 36 and then placed at (12, 12); one that is not square is centred along its shorter
        // side.
        double inset = side * 12 / 60;
        Size fitted = UIImageExtended::fitImageSize(tinted->size(), { side - 2 * inset, side - 2 * inset });
        context.drawImage(*tinted, { { (side - fitted.width) / 2, (side - fitted.height) / 2 }, fitted });
    } else {
        // The radius is in the image's own points, before it is scaled into the bounds. A
        // 120-point picture gets 28, which turns into 14 once it is drawn 60 points wide.
        RefPtr<Image> rounded = UIImageExtended::roundedImage(image, static_cast<float>(image.size().width * 14 / 60));
        context.drawImage(*rounded, bounds);
    }
    return context.makeImage();
}

// Through PNG bytes and back, as a file would hold it.
RefPtr<Image> throughPNG(const RefPtr<Image>& image, const std::filesystem::path& file)
{
    RefPtr<Data> png = ImageCodec::encodePNG(*image);
    EXPECT_TRUE(png);
    FileSystem::writeAtomically(String(file.string()), png->span());
    return ImageCodec::decode(FileSystem::readFile(String(file.string()))->span());
}

// Counts in pixels, not points, so on an image of scale 2 the numbers are twice the layout's. The
// right and bottom edges are left out: a width of 10 from 0 covers columns 0 to 9. The rectangle
// must lie within the image, since nothing here trims it.
int countPixels(const Image& image, Rect pixels, PixelRGBA color)
{
    int count = 0;
    for (int y = int(pixels.origin.y); y < int(pixels.origin.y + pixels.size.height); ++y) {
        for (int x = int(pixels.origin.x); x < int(pixels.origin.x + pixels.size.width); ++x)
            count += near(image.bitmap().pixel(x, y), color, 3) ? 1 : 0;
    }
    return count;
}

} // namespace

// Compares the stored text literally, which fixes the order of the keys, the number formats and
// the leaving out of unset fields. Loading that text and storing it again must give the same text.
TEST_F(IconTest, EveryKindIsStoredAndLoadedToTheSameText)
{
    String photoName = KPValueHolder::newUUID() + ".png";
    auto plain = KPActionIcon::iconWithFileName("plain.png", KPActionIconTypeGlyph);
    plain->setForegroundColor(hex("FF0000"));
    auto glyph = KPCustomActionIcon::iconWithFileName("769-male.png", hex("FFFFFF"), hex("2B6CC4"));
    glyph->setFlat(true);
    auto photo = make<KPPhotoActionIcon>();
    photo->setFileName(photoName);
    photo->setScale(1.5);
    photo->setOffset({ 10, 20 });
    auto contact = KPContactActionIcon::entryWithVariable("a:person", 2, { 3, 4 });
    contact->setFileName(photoName);
    // Must be in the directory before the app icon is loaded, because the text holds just the file
    // name and the display name Files is looked up.
    directory->builtIn.push_back(make<FakeAppEntry>("folder", "Files", true));
    auto app = KPAppActionIcon::iconWithAppDirectoryEntry(directory->builtIn[0]);

    struct Case {
        RefPtr<KPActionIcon> icon;
        // The whole text to be stored. Colours are written as channels from 0 to 1 in single
        // precision: 2B is 43, and 43 / 255 appears as 0.16862746.
        std::string expected;
    } cases[] = {
        { plain,
            R"J({"$class$":"KPActionIcon","fileName":"plain.png","type":1,"foregroundColor":"UIColor(1.00000000, 0.00000000, 0.00000000, 1.00000000)"})J" },
        { glyph,
            R"J({"$class$":"KPCustomActionIcon","fileName":"769-male.png","type":1,"foregroundColor":"UIColor(1.00000000, 1.00000000, 1.00000000, 1.00000000)","backgroundColor":"UIColor(0.16862746, 0.42352942, 0.76862746, 1.00000000)","flat":true})J" },
        { photo,
            R"J({"$class$":"KPPhotoActionIcon","fileName":")J" + photoName.utf8()
                + R"J(","type":3,"scale":1.5,"offset":"CGPoint(10.000000, 20.000000)"})J" },
        { contact,
            R"J({"$class$":"KPContactActionIcon","fileName":")J" + photoName.utf8()
                + R"J(","type":2,"scale":2.0,"offset":"CGPoint(3.000000, 4.000000)"})J" },
        { app, R"J({"$class$":"KPAppActionIcon","fileName":"folder","type":0})J" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        String text = toJSON(c.icon);
        EXPECT_EQ(text.utf8(), c.expected);
        RefPtr<KPActionIcon> loaded = fromJSON(text);
        ASSERT_TRUE(loaded);
        // Compares the addresses of the class records, so a loaded object of a base class would
        // not pass.
        EXPECT_EQ(&loaded->classInfo(), &c.icon->classInfo());
        EXPECT_TRUE(loaded->isEqual(*c.icon));
        EXPECT_EQ(loaded->type(), c.icon->type());
        EXPECT_EQ(toJSON(loaded), text);
    }
    // Equality looks at class and file name alone, so the checks in the loop would not notice a
    // lost colour in the loaded object. The kind's own fields are therefore read one by one from
    // here on.
    auto loadedGlyph = Value(fromJSON(toJSON(glyph))).asRef<KPCustomActionIcon>();
    EXPECT_TRUE(loadedGlyph->flat());
    EXPECT_TRUE(loadedGlyph->backgroundColor()->isEqual(*hex("2B6CC4")));
    auto loadedPhoto = Value(fromJSON(toJSON(photo))).asRef<KPPhotoActionIcon>();
    EXPECT_EQ(loadedPhoto->scale(), 1.5f);
    EXPECT_EQ(loadedPhoto->offset(), (Point { 10, 20 }));
    EXPECT_TRUE(Value(fromJSON(toJSON(contact))).asRef<KPContactActionIcon>()->variable().isEmpty())
        << "the variable is found again, not stored";
    EXPECT_EQ(Value(fromJSON(toJSON(app))).asRef<KPAppActionIcon>()->displayName(), "Files");
}

// The same store class name is set on three kinds of icon, but only the custom glyph is written
// under it; photo and contact icons keep their own class names. The last two checks show that a
// null colour leaves its key out instead of storing an empty value.
TEST_F(IconTest, StoreClassNamesReplaceOnlyTheirOwnKindsName)
{
    auto glyph = KPCustomActionIcon::iconWithFileName("769-male.png", nullptr, nullptr);
    auto photo = make<KPPhotoActionIcon>();
    auto contact = make<KPContactActionIcon>();
    for (const auto& icon : std::vector<RefPtr<KPActionIcon>> { glyph, photo, contact })
        icon->setStoreClassName("KPWActionIcon");
    EXPECT_EQ(glyph->store({})->get("$class$"), Value("KPWActionIcon"));
    EXPECT_EQ(photo->store({})->get("$class$"), Value("KPPhotoActionIcon"));
    EXPECT_EQ(contact->store({})->get("$class$"), Value("KPContactActionIcon"));
    EXPECT_FALSE(glyph->store({})->contains("foregroundColor"));
    EXPECT_FALSE(glyph->store({})->contains("backgroundColor"));
}

// Colours and type play no part in equality: a and b differ in both and are still equal, with
// equal hashes. Class does, and in both directions, so a plain icon with the same file name is
// different. An icon without a file name hashes to 0 and equals another without one.
TEST_F(IconTest, IconsAreEqualByClassAndFileName)
{
    auto a = KPCustomActionIcon::iconWithFileName("1-a.png", hex("FFFFFF"), hex("000000"));
    auto b = KPCustomActionIcon::iconWithFileName("1-a.png", hex("000000"), nullptr);
    b->setType(KPActionIconTypeAppIcon);
    auto plain = KPActionIcon::iconWithFileName("1-a.png", KPActionIconTypeGlyph);
    auto other = KPCustomActionIcon::iconWithFileName("2-b.png", hex("FFFFFF"), hex("000000"));
    auto unnamed = make<KPActionIcon>();
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*plain));
    EXPECT_FALSE(plain->isEqual(*a));
    EXPECT_FALSE(a->isEqual(*other));
    EXPECT_TRUE(unnamed->isEqual(*make<KPActionIcon>()));
    EXPECT_EQ(unnamed->hash(), 0u);
}

// The name is built from the file name: the extension goes, and so does everything up to the first
// dash, whether it is a number or not, so a-b-c.png becomes B C. In these cases the words of glyph
// names get capitals while app icon names keep their case, as mixedCase shows. Contact icons have
// a fixed name, and app icons use their directory entry.
TEST_F(IconTest, DisplayNamesComeFromFileNames)
{
    directory->userAdded.push_back(make<FakeAppEntry>("my-app", "My App", false));
    struct Case {
        RefPtr<KPActionIcon> icon;
        const char* expected;
    } cases[] = {
        { KPActionIcon::iconWithFileName("856-lightning-bolt-selected.png", KPActionIconTypeGlyph),
            "Lightning Bolt Selected" },
        { KPActionIcon::iconWithFileName("769-male.png", KPActionIconTypeGlyph), "Male" },
        { KPActionIcon::iconWithFileName("Icons/foo.png", KPActionIconTypeAppIcon), "foo" },
        { KPActionIcon::iconWithFileName("a-b-c.png", KPActionIconTypeGlyph), "B C" },
        { KPActionIcon::iconWithFileName("some-mixedCase", KPActionIconTypeAppIcon), "mixedCase" },
        { make<KPContactActionIcon>(), "Contact Photo" },
        { KPActionIcon::iconWithFileName<KPAppActionIcon>("my-app", KPActionIconTypeAppIcon), "My App" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.icon->displayName(), c.expected);

    auto icon = KPActionIcon::iconWithFileName("1-one.png", KPActionIconTypeGlyph);
    // Asked once before the file name changes, so that a display name kept from the first call
    // would show up in the check below.
    EXPECT_EQ(icon->displayName(), "One");
    icon->setFileName("2-two.png");
    EXPECT_EQ(icon->displayName(), "Two");
    // The description uses the bare name without capitals, followed by foreground and background
    // colour.
    EXPECT_EQ(KPCustomActionIcon::iconWithFileName("769-male.png", hex("FFFFFF"), hex("2B6CC4"))->description(),
        "male, (FFFFFF, 2B6CC4)");
}

// A clone is not a full copy, and the kinds differ in what they carry over. A custom glyph keeps
// its colours and flat flag but not its glyph symbols; a plain icon keeps its type and loses its
// foreground colour; a contact icon keeps its variable, scale and offset.
TEST_F(IconTest, ClonesKeepWhatTheirKindKeeps)
{
    auto glyph = KPCustomActionIcon::iconWithFileName("769-male.png", hex("FFFFFF"), hex("2B6CC4"));
    glyph->setFlat(true);
    glyph->setGlyphSymbols("★");
    auto glyphCopy = glyph->clone();
    // The cast checks that clone() made an object of the same kind and not just a base icon.
    auto* glyphClone = dynamic_cast<KPCustomActionIcon*>(glyphCopy.get());
    ASSERT_TRUE(glyphClone);
    EXPECT_TRUE(glyphClone->flat());
    EXPECT_TRUE(glyphClone->foregroundColor()->isEqual(*hex("FFFFFF")));
    EXPECT_TRUE(glyphClone->glyphSymbols().isNull());

    auto plain = KPActionIcon::iconWithFileName("plain.png", KPActionIconTypeGlyph);
    plain->setForegroundColor(hex("FFFFFF"));
    plain->setIcon(solidImage(2, 2, red));
    auto plainCopy = plain->clone();
    auto* plainClone = dynamic_cast<KPActionIcon*>(plainCopy.get());
    EXPECT_FALSE(plainClone->foregroundColor());
    EXPECT_EQ(plainClone->type(), KPActionIconTypeGlyph);

    auto contact = KPContactActionIcon::entryWithVariable("a:person", 2, { 3, 4 });
    auto contactCopy = contact->clone();
    auto* contactClone = dynamic_cast<KPContactActionIcon*>(contactCopy.get());
    ASSERT_TRUE(contactClone);
    EXPECT_EQ(contactClone->variable(), "a:person");
    EXPECT_EQ(contactClone->scale(), 2.f);
    EXPECT_EQ(contactClone->offset(), (Point { 3, 4 }));
    EXPECT_EQ(contactClone->type(), KPActionIconTypeContactPhoto);

    // A contact icon offers a glyph to show when it has no photo; a photo icon offers none.
    auto empty = contact->emptyActionIcon();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->fileName(), "769-male.png");
    EXPECT_FALSE(make<KPPhotoActionIcon>()->emptyActionIcon());
}

// With a loader set, the image comes from the loader even though a bundled file has the same name.
TEST_F(IconTest, ALoaderReplacesTheIconStore)
{
    auto loader = make<CountingLoader>();
    auto glyph = KPCustomActionIcon::iconWithFileName("769-male.png", nullptr, nullptr);
    glyph->setActionIconLoader(loader);
    EXPECT_FALSE(glyph->icon()) << "the glyph is in the bundle, but the loader answers";
    EXPECT_FALSE(glyph->icon());
    // A failed request is not remembered, so two requests mean two calls. Once an image has come
    // back it is kept: the third call delivers it and the request after that is served without a
    // fourth.
    EXPECT_EQ(loader->calls, 2) << "a missing image is asked for again";

    loader->image = solidImage(30, 30, red, 2);
    RefPtr<Image> image = glyph->icon();
    ASSERT_TRUE(image);
    // The loader's image has scale 2. The same pixels at scale 1.5 cover 2 / 1.5 = 1.33 times as
    // many points.
    EXPECT_EQ(image->scale(), 1.5) << "glyphs are shown a third larger";
    EXPECT_EQ(glyph->icon().get(), image.get());
    EXPECT_EQ(loader->calls, 3);

    // Objects that are no loaders are not kept as one.
    glyph->setActionIconLoader(make<FakeAppEntry>());
    EXPECT_FALSE(glyph->actionIconLoader());
}

// The icon keeps its image once it has been read, so a file replaced in the store goes unnoticed.
// Setting the file name drops the kept image, even when the name is the same as before.
TEST_F(IconTest, SettingTheFileNameAgainReadsTheImageAnew)
{
    String name = KPValueHolder::newUUID() + ".png";
    auto photo = KPActionIcon::iconWithFileName<KPPhotoActionIcon>(name, KPActionIconTypePhoto);
    // Finding nothing is not kept either: as soon as the file is stored, the next request returns
    // it.
    EXPECT_FALSE(photo->icon());
    KPIconDataSource::storeIcon(*solidImage(4, 4, red), name, KPActionIconTypePhoto);
    EXPECT_TRUE(near(photo->icon()->bitmap().pixel(1, 1), red));
    KPIconDataSource::storeIcon(*solidImage(4, 4, blue), name, KPActionIconTypePhoto);
    EXPECT_TRUE(near(photo->icon()->bitmap().pixel(1, 1), red)) << "cached";
    photo->setFileName(name);
    EXPECT_TRUE(near(photo->icon()->bitmap().pixel(1, 1), blue));
}

// The icon searches the action's variables for a contact the first time it finds one, then stays
// with it. A search without a result leaves variable and title unset, so the same icon can succeed
// later, as it does here once contacts are added.
TEST_F(IconTest, ContactIconsFindTheirContactAmongTheActionsVariables)
{
    auto context = KPLocalActionContext::initWithActionUID(KPValueHolder::newUUID());
    context->setValueForVariable("a:note", "text");
    auto icon = make<KPContactActionIcon>();
    EXPECT_FALSE(icon->imageForAction(context));
    EXPECT_TRUE(icon->variable().isEmpty());
    EXPECT_TRUE(icon->title().isNull());

    // Found directly or through a value holder; the first one in the variables' order counts.
    auto holder = KPValueHolder::holderWithId(KPValueHolder::newUUID());
    holder->setValue(make<FakeContact>("Ada", solidImage(4, 4, green)));
    context->setValueForVariable("a:friend", holder);
    context->setValueForVariable("a:other", make<FakeContact>("Bob", solidImage(4, 4, red)));
    auto action = make<FakeAction>();
    action->context = context;
    // The image can be requested through an action, as here, or directly through a context, as at
    // the start of the test.
    RefPtr<Image> photo = icon->imageForAction(action);
    ASSERT_TRUE(photo);
    EXPECT_TRUE(near(photo->bitmap().pixel(1, 1), green));
    EXPECT_EQ(icon->variable(), "a:friend");
    EXPECT_EQ(icon->title(), "Ada");

    // Once found, the contact stays, whatever the variable holds later.
    context->setValueForVariable("a:friend", make<FakeContact>("Cy", solidImage(4, 4, blue)));
    EXPECT_TRUE(near(icon->imageForAction(action)->bitmap().pixel(1, 1), green));
    // A fresh icon reads the named variable.
    auto named = KPContactActionIcon::entryWithVariable("a:other", 0, {});
    // Returns Bob's red picture although a:friend also holds a contact, because a variable named
    // beforehand is used instead of a search.
    EXPECT_TRUE(near(named->imageForAction(context)->bitmap().pixel(1, 1), red));
    EXPECT_FALSE(make<KPPhotoActionIcon>()->imageForAction(context));
}

// Draws a glyph on a 40-point square at scale 2, which makes 80 pixels. Unlike in the icon views,
// the background is not rounded here: the pixel at (2, 2) already has its colour.
TEST_F(IconTest, GlyphsAreDrawnOverTheirBackgroundColour)
{
    auto glyph = KPIconDataSource::iconWithName("769-male.png", KPActionIconTypeGlyph);
    ASSERT_TRUE(glyph);
    RefPtr<Color> background = hex("FF0000");
    // No foreground colour is given, so the glyph keeps its black shapes, which the counts below
    // look for.
    RefPtr<Image> drawn = KPCustomActionIcon::imageWithGlyph(glyph.get(), { 40, 40 }, nullptr, background.get());
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->scale(), 2);
    EXPECT_EQ(drawn->pixelWidth(), 80);
    EXPECT_TRUE(near(drawn->bitmap().pixel(2, 2), red));
    // The glyph (black shapes, 30 points) sits unscaled in the middle: 5 points of background around it.
    EXPECT_EQ(countPixels(*drawn, { { 0, 0 }, { 80, 10 } }, black), 0);
    // The band around the glyph is (40 - 30) / 2 = 5 points, or 10 pixels, and must be free of
    // black along the top and the left side.
    EXPECT_EQ(countPixels(*drawn, { { 0, 0 }, { 10, 80 } }, black), 0);
    EXPECT_GT(countPixels(*drawn, { { 20, 20 }, { 40, 40 } }, black), 100);
    // Without a glyph there is no image at all, not even a plain square of the background colour.
    EXPECT_FALSE(KPCustomActionIcon::imageWithGlyph(nullptr, { 40, 40 }, nullptr, background.get()));
}

// Takes each kind of icon from its image to a PNG file and back. Corners must be transparent and
// the colours inside must match the source, so tinting, clipping and encoding are checked
// together.
TEST_F(IconTest, EveryKindIsDrawnToPNG)
{
    // A glyph, white on blue, flat and with a gradient.
    for (bool flat : { true, false }) {
        SCOPED_TRACE(flat);
        auto icon = KPCustomActionIcon::iconWithFileName("769-male.png", hex("FFFFFF"), hex("2B6CC4"));
        icon->setFlat(flat);
        RefPtr<Image> image = icon->icon();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 60) << "the 2x file on a 2x screen";
        // 60 pixels at scale 1.5 are 40 points, so drawAsIconView() has to shrink the glyph to its
        // 36-point square.
        EXPECT_EQ(image->scale(), 1.5);
        RefPtr<Image> drawn = throughPNG(drawAsIconView(*icon, *image, flat), root() / "glyph.png");
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->pixelWidth(), 120);
        EXPECT_TRUE(near(drawn->bitmap().pixel(0, 0), clear)) << "rounded corner";
        PixelRGBA blueBackground = pixelOf(*hex("2B6CC4"));
        // Both samples are taken in the middle column, 3 pixels from the top and from the bottom
        // edge. The glyph starts 24 pixels in, so these points show background alone.
        PixelRGBA top = drawn->bitmap().pixel(60, 3);
        PixelRGBA bottom = drawn->bitmap().pixel(60, 116);
        if (flat) {
            EXPECT_TRUE(near(top, blueBackground));
            EXPECT_TRUE(near(bottom, blueBackground));
        } else {
            // The margin is 6 here instead of the usual one, because the gradient has already
            // moved on a little by the third pixel row.
            EXPECT_TRUE(near(top, pixelOf(*UIColorExtended::lighter(*hex("2B6CC4"), 1.7f)), 6));
            EXPECT_TRUE(near(bottom, blueBackground, 6));
        }
        EXPECT_GT(countPixels(*drawn, { { 24, 24 }, { 72, 72 } }, white), 200) << "the tinted glyph";
        // No black may be left in the glyph's area, which shows that the tint replaced the
        // original shapes and was not drawn on top of part of them.
        EXPECT_EQ(countPixels(*drawn, { { 24, 24 }, { 72, 72 } }, black), 0);
    }

    // A built-in app's icon from the bundle.
    directory->builtIn.push_back(make<FakeAppEntry>("folder", "Files", true));
    auto app = KPAppActionIcon::iconWithAppDirectoryEntry(directory->builtIn[0]);
    RefPtr<Image> appImage = app->icon();
    ASSERT_TRUE(appImage);
    EXPECT_EQ(appImage->pixelWidth(), 120);

    // A cropped photo and a contact photo.
    String actionUID = KPValueHolder::newUUID();
    // Stored under the same file name the photo icon is given below; that name is the sole link
    // between the two.
    KPIconDataSource::storeIcon(*twoColourImage(120, 120), actionUID + ".png", KPActionIconTypePhoto);
    auto photo = KPActionIcon::iconWithFileName<KPPhotoActionIcon>(actionUID + ".png", KPActionIconTypePhoto);
    auto context = KPLocalActionContext::initWithActionUID(KPValueHolder::newUUID());
    context->setValueForVariable("a:person", make<FakeContact>("Ada", solidImage(120, 120, green)));
    auto contact = make<KPContactActionIcon>();

    struct Case {
        const char* name;
        RefPtr<KPActionIcon> icon;
        RefPtr<Image> image;
        // Expected colours at a quarter and at three quarters of the width. The app icon's come
        // from its own image, which is 120 pixels wide like the drawing, so the same coordinates
        // apply to both.
        PixelRGBA left;
        PixelRGBA right;
    } cases[] = {
        { "app", app, appImage, appImage->bitmap().pixel(30, 60), appImage->bitmap().pixel(90, 60) },
        { "photo", photo, photo->icon(), red, blue },
        { "contact", contact, contact->imageForAction(context), green, green },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.image);
        // These icons are not glyphs, so the flat argument makes no difference to how they are
        // drawn.
        RefPtr<Image> drawn
            = throughPNG(drawAsIconView(*c.icon, *c.image, false), root() / (std::string(c.name) + ".png"));
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(near(drawn->bitmap().pixel(0, 0), clear)) << "rounded corner";
        // A margin of 4 allows for small changes from scaling the picture into the 60-point
        // square.
        EXPECT_TRUE(near(drawn->bitmap().pixel(30, 60), c.left, 4));
        EXPECT_TRUE(near(drawn->bitmap().pixel(90, 60), c.right, 4));
    }
}
