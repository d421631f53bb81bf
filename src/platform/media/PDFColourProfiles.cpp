/*
 * Answers whether a PDF file's bytes might paint with ICC colour profiles, leaning towards yes
 * whenever it cannot tell. The raw bytes are searched first for the names ICCBased or Encrypt.
 * Then each stream is found by its "stream" keyword, and its dictionary is located backwards from
 * the ">>" just before it. That dictionary is tokenized only far enough to learn its subtype, its
 * filters and its predictor parameters. Non-image streams compressed with Flate alone are inflated
 * under one budget shared by the whole file, have any PNG predictors undone, and are searched for
 * ICCBased again.
 */
#include "platform/media/PDFColourProfiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

namespace {

using Text = std::span<const std::uint8_t>;

// What one file's streams may inflate to, all told; past it the file is not read further (and counts).
constexpr std::size_t maxInflated = 256u * 1024 * 1024;
// How far back from a stream's keyword its dictionary may begin.
constexpr std::size_t maxDictionary = 64 * 1024;

// White space by PDF's rules, with NUL and form feed included; it ends names and separates tokens.
bool isWhite(std::uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(std::uint8_t c) {
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
        return true;
    default:
        return false;
    }
}

// The bytes a name or a bare word is made of: anything that is neither white space nor a
// delimiter.
bool isRegular(std::uint8_t c) {
    return !isWhite(c) && !isDelimiter(c);
}

// Gives -1 for a non-hex byte, and callers test for that with >= 0 before combining two digits as
// high * 16 + low.
int hexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name whose '/' is just before `at`, #xx escapes decoded; `at` moves past it.
std::string nameAt(Text text, std::size_t& at) {
    // Reads until white space or a delimiter. "#41" becomes the single byte 0x41, while a '#' not
    // followed by two hex digits is kept as it is.
    std::string name;
    while (at < text.size() && isRegular(text[at])) {
        if (text[at] == '#' && at + 2 < text.size() && hexDigit(text[at + 1]) >= 0 &&
            hexDigit(text[at + 2]) >= 0) {
            name += static_cast<char>(hexDigit(text[at + 1]) * 16 + hexDigit(text[at + 2]));
            at += 3;
        } else {
            name += static_cast<char>(text[at++]);
        }
    }
    return name;
}

// Whether any of `wanted` is named in `text`, wherever it stands (a string or a comment too: a name too many
// costs only a render's company).
bool names(Text text, std::initializer_list<std::string_view> wanted) {
    // Longer names are passed over without being kept.
    constexpr std::size_t longest = 8;
    // Each pass jumps to the next '/' with memchr and reads the name after it, decoding #xx
    // escapes as nameAt does, so an escaped spelling still matches.
    std::size_t at = 0;
    while (at < text.size()) {
        const void* slash = std::memchr(text.data() + at, '/', text.size() - at);
        if (!slash) return false;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(slash) - text.data()) + 1;
        // The buffer holds one byte beyond the longest wanted name. Length keeps counting past it,
        // so a longer name such as "ICCBasedX" is skipped instead of being matched on its first
        // eight bytes; "ICCBased" itself is exactly eight bytes.
        char name[longest + 1];
        std::size_t length = 0;
        while (at < text.size() && isRegular(text[at])) {
            char c = static_cast<char>(text[at++]);
            if (c == '#' && at + 1 < text.size() && hexDigit(text[at]) >= 0 && hexDigit(text[at + 1]) >= 0) {
                c = static_cast<char>(hexDigit(text[at]) * 16 + hexDigit(text[at + 1]));
                at += 2;
            }
            if (length <= longest) name[length] = c;
            ++length;
        }
        if (length > longest) continue;
        const std::string_view found(name, length);
        if (std::find(wanted.begin(), wanted.end(), found) != wanted.end()) return true;
    }
    return false;
}

// A stream's dictionary, read as far as deciding how to read its data goes.
struct StreamDictionary {
    // Filter names in the order the dictionary lists them; empty when there is no Filter entry.
    std::vector<std::string> filters;
    // False when Filter is neither a name nor an array holding only names.
    bool filtersKnown = true;
    // False when DecodeParms is not a dictionary, an array starting with one, or null, or when one
    // of the four parameters read from it is not a direct number.
    bool parametersKnown = true;
    bool image = false;
    // PDF's defaults for parameters that DecodeParms leaves out; predictor 1 means no prediction.
    long predictor = 1, colors = 1, bitsPerComponent = 8, columns = 1;
};

