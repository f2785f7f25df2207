#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Compact JSON text written front to back, in pure ASCII: the Linux web view
// drops any event whose text is not. Numbers take their shortest exact form
// (non-finite ones become null); this is several times faster than
// formatting a juce::var, which matters for the 50 ms pushes.
class JsonText
{
public:
    void beginObject() { open ('{'); }
    void endObject() { close ('}'); }
    void beginArray() { open ('['); }
    void endArray() { close (']'); }

    void key (const char* name);
    void value (double number);
    void value (int number);
    void value (bool flag);
    void value (const juce::String& text);

    template <typename Value>
    void field (const char* name, const Value& v)
    {
        key (name);
        value (v);
    }

    juce::String toString() const { return juce::String (out.c_str()); }

private:
    void open (char bracket);
    void close (char bracket);
    void beforeValue();

    std::string out;
    bool needsComma = false;
};
