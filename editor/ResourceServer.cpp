/*
 * Answers the browser view's requests from data compiled into the binary. A request is cut down in
 * steps to a bare file name, which is compared with the original names of the embedded files. A
 * match is returned as a copy of its bytes with a MIME type chosen by suffix; otherwise the result
 * is nullopt.
 */
#include "editor/ResourceServer.h"

#include "BinaryData.h"

juce::String mimeTypeFor (const juce::String& path)
{
    static constexpr std::pair<const char*, const char*> types[] {
        { ".html", "text/html" }, { ".css", "text/css" },     { ".js", "text/javascript" },
        { ".ttf", "font/ttf" },   { ".woff2", "font/woff2" }, { ".svg", "image/svg+xml" },
    };

    for (const auto& [suffix, type] : types)
        if (path.endsWithIgnoreCase (suffix))
            return type;

    return "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> serveResource (const juce::String& path)
{
    auto text = path;
    const auto& root = juce::WebBrowserComponent::getResourceProviderRoot();
    if (text.startsWith (root))
        text = text.substring (root.length());

    if (text.isEmpty() || text == "/")
        text = "index.html";
    if (text.startsWithChar ('/'))
        text = text.substring (1);

    // A request for app.js?v=2 finds app.js.
    text = text.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (text.contains (".."))
        return std::nullopt;

    // Embedded files are looked up without folders, so js/app.js becomes app.js and file names
    // must be unique across folders. With no slash both searches give -1, and the whole text is
    // kept.
    const auto lastSlash = juce::jmax (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\'));
    const auto assetName = text.substring (lastSlash + 1);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (assetName != BinaryData::originalFilenames[i])
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            return std::nullopt;

        const auto* bytes = reinterpret_cast<const std::byte*> (data);
        return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + size), mimeTypeFor (text) };
    }

    return std::nullopt;
}