// Names hold their decoded text without the slash. "<<" and "[" are open, while ">>" and "]" are
// close. Numbers carry their value, and strings, hex strings and other words are other.
struct Token {
    enum Kind { name, number, open, close, other } kind;
    std::string text;
    double value = 0;
};

// The tokens of `text` (a dictionary with what it holds), strings and comments skipped.
std::vector<Token> tokens(Text text) {
    // Strings are skipped by counting nested parentheses and stepping over each backslash-escaped
    // byte. Hex strings run to the next '>', and comments run to the end of the line. A lone byte
    // that starts no token, such as ')' or '{', is stepped over.
    std::vector<Token> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::uint8_t c = text[at];
        if (isWhite(c)) {
            ++at;
        } else if (c == '/') {
            ++at;
            out.push_back({Token::name, nameAt(text, at)});
        } else if (c == '<' && at + 1 < text.size() && text[at + 1] == '<') {
            out.push_back({Token::open, "<<"});
            at += 2;
        } else if (c == '>' && at + 1 < text.size() && text[at + 1] == '>') {
            out.push_back({Token::close, ">>"});
            at += 2;
        } else if (c == '[' || c == ']') {
            out.push_back({c == '[' ? Token::open : Token::close, std::string(1, static_cast<char>(c))});
            ++at;
        } else if (c == '(') {
            int depth = 0;
            for (; at < text.size(); ++at) {
                if (text[at] == '\\')
                    ++at;
                else if (text[at] == '(')
                    ++depth;
                else if (text[at] == ')' && --depth == 0)
                    break;
            }
            ++at;
            out.push_back({Token::other, "()"});
        } else if (c == '<') {
            while (at < text.size() && text[at] != '>')
                ++at;
            ++at;
            out.push_back({Token::other, "<>"});
        } else if (c == '%') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                ++at;
        } else {
            std::string word;
            while (at < text.size() && isRegular(text[at]))
                word += static_cast<char>(text[at++]);
            if (word.empty()) {
                ++at;
                continue;
            }
            char* end = nullptr;
            // A word is a number only if strtod consumes all of it, so "12" and "-0.5" count while
            // "R", "true" and "null" are other.
            const double value = std::strtod(word.c_str(), &end);
            if (end && *end == '\0')
                out.push_back({Token::number, word, value});
            else
                out.push_back({Token::other, word});
        }
    }
    return out;
}

// A value that is a reference: what it names is not followed here.
bool isReference(const std::vector<Token>& all, std::size_t at) {
    // Two numbers followed by R, such as "12 0 R", stand for one value.
    return at + 2 < all.size() && all[at].kind == Token::number && all[at + 1].kind == Token::number &&
           all[at + 2].text == "R";
}

// Past the value that starts at `at`.
std::size_t skipValue(const std::vector<Token>& all, std::size_t at) {
    // A reference spans three tokens, and an array or dictionary runs to its matching close, with
    // both kinds of bracket counted towards one depth. Any other token is one value, and an
    // unclosed value runs to the end.
    if (at >= all.size()) return at;
    if (isReference(all, at)) return at + 3;
    if (all[at].kind != Token::open) return at + 1;
    for (int depth = 0; at < all.size(); ++at) {
        if (all[at].kind == Token::open)
            ++depth;
        else if (all[at].kind == Token::close && --depth == 0)
            return at + 1;
    }
    return at;
}

using Entries = std::vector<std::pair<std::string, std::size_t>>;

// The keys of the dictionary whose "<<" is at `open`, each with where its value starts.
Entries entries(const std::vector<Token>& all, std::size_t open) {
    // A token that is not a name where a key should stand is skipped as a value, so the walk stays
    // in step with the key, value pairs.
    Entries out;
    std::size_t at = open + 1;
    while (at < all.size() && all[at].kind != Token::close) {
        if (all[at].kind != Token::name) {
            at = skipValue(all, at);
            continue;
        }
        out.emplace_back(all[at].text, at + 1);
        at = skipValue(all, at + 1);
    }
    return out;
}

// Takes the first entry whose key is any of `keys`, so a key and its short form can be looked up
// together.
std::optional<std::size_t> valueOf(const Entries& dictionary, std::initializer_list<std::string_view> keys) {
    for (const auto& [name, at] : dictionary)
        if (std::find(keys.begin(), keys.end(), name) != keys.end()) return at;
    return std::nullopt;
}

