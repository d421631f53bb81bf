#pragma once

// PDF files written by the tests themselves: a few pages of chosen sizes, each with a black rectangle, and
// the cross-reference table computed from the text, so Poppler reads them without repairing anything.

#include "platform/foundation/Bytes.h"

#include <string>
#include <vector>

namespace zorvane::testing {

struct PDFPage {
    double width = 200;
    double height = 100;
    int rotate = 0;
    // A black rectangle in page coordinates (origin bottom left): x, y, width, height.
    double box[4] = {0, 0, 50, 50};
};

inline Bytes generatedPDF(const std::vector<PDFPage>& pages) {
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PDFPage& p = pages[i];
        auto number = [](double v) { return std::to_string(static_cast<long>(v)); };
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(p.width) + " " + number(p.height) +
                          "] /Rotate " + std::to_string(p.rotate) + " /Contents " + std::to_string(4 + 2 * i) +
                          " 0 R /Resources << >> >>");
        const std::string content = "0 0 0 rg " + number(p.box[0]) + " " + number(p.box[1]) + " " + number(p.box[2]) +
                                    " " + number(p.box[3]) + " re f\n";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    std::string text = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        text += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return Bytes(text.begin(), text.end());
}

} // namespace zorvane::testing
