# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(NOT ORVEX_FUZZ)
    # The allocator of every executable (product, tests and benchmarks); the sanitizers of the fuzz
    # build bring their own.
    find_package(mimalloc 2.0 REQUIRED CONFIG)
endif()
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
# SQLite from the same package's static library, linked into the platform layer (platform/CMakeLists.txt).
find_library(ORVEX_SQLITE_ARCHIVE NAMES libsqlite3.a HINTS ${SQLITE_LIBRARY_DIRS} REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
# Loopback HTTP servers in tests.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Images: codecs, metadata and drawing.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# Text of the screens (pango over cairo) and the desktop window of the host (SDL2).
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
if(ORVEX_BENCH AND NOT ORVEX_FUZZ)
    # Peers of the benchmarks only: JSON reading and writing, image decoding and resizing.
    pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
    pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
    pkg_check_modules(MAGICKWAND REQUIRED IMPORTED_TARGET MagickWand)
endif()
# Markdown and the public suffix list for the text utilities.
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
# The calendar store (iCalendar) and the media library (audio tags).
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
# The desktop's location service and its sound server.
pkg_check_modules(GEOCLUE REQUIRED IMPORTED_TARGET libgeoclue-2.0)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
# Phone numbers in text (the phone module only); the library ships no pkg-config file.
find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumbermatcher.h REQUIRED)
find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
add_library(Orvex::PhoneNumber INTERFACE IMPORTED)
target_include_directories(Orvex::PhoneNumber INTERFACE ${PHONENUMBER_INCLUDE_DIR})
target_link_libraries(Orvex::PhoneNumber INTERFACE ${PHONENUMBER_LIBRARY})
# Video files and AAC sound: FFmpeg's libraries (the video and speech modules only).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libswscale libavutil)
# Text of PDF documents.
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
# Image analysis (the imaging module) and recognition, each in a module of its own: faces, document
# pages, classification and cameras (OpenCV), text (tesseract), bar codes (zxing-cpp), speech
# (pocketsphinx, with FFmpeg decoding the audio it is given).
pkg_check_modules(ORVEX_OPENCV IMPORTED_TARGET opencv4)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
pkg_check_modules(ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)
# Debian's sphinxbase.pc names an include folder that the package does not ship: only the folders that
# exist are used.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx sphinxbase)
add_library(OrvexPocketSphinx INTERFACE)
foreach(folder ${POCKETSPHINX_INCLUDE_DIRS})
    if(EXISTS ${folder})
        target_include_directories(OrvexPocketSphinx SYSTEM INTERFACE ${folder})
    endif()
endforeach()
target_link_libraries(OrvexPocketSphinx INTERFACE ${POCKETSPHINX_LINK_LIBRARIES})
# The desktop's notification service over D-Bus (the notify module only).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# Web pages (platform/web/WebView.cpp only).
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