StreamDictionary readDictionary(Text text) {
    StreamDictionary read;
    const auto all = tokens(text);
    // The text begins at the stream dictionary's "<<", so token 0 is its opening and only its
    // top-level entries are read.
    const auto top = entries(all, 0);
    if (auto at = valueOf(top, {"Subtype"})) read.image = *at < all.size() && all[*at].text == "Image";
    if (auto at = valueOf(top, {"Filter"})) {
        // A single filter is a name. An array must hold only names up to its "]", otherwise the
        // filters are unknown and the caller answers yes.
        if (*at < all.size() && all[*at].kind == Token::name) {
            read.filters.push_back(all[*at].text);
        } else if (*at < all.size() && all[*at].text == "[") {
            std::size_t i = *at + 1;
            for (; i < all.size() && all[i].kind == Token::name; ++i)
                read.filters.push_back(all[i].text);
            read.filtersKnown = i < all.size() && all[i].text == "]";
        } else {
            read.filtersKnown = false;
        }
    }
    if (auto at = valueOf(top, {"DecodeParms", "DP"})) {
        std::size_t open = *at;
        // Of an array of parameter dictionaries, only the first is read; a null value leaves the
        // defaults.
        if (open < all.size() && all[open].text == "[") ++open;
        if (open < all.size() && all[open].text == "<<") {
            const auto parameters = entries(all, open);
            auto number = [&](std::string_view key, long& into) {
                auto value = valueOf(parameters, {key});
                if (!value) return;
                // A reference such as "8 0 R" starts with a number token, so it is refused here
                // rather than read as 8.
                if (*value < all.size() && all[*value].kind == Token::number && !isReference(all, *value))
                    into = static_cast<long>(all[*value].value);
                else
                    read.parametersKnown = false;
            };
            number("Predictor", read.predictor);
            number("Colors", read.colors);
            number("BitsPerComponent", read.bitsPerComponent);
            number("Columns", read.columns);
        } else if (!(open < all.size() && all[open].text == "null")) {
            read.parametersKnown = false;
        }
    }
    return read;
}

// Where the dictionary ending just before `end` (at its ">>") begins, its "<<" matched backwards.
std::optional<std::size_t> dictionaryStart(Text file, std::size_t end) {
    // Scanning backwards, each ">>" deepens and each "<<" closes one level. For "<< /D << /A 1 >>
    // >>" the inner pair cancels and the outer "<<" is returned. Nothing is found when the match
    // lies more than 64 KiB back or before the file's start.
    int depth = 0;
    const std::size_t limit = end > maxDictionary ? end - maxDictionary : 0;
    for (std::size_t at = end; at >= limit + 2;) {
        if (file[at - 1] == '>' && file[at - 2] == '>') {
            ++depth;
            at -= 2;
        } else if (file[at - 1] == '<' && file[at - 2] == '<') {
            if (--depth == 0) return at - 2;
            at -= 2;
        } else {
            --at;
        }
    }
    return std::nullopt;
}

// The PNG predictors undone, row by row, in place of the predicted data.
std::optional<std::vector<std::uint8_t>> unpredicted(const std::vector<std::uint8_t>& data,
                                                     const StreamDictionary& d) {
    // Parameters outside these ranges give none, which the caller answers with yes.
    if (d.colors < 1 || d.colors > 32 || d.columns < 1 || d.columns > (1 << 24) ||
        (d.bitsPerComponent != 1 && d.bitsPerComponent != 2 && d.bitsPerComponent != 4 &&
         d.bitsPerComponent != 8 && d.bitsPerComponent != 16))
        return std::nullopt;
    // For example, 3 colours of 8 bits over 100 columns give 24 bits a pixel, a 3-byte pixel step
    // and 300-byte rows, each stored after one predictor-type byte. With less than a byte a pixel,
    // the step is 1.
    const auto bits = static_cast<std::size_t>(d.colors * d.bitsPerComponent);
    const std::size_t pixel = std::max<std::size_t>(1, bits / 8);
    const std::size_t row = (static_cast<std::size_t>(d.columns) * bits + 7) / 8;
    std::vector<std::uint8_t> out;
    // No row uses more than the data holds, however wide its dictionary says rows are.
    const std::size_t kept = std::min(row, data.size());
    // Both row buffers start as zeros, so the first row's above and upper-left neighbours are
    // zero.
    std::vector<std::uint8_t> previous(kept, 0), current(kept, 0);
    // Each row starts with its type. Type 1 adds the byte one pixel to the left, 2 the byte above,
    // 3 their average, and 4 the Paeth pick among left, above and upper left; 0 and unknown types
    // add nothing. A short last row is decoded as far as the data goes.
    for (std::size_t at = 0; at < data.size(); at += row + 1) {
        const std::uint8_t type = data[at];
        const std::size_t length = std::min(row, data.size() - at - 1);
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= pixel ? current[i - pixel] : 0;
            const int up = previous[i];
            const int upLeft = i >= pixel ? previous[i - pixel] : 0;
            int add = 0;
            switch (type) {
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                add = (left + up) / 2;
                break;
            case 4: {
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
                break;
            }
            default:
                break;
            }
            // The cast to uint8 wraps the sum modulo 256, as PNG prediction requires.
            current[i] = static_cast<std::uint8_t>(data[at + 1 + i] + add);
        }
        out.insert(out.end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(length));
        std::swap(previous, current);
    }
    return out;
}

