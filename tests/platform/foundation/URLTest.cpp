/*
 * Tests URL::make validation and round-tripping, the decoded scheme, host and path accessors,
 * appendingPathComponent, and URL::fileURL built from filesystem paths.
 */
#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

using namespace zorvane;

TEST(URL, MakeAcceptsOnlyValidReferences) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"https://chat.example.com/api/v1/history?page=2#top", true},
        {"wss://chat.example.com/chatHub?access_token=abc", true},
        {"http://127.0.0.1:5003/uploads/a%20b.png", true},
        {"file:///tmp/voice.m4a", true},
        {"uploads/image.png", true}, // relative reference
        {"mailto:agent@example.com", true},
        {"", false},
        {"https://chat.example.com/a b", false},
        {"https://chat.example.com/%zz", false},
        {"https://chat.example.com:port/", false},
        {"http://h.example:12x/", false},
        {"http://[::1", false},
        {"https://exa mple.com/", false},
        {"\xe2\x82\xac", false}, // non-ASCII must be percent-encoded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = URL::make(c.text);
        // Rejections cover empty text, raw spaces in the path or host, a bad percent escape, a
        // non-numeric port, an unclosed IPv6 bracket and raw non-ASCII bytes.
        EXPECT_EQ(url.has_value(), c.valid);
        if (url) {
            // A valid reference is expected back from absoluteString exactly as written.
            EXPECT_EQ(url->absoluteString(), c.text);
        }
    }
}

TEST(URL, PathPartsAreDecoded) {
    const struct {
        const char* text;
        const char* scheme;
        const char* host;
        const char* path;
        const char* last;
        const char* extension;
    } cases[] = {
        {"https://h.example/files/report.final.PDF?x=1", "https", "h.example", "/files/report.final.PDF",
         "report.final.PDF", "PDF"},
        {"https://h.example/uploads/a%20b.tar.gz", "https", "h.example", "/uploads/a b.tar.gz", "a b.tar.gz", "gz"},
        {"https://h.example/dir/", "https", "h.example", "/dir", "dir", ""},
        {"https://h.example/", "https", "h.example", "/", "/", ""},
        {"https://h.example", "https", "h.example", "", "", ""},
        {"HTTPS://h.example/.profile", "https", "h.example", "/.profile", ".profile", ""},
        {"file:///var/docs/voice.m4a", "file", "", "/var/docs/voice.m4a", "voice.m4a", "m4a"},
        {"images/icon.png", "", "", "images/icon.png", "icon.png", "png"},
        {"https://h.example/name.", "https", "h.example", "/name.", "name.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = URL::make(c.text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        // path() is percent-decoded and drops a trailing slash except for the root "/". A
        // host-only URL has an empty path, and the scheme comes back lower-cased.
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->lastPathComponent(), c.last);
        // The extension is the text after the last dot of the last component, and it is empty for
        // a leading-dot name like .profile or a trailing dot.
        EXPECT_EQ(url->pathExtension(), c.extension);
    }
}

TEST(URL, AppendingPathComponentEncodesAndJoinsOnce) {
    const struct {
        const char* base;
        const char* component;
        const char* result;
    } cases[] = {
        {"https://h.example/uploads", "a b.png", "https://h.example/uploads/a%20b.png"},
        {"https://h.example/uploads/", "x.png", "https://h.example/uploads/x.png"},
        {"https://h.example", "x", "https://h.example/x"},
        {"https://h.example/api?page=1", "next", "https://h.example/api/next?page=1"},
        {"https://h.example/a", "b/c", "https://h.example/a/b/c"},
        {"https://h.example/a", "100%?#", "https://h.example/a/100%25%3F%23"},
        {"file:///docs/", "Kestrune.db", "file:///docs/Kestrune.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + std::string(" + ") + c.component);
        const auto url = URL::make(c.base);
        ASSERT_TRUE(url.has_value());
        // The component is percent-encoded, "/" excepted, so "b/c" adds two segments. Exactly one
        // slash joins base and component, and any query stays after the new path.
        const URL appended = url->appendingPathComponent(c.component);
        EXPECT_EQ(appended.absoluteString(), c.result);
        // Each result must also parse again through make.
        EXPECT_TRUE(URL::make(appended.absoluteString()).has_value());
    }
    // lastPathComponent decodes %25, %3F and %23, giving back the component as it was passed in.
    EXPECT_EQ(URL::make("https://h.example/a")->appendingPathComponent("100%?#").lastPathComponent(), "100%?#");
}

TEST(URL, FileURLFromAPath) {
    // Space and # are escaped in absoluteString, while path() returns the decoded filesystem path.
    EXPECT_EQ(URL::fileURL("/var/docs/a b#1.pdf").absoluteString(), "file:///var/docs/a%20b%231.pdf");
    EXPECT_EQ(URL::fileURL("/var/docs/a b#1.pdf").path(), "/var/docs/a b#1.pdf");
    // The true argument marks a directory, which adds the trailing slash.
    EXPECT_EQ(URL::fileURL("/var/docs", true).absoluteString(), "file:///var/docs/");
    // Dot segments are resolved, so "." is dropped and ".." removes "docs".
    EXPECT_EQ(URL::fileURL("/var/./docs/../x").path(), "/var/x");
    const URL relative = URL::fileURL("voice.m4a");
    EXPECT_TRUE(relative.isFileURL());
    // A relative path still gives a file URL whose path starts with '/', so it is made absolute.
    EXPECT_EQ(relative.path().front(), '/');
    EXPECT_EQ(relative.lastPathComponent(), "voice.m4a");
}
