/*
 * Decides whether a text is one complete XML document, without building a tree. A cursor moves
 * forward through the text, and the first broken rule ends the scan with false. Names of open
 * elements wait on a heap-allocated stack rather than in recursive calls, so deep nesting costs
 * memory but no call stack. The state loader runs it after its UTF-8 and element-count checks and
 * before the framework's lenient parser, so that a truncated state is refused instead of partly
 * loaded.
 */
#include "plugin/WellFormedXml.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// Every byte from 0x80 up counts as a name character, so multi-byte names pass whole; their
// encoding is checked separately by isValidUtf8.
bool isNameStart (unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }

bool isNameChar (unsigned char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isHexDigit (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The cursor p never passes end. A method that succeeds leaves p just after what it read; after a
// failure p has no defined place, so callers give up.
struct Scanner
{
    const char* p;
    const char* end;

    bool startsWith (std::string_view s) const
    {
        return static_cast<size_t> (end - p) >= s.size() && std::memcmp (p, s.data(), s.size()) == 0;
    }

    // True if it moved over at least one white-space character.
    bool skipSpace()
    {
        const char* start = p;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        return p != start;
    }

    bool skipPast (std::string_view terminator)
    {
        const char* found = std::search (p, end, terminator.begin(), terminator.end());
        if (found == end)
            return false;
        p = found + terminator.size();
        return true;
    }

    // Returns an empty view, with p unmoved, when no name starts here. The view points into the
    // scanned text, which must outlive it.
    std::string_view name()
    {
        const char* start = p;
        if (p < end && isNameStart (static_cast<unsigned char> (*p)))
            while (p < end && isNameChar (static_cast<unsigned char> (*p)))
                ++p;
        return { start, static_cast<size_t> (p - start) };
    }

    // At '&': one of the five predefined entities or a character reference, closed by ';'.
    bool entity()
    {
        // The semicolon must lie within 12 characters counted from '&', so a stray '&' does not
        // search the whole text. In "&#x41;" it is at offset 5, the body is "#x41" and the digits
        // are "41".
        const char* semicolon = std::find (p, std::min (end, p + 12), ';');
        if (semicolon == std::min (end, p + 12))
            return false;
        const std::string_view body (p + 1, static_cast<size_t> (semicolon - p - 1));
        p = semicolon + 1;
        if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos")
            return true;
        if (body.size() < 2 || body[0] != '#')
            return false;
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const auto digits = body.substr (hex ? 2 : 1);
        return ! digits.empty()
               && std::all_of (digits.begin(), digits.end(), [hex] (char c) { return hex ? isHexDigit (c) : (c >= '0' && c <= '9'); });
    }

    bool attributeValue()
    {
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            // A raw '<' is refused here, so XML stored inside an attribute has to be escaped.
            if (*p == '<')
                return false;
            if (*p != '&')
                ++p;
            else if (! entity())
                return false;
        }
        if (p >= end)
            return false;
        ++p;
        return true;
    }

    // After '<' and the name: attributes up to '>' or "/>".
    bool restOfStartTag (bool& empty)
    {
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                p += 2;
                empty = true;
                return true;
            }
            if (startsWith (">"))
            {
                ++p;
                empty = false;
                return true;
            }
            // White space must precede each attribute: a="1"b="2" fails at b.
            if (! spaced || name().empty())
                return false;
            skipSpace();
            if (p >= end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (! attributeValue())
                return false;
        }
    }

    // Comments, processing instructions and white space, before or after the root.
    bool miscellany()
    {
        // True means only that the cursor stopped at something else, or at the end; the caller
        // judges what stands there. False means an unterminated comment or instruction.
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("?>"))
                    return false;
            }
            else
                return true;
        }
    }

    bool doctype()
    {
        // Declarations in an internal subset contain '>' themselves. In "<!DOCTYPE a [<!ELEMENT a
        // ANY>]>" the first '>' closes the inner one, so the search restarts after ']'.
        const char* close = std::find (p, end, '>');
        const char* subset = std::find (p, close, '[');
        if (subset != close)
        {
            p = subset;
            if (! skipPast ("]"))
                return false;
            close = std::find (p, end, '>');
        }
        if (close == end)
            return false;
        p = close + 1;
        return true;
    }

    bool document()
    {
        if (! miscellany())
            return false;
        if (startsWith ("<!DOCTYPE") && ! (doctype() && miscellany()))
            return false;

        std::vector<std::string_view> open;
        do
        {
            // Text ending while elements are open was cut short: "<a><b/>" arrives here with "a"
            // still on the stack.
            if (p >= end)
                return false;
            if (*p == '&')
            {
                if (open.empty() || ! entity())
                    return false;
            }
            else if (*p != '<')
            {
                if (open.empty())
                    return false; // text before the root
                ++p;
            }
            else if (startsWith ("</"))
            {
                p += 2;
                const auto closing = name();
                skipSpace();
                // Only the innermost open element may close, so "<a><b></a>" fails at "</a>".
                if (open.empty() || closing != open.back() || p >= end || *p != '>')
                    return false;
                ++p;
                open.pop_back();
            }
            else if (startsWith ("<!--") || startsWith ("<?"))
            {
                if (open.empty() || ! skipPast (startsWith ("<?") ? "?>" : "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (open.empty() || ! skipPast ("]]>"))
                    return false;
            }
            else
            {
                ++p;
                const auto tag = name();
                bool empty = false;
                if (tag.empty() || ! restOfStartTag (empty))
                    return false;
                if (! empty)
                    open.push_back (tag);
                else if (open.empty())
                    break; // an empty root
            }
        } while (! open.empty());

        // Nothing but comments, instructions and white space may follow the root; a second root
        // leaves p short of end.
        return miscellany() && p == end;
    }
};
} // namespace

bool isWellFormedXml (const char* text, size_t size)
{
    // The text ends at its first zero byte, as in isValidUtf8, or at size if there is none.
    const char* end = std::find (text, text + size, '\0');
    Scanner scanner { text, end };
    return scanner.document();
}
