#pragma once

// PDF files written by the tests themselves: a few pages of chosen sizes, each with a black rectangle, and
// the cross-reference computed from the text, so Poppler reads them without repairing anything. Written plain
// (a PDF 1.4 table), or as current writers do: contents compressed, the pages' dictionaries in a compressed
// object stream, and the cross-reference as a stream.

#include "platform/foundation/Bytes.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::testing {

struct PDFPage {
    double width = 200;
    double height = 100;
    int rotate = 0;
    // A black rectangle in page coordinates (origin bottom left): x, y, width, height.
    double box[4] = {0, 0, 50, 50};
    // The rectangle painted in an ICC-based colour space (the gray profile below) instead of device colour.
    bool colourProfile = false;
};

struct PDFLayout {
    bool compressed = false;
    // The object stream's bytes each the difference from the byte above (the PNG predictor "Up", in rows of
    // 8) before they are compressed, as writers do for their cross-reference streams.
    bool predicted = false;
};

inline std::string predictedUp(std::string data) {
    constexpr std::size_t columns = 8;
    data.resize((data.size() + columns - 1) / columns * columns, ' ');
    std::string out;
    for (std::size_t row = 0; row < data.size(); row += columns) {
        out += '\x02';
        for (std::size_t i = row; i < row + columns; ++i)
            out += static_cast<char>(data[i] - (row == 0 ? 0 : data[i - columns]));
    }
    return out;
}

// A gray monitor profile (version 2): the D50 white and an identity tone curve.
inline std::string grayColourProfile() {
    std::string icc(188, '\0');
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            icc[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    auto tag = [&](std::size_t at, const char* text) { icc.replace(at, 4, text); };
    put(0, static_cast<std::uint32_t>(icc.size()));
    put(8, 0x02100000);
    tag(12, "mntr");
    tag(16, "GRAY");
    tag(20, "XYZ ");
    tag(36, "acsp");
    const std::uint32_t d50[3] = {0x0000f6d6, 0x00010000, 0x0000d32d};
    for (int i = 0; i < 3; ++i)
        put(68 + 4 * i, d50[i]);
    put(128, 2);
    tag(132, "wtpt");
    put(136, 156);
    put(140, 20);
    tag(144, "kTRC");
    put(148, 176);
    put(152, 12);
    tag(156, "XYZ ");
    for (int i = 0; i < 3; ++i)
        put(164 + 4 * i, d50[i]);
    tag(176, "curv");
    return icc;
}

inline std::string deflated(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

inline Bytes generatedPDF(const std::vector<PDFPage>& pages, PDFLayout layout = {}) {
    struct Object {
        std::string text;
        bool stream = false;
    };
    std::vector<Object> objects;
    auto streamObject = [&](const std::string& extra, const std::string& data) {
        const std::string body = layout.compressed ? deflated(data) : data;
        objects.push_back({"<< /Length " + std::to_string(body.size()) +
                               (layout.compressed ? " /Filter /FlateDecode" : "") + extra + " >>\nstream\n" +
                               body + "\nendstream",
                           true});
    };
    bool profiled = false;
    for (const PDFPage& p : pages)
        profiled = profiled || p.colourProfile;
    const std::size_t profile = 3 + 2 * pages.size();
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back({"<< /Type /Catalog /Pages 2 0 R >>"});
    objects.push_back(
        {"<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>"});
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PDFPage& p = pages[i];
        auto number = [](double v) { return std::to_string(static_cast<long>(v)); };
        const std::string resources =
            p.colourProfile ? "<< /ColorSpace << /Gray [/ICCBased " + std::to_string(profile) + " 0 R] >> >>"
                            : "<< >>";
        objects.push_back({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(p.width) + " " +
                           number(p.height) + "] /Rotate " + std::to_string(p.rotate) + " /Contents " +
                           std::to_string(4 + 2 * i) + " 0 R /Resources " + resources + " >>"});
        const std::string paint = p.colourProfile ? "/Gray cs 0 sc " : "0 0 0 rg ";
        streamObject("", paint + number(p.box[0]) + " " + number(p.box[1]) + " " + number(p.box[2]) + " " +
                             number(p.box[3]) + " re f\n");
    }
    if (profiled) streamObject(" /N 1", grayColourProfile());

    std::string text = layout.compressed ? "%PDF-1.5\n" : "%PDF-1.4\n";
    // Where each object is: its offset in the file, or its place in the object stream.
    struct Entry {
        int type;
        std::size_t field;
        std::size_t index = 0;
    };
    std::vector<Entry> entries;
    auto write = [&](std::size_t number, const std::string& body) {
        entries.push_back({1, text.size()});
        text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    if (!layout.compressed) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            write(i + 1, objects[i].text);
        const std::size_t xref = text.size();
        text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (const Entry& entry : entries) {
            std::string digits = std::to_string(entry.field);
            text += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
        }
        text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
        return Bytes(text.begin(), text.end());
    }

    const std::size_t objectStream = objects.size() + 1;
    const std::size_t xrefStream = objects.size() + 2;
    std::string header, packed;
    std::size_t packedCount = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].stream) {
            write(i + 1, objects[i].text);
            continue;
        }
        header += std::to_string(i + 1) + " " + std::to_string(packed.size()) + " ";
        packed += objects[i].text + "\n";
        entries.push_back({2, objectStream, packedCount++});
    }
    const std::string packedData =
        deflated(layout.predicted ? predictedUp(header + packed) : header + packed);
    const std::string parameters = layout.predicted ? " /DecodeParms << /Predictor 12 /Columns 8 >>" : "";
    write(objectStream, "<< /Type /ObjStm /N " + std::to_string(packedCount) + " /First " +
                            std::to_string(header.size()) + " /Filter /FlateDecode" + parameters +
                            " /Length " + std::to_string(packedData.size()) + " >>\nstream\n" + packedData +
                            "\nendstream");
    entries.push_back({1, text.size()});
    std::string table;
    auto field = [&](std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            table += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    field(0, 1);
    field(0, 4);
    field(0xffff, 2);
    for (const Entry& entry : entries) {
        field(static_cast<std::uint64_t>(entry.type), 1);
        field(entry.field, 4);
        field(entry.index, 2);
    }
    const std::size_t xref = text.size();
    text += std::to_string(xrefStream) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefStream + 1) +
            " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(table.size()) + " >>\nstream\n" + table +
            "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return Bytes(text.begin(), text.end());
}

} // namespace zorvane::testing
