/*
 * Gives names to uniform type identifier strings, so that code can pass a constant instead of
 * retyping the literal. The values are plain C strings with no logic behind them: which type
 * conforms to which, and the extensions and MIME types that belong to each, are questions for
 * TypeDatabase. Being inline constexpr, each constant is one object however many sources include
 * the header. Using == on two of them compares addresses, so compare the contents, without regard
 * to case, as the database does.
 */
#pragma once

// The platform's uniform type identifiers that the system names by constant.
namespace Orvex {

// Broad types that others descend from. Test against them with TypeDatabase::conformsTo, since
// plain equality misses descendants: public.jpeg is public.data only by descent.
inline constexpr const char* kUTTypeItem = "public.item";
inline constexpr const char* kUTTypeContent = "public.content";
inline constexpr const char* kUTTypeData = "public.data";
inline constexpr const char* kUTTypeCompositeContent = "public.composite-content";

inline constexpr const char* kUTTypeText = "public.text";
inline constexpr const char* kUTTypePlainText = "public.plain-text";
inline constexpr const char* kUTTypeUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* kUTTypeUTF16ExternalPlainText = "public.utf16-external-plain-text";
// Not interchangeable with the external form above: the two differ in the byte order assumed when
// the text has no byte-order mark.
inline constexpr const char* kUTTypeUTF16PlainText = "public.utf16-plain-text";
inline constexpr const char* kUTTypeRTF = "public.rtf";
inline constexpr const char* kUTTypeHTML = "public.html";
inline constexpr const char* kUTTypeXML = "public.xml";
inline constexpr const char* kUTTypeJSON = "public.json";
inline constexpr const char* kUTTypeSourceCode = "public.source-code";
inline constexpr const char* kUTTypeCSource = "public.c-source";
inline constexpr const char* kUTTypeObjectiveCSource = "public.objective-c-source";
inline constexpr const char* kUTTypeCPlusPlusSource = "public.c-plus-plus-source";
inline constexpr const char* kUTTypeObjectiveCPlusPlusSource = "public.objective-c-plus-plus-source";
inline constexpr const char* kUTTypeCHeader = "public.c-header";
inline constexpr const char* kUTTypeCPlusPlusHeader = "public.c-plus-plus-header";
// The prefix cannot be worked out from the constant's name: this value does not begin with
// "public." as the other source types do, so look values up here rather than building them.
inline constexpr const char* kUTTypeJavaSource = "com.sun.java-source";

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeJPEG = "public.jpeg";
inline constexpr const char* kUTTypePNG = "public.png";
inline constexpr const char* kUTTypeTIFF = "public.tiff";
inline constexpr const char* kUTTypeJPEG2000 = "public.jpeg-2000";
inline constexpr const char* kUTTypePICT = "com.apple.pict";
inline constexpr const char* kUTTypeGIF = "com.compuserve.gif";
inline constexpr const char* kUTTypeQuickTimeImage = "com.apple.quicktime-image";
inline constexpr const char* kUTTypeAppleICNS = "com.apple.icns";
inline constexpr const char* kUTTypeBMP = "com.microsoft.bmp";
inline constexpr const char* kUTTypeICO = "com.microsoft.ico";
inline constexpr const char* kUTTypeRawImage = "public.camera-raw-image";
inline constexpr const char* kUTTypeScalableVectorGraphics = "public.svg-image";
inline constexpr const char* kUTTypeHEIF = "public.heif";
inline constexpr const char* kUTTypeHEIC = "public.heic";

inline constexpr const char* kUTTypeURL = "public.url";
inline constexpr const char* kUTTypeFileURL = "public.file-url";
inline constexpr const char* kUTTypeVCard = "public.vcard";
inline constexpr const char* kUTTypePropertyList = "com.apple.property-list";
inline constexpr const char* kUTTypePDF = "com.adobe.pdf";
inline constexpr const char* kUTTypeZipArchive = "public.zip-archive";

inline constexpr const char* kUTTypeMovie = "public.movie";
inline constexpr const char* kUTTypeAudio = "public.audio";
inline constexpr const char* kUTTypeMPEG4 = "public.mpeg-4";
inline constexpr const char* kUTTypeQuickTimeMovie = "com.apple.quicktime-movie";
inline constexpr const char* kUTTypeMP3 = "public.mp3";
inline constexpr const char* kUTTypeMPEG4Audio = "public.mpeg-4-audio";

} // namespace Orvex
