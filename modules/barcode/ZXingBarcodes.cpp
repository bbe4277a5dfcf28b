// The barcode module: the one place that speaks to zxing-cpp (recognition/BarcodeModule.h).
#define ZX_USE_UTF8 1
#include "image/Bitmap.h"
#include "image/Image.h"
#include "recognition/BarcodeModule.h"
#include "recognition/BarcodeTypes.h"
#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <string_view>

namespace Orvex {

namespace {

constexpr std::string_view code39Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Whether the last character is the modulo 43 check character of the others.
bool hasCode39Mod43Check(const std::string& text)
{
    if (text.size() < 2)
        return false;
    size_t sum = 0;
    for (size_t index = 0; index + 1 < text.size(); ++index) {
        size_t value = code39Characters.find(text[index]);
        if (value == std::string_view::npos)
            return false;
        sum += value;
    }
    return text.back() == code39Characters[sum % 43];
}

// A 14-digit Interleaved 2 of 5 whose last digit is the GS1 check digit of the others.
bool isITF14(const std::string& text)
{
    if (text.size() != 14 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int sum = 0;
    for (size_t index = 0; index < 13; ++index)
        sum += (text[index] - '0') * (index % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10 == text[13] - '0';
}

bool typeOfResult(const ZXing::Result& result, std::string& text, const char*& type)
{
    text = result.text();
    switch (result.format()) {
    case ZXing::BarcodeFormat::UPCE:
        type = AVMetadataObjectTypeUPCECode;
        return true;
    case ZXing::BarcodeFormat::Code39:
        type = hasCode39Mod43Check(text) ? AVMetadataObjectTypeCode39Mod43Code : AVMetadataObjectTypeCode39Code;
        return true;
    case ZXing::BarcodeFormat::UPCA:
        text = "0" + text;
        type = AVMetadataObjectTypeEAN13Code;
        return true;
    case ZXing::BarcodeFormat::EAN13:
        type = AVMetadataObjectTypeEAN13Code;
        return true;
    case ZXing::BarcodeFormat::EAN8:
        type = AVMetadataObjectTypeEAN8Code;
        return true;
    case ZXing::BarcodeFormat::Code93:
        type = AVMetadataObjectTypeCode93Code;
        return true;
    case ZXing::BarcodeFormat::Code128:
        type = AVMetadataObjectTypeCode128Code;
        return true;
    case ZXing::BarcodeFormat::PDF417:
        type = AVMetadataObjectTypePDF417Code;
        return true;
    case ZXing::BarcodeFormat::QRCode:
        type = AVMetadataObjectTypeQRCode;
        return true;
    case ZXing::BarcodeFormat::Aztec:
        type = AVMetadataObjectTypeAztecCode;
        return true;
    case ZXing::BarcodeFormat::ITF:
        type = isITF14(text) ? AVMetadataObjectTypeITF14Code : AVMetadataObjectTypeInterleaved2of5Code;
        return true;
    case ZXing::BarcodeFormat::DataMatrix:
        type = AVMetadataObjectTypeDataMatrixCode;
        return true;
    default:
        return false;
    }
}

std::vector<BarcodeReader::Code> read(const Image& image)
{
    const Bitmap& bitmap = image.bitmap();
    // Memory order B, G, R, A; the alpha byte is skipped as padding.
    ZXing::ImageView view(bitmap.data(), bitmap.width(), bitmap.height(), ZXing::ImageFormat::BGRX, int(bitmap.bytesPerRow()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::UPCE | ZXing::BarcodeFormat::UPCA | ZXing::BarcodeFormat::Code39
        | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::Code93
        | ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::PDF417 | ZXing::BarcodeFormat::QRCode
        | ZXing::BarcodeFormat::Aztec | ZXing::BarcodeFormat::ITF | ZXing::BarcodeFormat::DataMatrix);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    std::vector<BarcodeReader::Code> codes;
    for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
        std::string text;
        const char* type = nullptr;
        if (!result.isValid() || !typeOfResult(result, text, type))
            continue;
        const auto& position = result.position();
        int left = position[0].x, right = position[0].x, top = position[0].y, bottom = position[0].y;
        for (int index = 1; index < 4; ++index) {
            left = std::min(left, position[index].x);
            right = std::max(right, position[index].x);
            top = std::min(top, position[index].y);
            bottom = std::max(bottom, position[index].y);
        }
        codes.push_back({ String(text), String(type), { { double(left), double(top) }, { double(right - left + 1), double(bottom - top + 1) } } });
    }
    return codes;
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::BarcodeModule* orvexBarcodeModule()
{
    static const Orvex::BarcodeModule module { Orvex::BarcodeModule::description.version, Orvex::read };
    return &module;
}
