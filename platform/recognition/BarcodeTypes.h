#pragma once

namespace Orvex {

// The names of the machine-readable code kinds, as the platform's metadata output gives them (stored in
// scanned codes and used as SWITCH cases, so they never change).
inline constexpr const char* AVMetadataObjectTypeUPCECode = "org.gs1.UPC-E";
inline constexpr const char* AVMetadataObjectTypeCode39Code = "org.iso.Code39";
inline constexpr const char* AVMetadataObjectTypeCode39Mod43Code = "org.iso.Code39Mod43";
inline constexpr const char* AVMetadataObjectTypeEAN13Code = "org.gs1.EAN-13";
inline constexpr const char* AVMetadataObjectTypeEAN8Code = "org.gs1.EAN-8";
inline constexpr const char* AVMetadataObjectTypeCode93Code = "com.intermec.Code93";
inline constexpr const char* AVMetadataObjectTypeCode128Code = "org.iso.Code128";
inline constexpr const char* AVMetadataObjectTypePDF417Code = "org.iso.PDF417";
inline constexpr const char* AVMetadataObjectTypeQRCode = "org.iso.QRCode";
inline constexpr const char* AVMetadataObjectTypeAztecCode = "org.iso.Aztec";
inline constexpr const char* AVMetadataObjectTypeInterleaved2of5Code = "org.ansi.Interleaved2of5";
inline constexpr const char* AVMetadataObjectTypeITF14Code = "org.gs1.ITF14";
inline constexpr const char* AVMetadataObjectTypeDataMatrixCode = "org.iso.DataMatrix";

} // namespace Orvex
