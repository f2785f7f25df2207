#pragma once

#include <cstddef>

// True when the text (up to size bytes or its first zero byte) is one
// complete, well-formed XML document: every tag, attribute value, entity,
// comment and section closed, the root element closed with nothing but
// comments, processing instructions and white space after it. The
// framework's parser accepts documents cut short and returns what it read
// so far, which must not pass for a saved state.
bool isWellFormedXml (const char* text, size_t size);
