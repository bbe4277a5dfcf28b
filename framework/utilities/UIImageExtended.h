#pragma once

#include "image/Image.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"

// Keys of the auxiliary data dictionary handed between images, holders and tasks.
inline constexpr const char* KEY_IMAGE_DISPARITY_DATA = "imageDisparityData";
inline constexpr const char* KEY_IMAGE_MATTE_EFFECTS_DATA = "imageMatteEffectsData";

// Drawing, fitting, conversion and metadata operations on images. Sizes are in points; a scale of 0
// or less means the main screen's. Unless said otherwise an operation draws into a new transparent
// context and answers the image made from it. Nothing throws: failures answer nil.
namespace UIImageExtended {

using Orvex::Color;
using Orvex::Data;
using Orvex::Dictionary;
using Orvex::Image;
using Orvex::Rect;
using Orvex::RefPtr;
using Orvex::Size;
using Orvex::String;
using Orvex::Value;

// Drawing.
RefPtr<Image> imageWithTintColor(const Image&, const Color& tint, const Color* background = nullptr);
RefPtr<Image> imageMask(Size, Rect maskRect, double radius);
RefPtr<Image> darkenImage(const Image&);
RefPtr<Image> resizeImage(const Image&, Size, double scale);
RefPtr<Image> resizeCanvas(const Image&, Size, double scale);
// The image itself when it already fits the size, else resized to fit it.
RefPtr<Image> resizeImageToFit(const RefPtr<Image>&, Size, double scale);
inline RefPtr<Image> resizeImageToFitSize(const RefPtr<Image>& image, Size size, double scale)
{
    return resizeImageToFit(image, size, scale);
}
RefPtr<Image> cropImage(const Image&, Rect);
RefPtr<Image> combinedImage(const Image&, const Image& other);
RefPtr<Image> stitchImageHorizontally(const Image&, const Image& other);
RefPtr<Image> stitchImageVertically(const Image&, const Image& other);
RefPtr<Image> decoratedImage(const Image&, const Image& decoration);
RefPtr<Image> imageWithColor(const Color&, Size);
RefPtr<Image> imageWithColor(const Color&);
RefPtr<Image> solidColorImage(const Color&, Size);
RefPtr<Image> roundedImage(const Image&, float radius);
RefPtr<Image> defaultRoundedImage(const Image&);
RefPtr<Image> templateImage(const Image&);

// Sizes and colours.
// The image size scaled to fit inside the target, keeping its proportions.
Size fitImageSize(Size imageSize, Size target);
Size fitSize(const Image&, Size target);
double width(const Image&);
double height(const Image&);
RefPtr<Color> averageColor(const Image&);
// The PNG data in Base64, in lines of 76 characters separated by CR LF.
String asBase64EncodedString(const Image&);

// Values to images and names. Texts and file links name files only in the system's own folders (a text
// is never fetched as a link); the image cache is asked before a link value is downloaded. An image holder gives up its decoded image after
// handing it out.
RefPtr<Image> imageWithValue(const Value&);
// A link's or a text's last path component, or a data or image holder's name.
String imageNameForValue(const Value&);

// Metadata and auxiliary data.
RefPtr<Dictionary> metadata(const Image&);
RefPtr<Dictionary> metadata(const Data&);
RefPtr<Dictionary> disparityData(const Data&);
RefPtr<Dictionary> matteData(const Data&);
RefPtr<Data> addMetaData(const Image&, const Dictionary* metadata);
RefPtr<Data> addMetadata(const RefPtr<Data>&, const Dictionary* metadata);
// The data with the metadata written in and, for HEIF, the depth and matte images replaced by the given
// ones (one 8-bit component each). Data that cannot take them is answered as written so far, logged.
RefPtr<Data> alterImageData(
    const RefPtr<Data>&, const Dictionary* metadata, const Dictionary* disparityData, const Dictionary* matteData);
RefPtr<Dictionary> imageMetadata(const Value&);
// The disparity and matte data under their keys: an image holder's own, else read from the bytes the
// value stands for (a link, a text, data, a data holder); nil for other values.
RefPtr<Dictionary> imageAuxiliaryData(const Value&);
// An image holder takes the metadata (or its own extended with it) and is answered; any other value
// that gives an image answers a new JPEG holder of it with the metadata; otherwise, or without
// metadata, the value itself.
Value updateImageMetadata(const Value&, const RefPtr<Dictionary>& metadata, bool replace);
// The same for the auxiliary data dictionary; a new holder is of HEIF. Replacing clears a kind the
// dictionary leaves out; extending keeps it.
Value updateImageAuxiliaryData(const Value&, const RefPtr<Dictionary>& auxiliaryData, bool replace);

} // namespace UIImageExtended