// The stream's data inflated (to its end, not past `budget`); none when it does not inflate whole.
std::optional<std::vector<std::uint8_t>> inflated(Text data, std::size_t& budget) {
    // Output grows in 64 KiB chunks, and the loop stops before a chunk would pass the budget. Only
    // a zlib stream that reaches its end counts, so a spent budget, damaged data or input that
    // ends early all give none. The input runs to the file's end, because zlib stops at the
    // deflate stream's own end.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out;
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t chunk = 64 * 1024;
        if (out.size() + chunk > budget) break;
        out.resize(out.size() + chunk);
        z.next_out = out.data() + out.size() - chunk;
        z.avail_out = chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    // The budget shrinks by what this stream inflated, so later streams get only what remains; 256
    // MiB allows 4096 chunks for the whole file.
    budget -= out.size();
    return out;
}

} // namespace

bool mayPaintWithColourProfiles(Text file) {
    // Files naming Encrypt are answered yes here, before any of their streams is inflated.
    if (names(file, {"ICCBased", "Encrypt"})) return true;
    // One budget covers all of the file's streams, so many small streams cannot together inflate
    // past maxInflated.
    std::size_t budget = maxInflated;
    static constexpr std::string_view keyword = "stream";
    for (std::size_t at = 0;;) {
        const auto hit = std::search(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(),
                                     keyword.begin(), keyword.end());
        if (hit == file.end()) return false;
        const auto start = static_cast<std::size_t>(hit - file.begin());
        at = start + keyword.size();
        // "endstream", or a word in some text, is not a stream's start.
        if ((start > 0 && isRegular(file[start - 1])) || (at < file.size() && isRegular(file[at]))) continue;
        std::size_t end = start;
        while (end > 0 && isWhite(file[end - 1]))
            --end;
        // Only a keyword right after a dictionary's ">>", white space aside, starts a stream.
        if (end < 2 || file[end - 1] != '>' || file[end - 2] != '>') continue;
        const auto open = dictionaryStart(file, end);
        // A dictionary whose start cannot be found is answered yes, as is everything below that
        // cannot be read.
        if (!open) return true;
        const StreamDictionary dictionary = readDictionary(file.subspan(*open, end - *open));
        // Samples, never read as the syntax a colour space is named in.
        if (dictionary.image) continue;
        if (!dictionary.filtersKnown) return true;
        // Unfiltered data was read with the file's bytes.
        if (dictionary.filters.empty()) continue;
        // Only a single Flate filter, full or abbreviated, with predictor 1 or a PNG predictor of
        // 10 and up, is inflated. Any other filter chain, a predictor from 2 to 9, or unreadable
        // parameters give yes.
        if (dictionary.filters.size() != 1 ||
            (dictionary.filters[0] != "FlateDecode" && dictionary.filters[0] != "Fl") ||
            !dictionary.parametersKnown || (dictionary.predictor != 1 && dictionary.predictor < 10))
            return true;
        // The data starts on the line after the keyword.
        std::size_t data = at;
        while (data < file.size() && file[data] != '\n' && file[data] != '\r')
            ++data;
        // Steps past one CR, one LF, or a CR LF pair ending the keyword's line.
        if (data < file.size() && file[data] == '\r') ++data;
        if (data < file.size() && file[data] == '\n') ++data;
        // A stream that fails to inflate, or would overrun the remaining budget, answers yes.
        auto decoded = inflated(file.subspan(data), budget);
        if (!decoded) return true;
        if (dictionary.predictor >= 10) {
            decoded = unpredicted(*decoded, dictionary);
            if (!decoded) return true;
        }
        // The inflated content is searched the same way as the raw file, so an ICCBased named
        // inside a compressed stream counts.
        if (names(*decoded, {"ICCBased"})) return true;
    }
}

} // namespace zorvane
