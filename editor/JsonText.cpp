/*
 * Appends JSON tokens to one growing string, with a single flag telling whether the next token
 * needs a comma in front. Values and opening brackets go through beforeValue, which writes the
 * owed comma; a key does so through its text. Nesting is not checked, so the caller must pair the
 * brackets and follow a key with exactly one value.
 */
#include "editor/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

void JsonText::open (char bracket)
{
    beforeValue();
    out += bracket;
    needsComma = false;
}

void JsonText::close (char bracket)
{
    out += bracket;
    needsComma = true;
}

void JsonText::beforeValue()
{
    if (needsComma)
        out += ',';
    // Open and key clear this again after their own character, so no comma follows a bracket or a
    // colon.
    needsComma = true;
}

void JsonText::key (const char* name)
{
    value (juce::String (name));
    out += ':';
    needsComma = false;
}

void JsonText::value (double number)
{
    beforeValue();
    if (! std::isfinite (number))
    {
        out += "null";
        return;
    }
    // The shortest exact form of a double takes at most 24 characters. No terminator is written,
    // hence the append by pointer range.
    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), number);
    out.append (buffer, result.ptr);
}

void JsonText::value (int number)
{
    beforeValue();
    char buffer[16];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), number);
    out.append (buffer, result.ptr);
}

void JsonText::value (bool flag)
{
    beforeValue();
    out += flag ? "true" : "false";
}

void JsonText::value (const juce::String& text)
{
    beforeValue();
    out += '"';
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char> (c);
        }
        else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char> (c);
        else
        {
            // UTF-16 escapes, as a surrogate pair above the basic plane.
            const auto escape = [this] (juce::uint32 unit)
            {
                char hex[16];
                std::snprintf (hex, sizeof (hex), "\\u%04x", static_cast<unsigned> (unit & 0xffff));
                out += hex;
            };
            const auto code = static_cast<juce::uint32> (c);
            if (code >= 0x10000)
            {
                // U+1F600 leaves 0xf600 after the subtraction: its upper bits 0x3d give d83d, its
                // low ten bits 0x200 give de00.
                escape (0xd800 + ((code - 0x10000) >> 10));
                escape (0xdc00 + ((code - 0x10000) & 0x3ff));
            }
            else
                escape (code);
        }
    }
    out += '"';
}
