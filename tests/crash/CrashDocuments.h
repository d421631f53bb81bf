#pragma once

// The documents the upload crash test's host attaches, known alike to the host that writes and picks them
// and to the test that compares what the server stored: distinct names, and distinct content from a few
// kilobytes to about a megabyte, the same on every run.

#include <cstdint>
#include <cstdio>
#include <string>

namespace zorvane::crashdocuments {

// "crash-document-07.pdf"
inline std::string nameOf(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "crash-document-%02d.pdf", n);
    return name;
}

// A PDF header naming the document, then bytes of every value drawn from the document's number.
inline std::string contentOf(int n) {
    // From 3 KB up, spread so that neighbours differ in size; the largest is just over a megabyte.
    const std::size_t size = 3000 + static_cast<std::size_t>((n * 7) % 12) * 95000;
    std::string content = "%PDF-1.4\n% " + nameOf(n) + "\n";
    std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(n) + 12345u;
    while (content.size() < size) {
        state = state * 1664525u + 1013904223u;
        content.push_back(static_cast<char>(state >> 24));
    }
    return content;
}

} // namespace zorvane::crashdocuments
