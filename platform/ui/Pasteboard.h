#pragma once

#include "runtime/Object.h"
#include <cstdint>
#include <mutex>
#include <vector>

namespace Orvex {

class Color;
class Data;
class Dictionary;
class Image;
class URL;

// A pasteboard ("UIPasteboard"): a list of items, each a map from type identifier to data, replaced
// whole by every writer.
//
// The general pasteboard is one file under the data root ("Pasteboard/general"), so every executable
// sees what another copied; it is read at every call and written atomically. A pasteboard made with
// `create()` lives in this process only.
class Pasteboard final : public Object {
    ORVEX_OBJECT(Pasteboard, Object)
public:
    // The shared one, for the data root as it is now.
    static RefPtr<Pasteboard> generalPasteboard();
    // A private pasteboard of this process.
    static RefPtr<Pasteboard> create();

    explicit Pasteboard(String backingFile = {});

    // Each item maps type identifiers (texts) to Data. Items that are not such maps are left out; values
    // written as text, URLs, images (PNG) or colours are stored as their data, any other value is left out.
    std::vector<RefPtr<Dictionary>> items() const;
    void setItems(const std::vector<RefPtr<Dictionary>>&);
    // Whether some item holds the type.
    bool containsType(const String& type) const;
    // The data of the first item that holds the type; null when none does.
    RefPtr<Data> dataForType(const String& type) const;
    // One item holding the data under the type.
    void setData(const RefPtr<Data>&, const String& type);
    // One item holding the text's UTF-8 bytes as plain text.
    void setString(const String&);
    // The text of the first item holding UTF-8 plain text, else plain text; null when none does.
    String string() const;
    // Adds the items after those already there, in one write.
    void addItems(const std::vector<RefPtr<Dictionary>>&);

    // Typed content: a reader answers the items that hold its kind, in item order; a setter replaces
    // the whole content with one item per value (none empties the pasteboard).
    std::vector<String> strings() const;
    void setStrings(const std::vector<String>&);
    RefPtr<URL> url() const;
    std::vector<RefPtr<URL>> urls() const;
    void setURL(const RefPtr<URL>&);
    void setURLs(const std::vector<RefPtr<URL>>&);
    RefPtr<Image> image() const;
    std::vector<RefPtr<Image>> images() const;
    void setImage(const RefPtr<Image>&);
    void setImages(const std::vector<RefPtr<Image>>&);
    RefPtr<Color> color() const;
    std::vector<RefPtr<Color>> colors() const;
    void setColor(const RefPtr<Color>&);
    void setColors(const std::vector<RefPtr<Color>>&);

    // Grows with every write, by any process for the general pasteboard.
    int64_t changeCount() const;

    const String& backingFile() const { return m_backingFile; }

private:
    struct Content {
        std::vector<RefPtr<Dictionary>> items;
        int64_t changeCount { 0 };
    };
    Content read() const;
    // Replaces the content, or with `append` adds to it under the same lock.
    void write(const std::vector<RefPtr<Dictionary>>&, bool append = false);

    String m_backingFile;
    mutable std::mutex m_lock;
    Content m_content;
};

} // namespace Orvex
