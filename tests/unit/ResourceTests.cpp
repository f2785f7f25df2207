/*
 * Checks the editor's embedded web assets from three sides: the names and order compiled into
 * BinaryData, the bytes and MIME type serveResource returns for a path, and the suffix lookup in
 * mimeTypeFor. Served bytes are compared with those read straight from BinaryData, so no expected
 * content is kept here. A refused path shows as an empty optional.
 */
#include "editor/ResourceServer.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
// The length comes from the vector, so the bytes need no terminating zero.
juce::String servedText (const juce::WebBrowserComponent::Resource& r)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), static_cast<int> (r.data.size()));
}

// An unknown name gives an empty vector, which cannot pass as a match below because served data
// must also be non-empty.
std::vector<std::byte> assetBytes (const char* resourceName)
{
    int size = 0;
    const auto* data = reinterpret_cast<const std::byte*> (BinaryData::getNamedResource (resourceName, size));
    return data == nullptr ? std::vector<std::byte> {} : std::vector<std::byte> (data, data + size);
}
} // namespace

TEST (ResourceServer, AssetTableHasTheNineFilesInOrder)
{
    const char* names[] { "index_html",
                          "style_css",
                          "main_js",
                          "motion_js",
                          "bridge_js",
                          "IBMPlexMonoRegular_ttf",
                          "IBMPlexMonoMedium_ttf",
                          "IBMPlexMonoSemiBold_ttf",
                          "QuorvelGridRegular_ttf" };
    const char* files[] { "index.html",
                          "style.css",
                          "main.js",
                          "motion.js",
                          "bridge.js",
                          "IBMPlexMono-Regular.ttf",
                          "IBMPlexMono-Medium.ttf",
                          "IBMPlexMono-SemiBold.ttf",
                          "QuorvelGrid-Regular.ttf" };

    // Has to stop the test on a mismatch, since the loop indexes both tables up to 8.
    ASSERT_EQ (BinaryData::namedResourceListSize, 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], names[i]);
        EXPECT_STREQ (BinaryData::originalFilenames[i], files[i]);
    }
}

TEST (ResourceServer, ServesTheRequestedAssetWithItsType)
{
    struct Case
    {
        const char* path;
        const char* resource;
        const char* mime;
    };
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    // Query and fragment are cut in either order, leading directories are dropped, and a backslash
    // separates like a slash.
    const Case cases[] {
        { "", "index_html", "text/html" },
        { "/", "index_html", "text/html" },
        { "/index.html?theme=light#top", "index_html", "text/html" },
        { "/style.css#x?y", "style_css", "text/css" },
        { "/fonts/IBMPlexMono-Medium.ttf", "IBMPlexMonoMedium_ttf", "font/ttf" },
        { "fonts\\QuorvelGrid-Regular.ttf", "QuorvelGridRegular_ttf", "font/ttf" },
        { "/deep/nested/main.js", "main_js", "text/javascript" },
        { "/bridge.js", "bridge_js", "text/javascript" },
    };

    for (const auto& c : cases)
    {
        // The path is tried bare and as a full URL. Its leading slash is trimmed because the root
        // already ends in one, so "" and "/" both become the root itself.
        for (const auto& path : { juce::String (c.path), root + juce::String (c.path).trimCharactersAtStart ("/") })
        {
            SCOPED_TRACE (path);
            const auto served = serveResource (path);
            ASSERT_TRUE (served.has_value());
            EXPECT_EQ (served->mimeType, c.mime);
            EXPECT_FALSE (served->data.empty());
            EXPECT_EQ (served->data, assetBytes (c.resource));
        }
    }

    EXPECT_TRUE (servedText (*serveResource ("/")).contains ("/bridge.js"));
}

TEST (ResourceServer, RefusesTraversalUnknownAndWrongCaseNames)
{
    // Two dots are refused even before a real asset name: /fonts/../main.js fails although
    // /deep/nested/main.js is served. Unlike a plain slash, /fonts/ and /?theme=light do not fall
    // back to the index page.
    for (const auto* path : { "/../bridge.js", "/a..b.js", "/fonts/../main.js", "/STYLE.CSS", "/Index.html", "/favicon.ico",
                              "/?theme=light", "/fonts/", "/index.html/", "/missing.js" })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (serveResource (path).has_value());
    }
}

TEST (ResourceServer, MimeTypeBySuffixIgnoringCase)
{
    // The whole suffix has to match, dot included: f.woff is not taken for woff2, and js alone
    // gets the fallback type.
    const std::pair<const char*, const char*> cases[] {
        { "a.html", "text/html" },
        { "A.HTML", "text/html" },
        { "s.Css", "text/css" },
        { "m.js", "text/javascript" },
        { "f.TTF", "font/ttf" },
        { "f.woff2", "font/woff2" },
        { "i.svg", "image/svg+xml" },
        { "f.woff", "application/octet-stream" },
        { "index.htm", "application/octet-stream" },
        { "", "application/octet-stream" },
        { "js", "application/octet-stream" },
    };
    for (const auto& [path, mime] : cases)
        EXPECT_EQ (mimeTypeFor (path), mime) << path;
}
